// The frame window: multi-picture cards stepping with apply and undo, the
// settings written only after OK or an apply, the card history cap, opening
// rules, the free card move window, and the batch frame choice.
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/GraphicsClassUnit.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uZyDateTimeLib.h"
#include "decorate/uBatchFrame.h"
#include "decorate/ui/uAddFrame.h"
#include "decorate/ui/uBatchFrameDialog.h"
#include "decorate/ui/uFreeCardMove.h"
#include "frame_fixtures.h"
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "platform/web/WebView.h"
#include "tests/viewer/view_main.h"
#include "viewer/uUndoList.h"
#include "viewer/uView.h"
#include "tests/common/StandInProgram.h"

#include "tests/common/TestFiles.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

namespace decorate_test_frame_window {

using namespace frametest;

namespace {

// Catches what would open in the web browser.
using UrlCatcher = TOpenerCatcher;

class FrameWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CloseFrameHolidays();
        SavedScreen = FrameScreenSize;
        FrameScreenSize = [] { return QSize(1280, 1024); };
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        FrameComposeState.Card = TCardChoices();
        FrameComposeState.FreeCard = TFreeCardChoices();
        MakePhoto(Photo, 40, 30);
        Original = Photo.ToQImage();
        // The local catalogue (the store page is the default).
        WriteText(Ini(), "[AddFrame]\r\nLocal=1\r\n");
    }
    void TearDown() override
    {
        FrameScreenSize = SavedScreen;
        FrameWindowShown = {};
        SetMessageBoxHook({});
        CloseFrameHolidays();
        FrameTest::TearDown();
    }
    QString Ini() const { return Root + "Ovix.ini"; }
    // A card with PicNum windows in Card/01卡片.
    QString MakeCard(int PicNum)
    {
        return MakeMaterial(Root + "Card/01卡片", "card", Filled(40, 30, White),
                            "Rect_Pic=10,5,30,25\r\nPicNum=" + std::to_string(PicNum) + "\r\n");
    }
    // A window on Photo (or on the picture of Owner), shown offscreen and set
    // up as at its first activation.
    std::unique_ptr<TfmAddFrame> Open(int Kind, bool Choose = false, TfmView *Owner = nullptr)
    {
        auto F = std::make_unique<TfmAddFrame>(Owner ? Owner->Image1->Picture().Bitmap() : Photo, Kind, Choose, true,
                                               false);
        F->Owner = Owner;
        F->SelectPictures = [this](QStringList &Files) {
            Files = Chosen;
            return !Chosen.isEmpty();
        };
        F->show();
        F->FormActivate();
        return F;
    }

    TBitmap Photo;
    QImage Original;
    QStringList Boxes, Chosen;
    std::function<QSize()> SavedScreen;
};

// The row of a table of shipped items whose Name ends the description's path.
template <typename TCase, size_t N>
const TCase *CaseOfMaterial(const TCase (&Cases)[N], const QString &Ini)
{
    for (const TCase &K : Cases)
        if (Ini.endsWith(K.Name))
            return &K;
    return nullptr;
}

} // namespace

// Each apply moves a multi-picture card to its next picture and is an undo
// step of the view window that opened the window; undo steps back.
TEST_F(FrameWindow, MultiPictureCardStepsWithApplyAndUndo)
{
    MakeCard(3);
    ASSERT_TRUE(Filled(8, 8, Red).save(Root + "second.png"));
    const TWindowFolder SavedFolders = FolderData;
    QDir().mkpath(Root + "work");
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Root + "work/"));
    MyViewContent = TMyViewContent();
    const QString Shown = Root + "photo.bmp";
    ASSERT_TRUE(Original.save(Shown));
    TViewTestMain Host(Root);
    TfmView View;
    View.FormCreate();
    ASSERT_TRUE(Host.Show(View, {Shown}, 0));
    TBitmap &Picture = View.Image1->Picture().Bitmap();
    const QImage Before = Picture.ToQImage();
    {
        auto F = Open(fkCard, false, &View);
        ASSERT_EQ(F->Kind(), fkCard);
        EXPECT_EQ(F->PictureNumber(), 1);
        EXPECT_EQ(F->CardGroupCaption(), "多图卡片另选图片 - 1/3 张");
        EXPECT_TRUE(F->BtnOK->isEnabled());
        Chosen = {Root + "second.png"};
        F->SelectPictureClick();
        EXPECT_EQ(F->CardHistory(), QStringList{Root + "second.png"});

        F->BtnApplyClick();
        F->BtnApplyClick();
        EXPECT_EQ(F->AppliedSteps(), 2);
        EXPECT_EQ(View.UndoList.StepCount, 2);
        EXPECT_EQ(F->PictureNumber(), 3);
        EXPECT_EQ(F->CardGroupCaption(), "多图卡片另选图片 - 3/3 张");
        EXPECT_TRUE(F->BtnOK->isEnabled());
        // The view window's picture is the card now.
        EXPECT_EQ(PixelAt(Picture, 0, 0), White);
        EXPECT_TRUE(MyViewContent.Modified);

        F->BtnReturnClick();
        EXPECT_EQ(F->AppliedSteps(), 1);
        EXPECT_EQ(View.UndoList.StepCount, 1);
        EXPECT_TRUE(F->Changed());
        EXPECT_EQ(F->PictureNumber(), 2);
        EXPECT_EQ(F->CardGroupCaption(), "多图卡片另选图片 - 2/3 张");
        F->BtnReturnClick();
        F->BtnReturnClick();  // nothing of this window left to undo
        EXPECT_EQ(F->AppliedSteps(), 0);
        EXPECT_FALSE(HasUndoSteps(View.UndoList));
        EXPECT_FALSE(F->Changed());
        EXPECT_EQ(F->PictureNumber(), 1);
        EXPECT_EQ(Picture.ToQImage(), Before);
    }
    View.FormDestroy();
    FolderData = SavedFolders;
}

// OK on a two-picture card whose second picture ends early refuses before the
// first picture is placed: nothing is applied, the picture stays as it was.
TEST_F(FrameWindow, CardRefusesAnIncompleteSecondPictureBeforeApplying)
{
    MakeCard(2);
    QImage Noise(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            Noise.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, (x ^ y) & 255));
    const QString Cut = Root + "cut.jpg";
    ASSERT_TRUE(Noise.save(Cut, "JPEG", 90));
    {
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() / 3));
    }
    auto F = Open(fkCard);
    Chosen = {Cut};
    F->SelectPictureClick();
    Messages.clear();
    F->BtnOKClick();
    EXPECT_EQ(F->AppliedSteps(), 0);
    EXPECT_FALSE(F->Changed());
    EXPECT_EQ(F->PictureNumber(), 1);
    EXPECT_EQ(Photo.ToQImage(), Original);
    EXPECT_TRUE((Boxes + Messages).contains("第 2 张图片的文件不完整：" + Cut)) << (Boxes + Messages).join('|').toStdString();
}

// Without a view window an apply keeps no undo step and undo does nothing.
TEST_F(FrameWindow, ApplyWithoutAViewWindowKeepsNoStep)
{
    MakeCard(1);
    auto F = Open(fkCard);
    F->BtnApplyClick();
    ASSERT_EQ(F->AppliedSteps(), 1);
    EXPECT_EQ(PixelAt(Photo, 0, 0), White);
    F->BtnReturnClick();
    EXPECT_EQ(F->AppliedSteps(), 1);
    EXPECT_EQ(PixelAt(Photo, 0, 0), White);
}

// [AddFrame] is written when the window closes after OK or an apply, never
// after a plain cancel; the card history keeps at most 10 entries.
TEST_F(FrameWindow, SettingsAreWrittenOnlyAfterOkOrApply)
{
    MakeCard(1);
    {
        TmhQuickIni Seed(Ini());
        for (int I = 1; I <= 12; ++I) {
            const QString File = Root + QString("h%1.png").arg(I);
            if (I != 5) {  // a missing file is dropped when read
                ASSERT_TRUE(Filled(4, 4, Blue).save(File));
            }
            Seed.WriteString("AddFrame", WideToAnsi(QString("CardNewFile%1").arg(I)), WideToAnsi(File));
        }
        Seed.WriteInteger("Sect", "CardNewFCount", 12);
    }
    const QByteArray Before = FileBytes(Ini());
    {
        auto F = Open(fkCard);
        EXPECT_EQ(F->CardHistory().size(), 11);
        F->cbCalTrans->setChecked(true);
        F->BtnCancel->trigger();
    }
    EXPECT_EQ(FileBytes(Ini()), Before);

    {
        auto F = Open(fkCard);
        F->BtnApplyClick();
        ASSERT_EQ(F->AppliedSteps(), 1);
        F->BtnCancel->trigger();
    }
    TmhQuickIni Read(Ini());
    EXPECT_EQ(Read.ReadInteger("Sect", "CardNewFCount", 0), 10);
    EXPECT_EQ(Read.ReadInteger("AddFrame", "FrameType", -1), fkCard);
    EXPECT_EQ(AnsiToWide(Read.ReadString("AddFrame", "CardNewFile10", "")), Root + "h11.png");
    // A free card's own keys only when it is the kind at closing.
    EXPECT_EQ(Read.ReadString("AddFrame", "UseMaskFree", "none"), AnsiString("none"));
}

// Card pictures and the free card's picture named outside GBK come back
// as themselves after the window is closed and opened again.
TEST_F(FrameWindow, RememberedPicturesKeepNamesOutsideTheCodePage)
{
    MakeCard(1);
    const QString Folder = Root + QStringLiteral("사진첩");
    QDir().mkpath(Folder);
    const QStringList Files = {Folder + QStringLiteral("/사진.png"), Folder + QStringLiteral("/Größe.png"),
                               Folder + QStringLiteral("/\U0001F338flower.png")};
    for (const QString &File : Files)
        ASSERT_TRUE(Filled(4, 4, Blue).save(File, "PNG"));
    {
        auto F = Open(fkCard);
        for (const QString &File : Files) {
            Chosen = {File};
            F->SelectPictureClick();
        }
        F->BtnApplyClick();
        F->BtnCancel->trigger();
    }
    const QByteArray Stored = FileBytes(Ini());
    EXPECT_TRUE(Stored.contains("CardNewFile1=utf8:" + Files[2].toUtf8())) << Stored.toStdString();
    EXPECT_FALSE(Stored.contains('?')) << Stored.toStdString();
    {
        auto F = Open(fkCard);
        EXPECT_EQ(F->CardHistory(), (QStringList{Files[2], Files[1], Files[0]}));
        F->BtnCancel->trigger();
    }
    // The free card's picture, as the window stores and reads it.
    {
        TmhQuickIni Seed(Ini());
        Seed.WriteString("AddFrame", "FreeCardFile", PathToStoredText(Files[1]));
    }
    auto F = Open(fkCard);
    EXPECT_EQ(F->FreeCardFile(), Files[1]);
    F->BtnCancel->trigger();
}

TEST_F(FrameWindow, OpeningRules)
{
    // A picture without height opens nothing.
    TBitmap Empty;
    EXPECT_FALSE(ShowAddFrameDialog(Empty, fkCard, false, true, false));

    // A narrow screen warns and opens all the same; kind 6 is the free card,
    // whose remembered file is cleared.
    ASSERT_TRUE(Filled(4, 4, Blue).save(Root + "free.png"));
    {
        TmhQuickIni Seed(Ini());
        Seed.WriteString("AddFrame", "FreeCardFile", WideToAnsi(Root + "free.png"));
    }
    FrameScreenSize = [] { return QSize(800, 600); };
    bool Shown = false;
    FrameWindowShown = [&](TfmAddFrame &F) {
        Shown = true;
        EXPECT_EQ(F.Kind(), fkFreeCard2);
        EXPECT_TRUE(F.tBtnFreeCard->isChecked());
        EXPECT_TRUE(F.FreeCardFile().isEmpty());
        EXPECT_EQ(F.width(), 872);
        // Pressing the current kind's button changes nothing.
        const QString Caption = F.Caption();
        F.KindButtonClick(F.tBtnFreeCard);
        EXPECT_EQ(F.Caption(), Caption);
        EXPECT_TRUE(F.tBtnFreeCard->isChecked());
        // Apply without a chosen file.
        F.BtnApplyClick();
        F.BtnExit->trigger();
    };
    EXPECT_FALSE(ShowAddFrameDialog(Photo, fkFreeCard, false, true, false));
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Boxes, QStringList({"屏幕分辨率至少使用1024*768，否则无法正常使用此功能！", "请选择一个图形边框！"}));
}

// Held down, the move window's step grows by one pixel a tick up to 15.
TEST(FreeCardMove, StepGrowsToFifteen)
{
    TfmFreeCardMove M;
    std::vector<int> Moves;
    M.OnMove = [&](int DX, int DY, QPoint &TopLeft, QPoint &BottomRight) {
        EXPECT_EQ(DY, 0);
        Moves.push_back(DX);
        TopLeft = QPoint(DX, 2);
        BottomRight = QPoint(9, 9);
    };
    M.MoveButtonDown(2);
    EXPECT_TRUE(M.MoveTimer->isActive());
    EXPECT_EQ(M.MoveTimer->interval(), 300);
    for (int I = 0; I < 16; ++I)
        M.MoveTimerTick();
    std::vector<int> Expected;
    for (int I = 1; I <= 17; ++I)
        Expected.push_back(-std::min(I, 15));
    EXPECT_EQ(Moves, Expected);
    EXPECT_EQ(M.LabelTopLeft->text(), "左上：(-15, 2)");
    M.MoveButtonUp();
    EXPECT_FALSE(M.MoveTimer->isActive());
    M.MoveButtonDown(3);
    EXPECT_EQ(Moves.back(), 1);
}

// Cancel gives an empty action and leaves [BatchFrame] alone; a sample that is
// no picture shows white 640 x 480; OK builds the action with the whole
// relative frame path and remembers the choice.
TEST_F(FrameWindow, BatchFrameChoice)
{
    const QString Class = "01经典相框/";
    const QString Name = "a_frame_with_a_rather_long_file_name";
    MakeMaterial(Root + "PhotoFrm/BigHead/" + Class, Name, NinePatchImage(), NinePatchLines(""));
    WriteText(Root + "sample.jpg", "not a picture");
    const QString Ini2 = Root + "Ovix2.ini";
    WriteText(Ini2, "[BatchFrame]\r\nFrameType=2\r\nFrameIniFile=gone.ini\r\n");
    const QByteArray Before = FileBytes(Ini2);

    FrameWindowShown = [](TfmAddFrame &F) {
        EXPECT_EQ(F.Caption(), "选择相框 - 大头贴");
        EXPECT_EQ(F.Picture().Width(), 640);
        EXPECT_EQ(F.Picture().Height(), 480);
        EXPECT_EQ(PixelAt(F.Picture(), 320, 240), White);
        EXPECT_FALSE(F.tBtnCard->isVisible());
        EXPECT_FALSE(F.BtnApply->isVisible());
        F.BtnCancel->trigger();
    };
    AnsiString Action = "stale";
    EXPECT_FALSE(ShowBatchFrameDialog(Root + "sample.jpg", Action));
    EXPECT_TRUE(Action.empty());
    EXPECT_EQ(FileBytes(Ini2), Before);

    FrameWindowShown = [](TfmAddFrame &F) { F.BtnOKClick(); };
    ASSERT_TRUE(ShowBatchFrameDialog(Root + "sample.jpg", Action));
    const QString Relative = Class + Name + ".ini";
    EXPECT_EQ(AnsiToWide(Action),
              "t=6,\"Name=" + Name.left(30) + "\",\"ini=" + Relative +
                  "\",frmType=2,frmCls=0,FrmIdx=0,KeepS=-1,KeepFrm=0,Trans=0,Du=50,fClr=clWhite,Filter=0");
    TmhQuickIni Read(Ini2);
    EXPECT_EQ(AnsiToWide(Read.ReadString("BatchFrame", "FrameIniFile", "")), Relative);
    EXPECT_EQ(Read.ReadInteger("BatchFrame", "FrameType", -1), fkBigHeadFrame);
}

// Ctrl with an arrow key moves the placement one pixel and recomposes; the
// card's picture follows it.
TEST_F(FrameWindow, CtrlArrowMovesThePlacementByOnePixel)
{
    MakeCard(1);
    auto F = Open(fkCard);
    TRectangle *R = F->Placement();
    ASSERT_TRUE(R);
    const TEdgeRect Before = R->Bounds;
    const QImage Preview = F->PreviewPicture().ToQImage();
    QKeyEvent Right(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QApplication::sendEvent(F.get(), &Right);
    QKeyEvent Down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    QApplication::sendEvent(F.get(), &Down);
    R = F->Placement();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Bounds.Left, Before.Left + 1);
    EXPECT_EQ(R->Bounds.Top, Before.Top + 1);
    EXPECT_NE(F->PreviewPicture().ToQImage(), Preview);
}

// The material shipped in the program folder, made through the window on a
// green photo: what each result must hold.
class ShippedMaterial : public FrameWindow {
protected:
    static constexpr QRgb Green = 0x20B040;
    void SetUp() override
    {
        FrameWindow::SetUp();
        for (const QString Folder : {"PhotoFrm", "PhotoEdg", "Card", "Calendar", "CalMask"})
            ASSERT_TRUE(testfiles::CopyTree(ShippedFolder() + Folder, Root + Folder)) << Folder.toStdString();
        // A month whose 1st is a Friday and that needs six week rows.
        WriteText(Ini(), "[AddFrame]\r\nLocal=1\r\nCalYear=2026\r\nCalMonth=5\r\n");
    }
    static QString ShippedFolder() { return QStringLiteral(OVIX_TESTDATA_DIR "/../../decorate/data/"); }

    // A window of Kind on a new green 320 x 240 photo with item Row chosen.
    std::unique_ptr<TfmAddFrame> OpenOn(int Kind, int Row)
    {
        MakePhoto(Photo, 320, 240, Green);
        auto F = Open(Kind);
        QListWidget *Items = Kind <= fkBigHeadFrame ? F->lvFrames : F->lvCards;
        EXPECT_GE(Items->count(), 2);
        EXPECT_EQ(F->stPanel2->text(), QString("%1 个相框").arg(Items->count()));
        if (Row < Items->count()) {
            Items->setCurrentRow(Row);
            F->ItemSelect(true);
        }
        return F;
    }
    int ItemCount(int Kind)
    {
        auto F = Open(Kind);
        return (Kind <= fkBigHeadFrame ? F->lvFrames : F->lvCards)->count();
    }
    // The material's own picture, as the template of a card or calendar.
    static QImage MaterialPicture(const QString &Ini)
    {
        TPluginEncrypt Reader(Ini, 1);
        Reader.Kind = pkCard;
        EXPECT_TRUE(Reader.ReadHeader());
        return QImage(Reader.MainFile).convertToFormat(QImage::Format_RGB32);
    }
    // Pixels left in the frame's hole colour.
    static int KeyPixels(const QImage &I)
    {
        int N = 0;
        for (int Y = 0; Y < I.height(); ++Y)
            for (int X = 0; X < I.width(); ++X) {
                const QRgb C = I.pixel(X, Y);
                N += qRed(C) > 200 && qGreen(C) < 80 && qBlue(C) > 200;
            }
        return N;
    }
    // Pixels of Area that differ clearly from the template.
    static int InkIn(const QImage &Made, const QImage &Template, const QRect &Area)
    {
        int N = 0;
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
            for (int X = Area.left(); X <= Area.right(); ++X)
                N += !NearColour(Made.pixel(X, Y) & 0xFFFFFF, Template.pixel(X, Y) & 0xFFFFFF, 40);
        return N;
    }
    void ExpectFramed(const QImage &I, const char *Stage)
    {
        SCOPED_TRACE(Stage);
        ASSERT_FALSE(I.isNull());
        EXPECT_TRUE(NearColour(I.pixel(I.width() / 2, I.height() / 2) & 0xFFFFFF, Green, 6)) << "photo in the hole";
        EXPECT_EQ(KeyPixels(I), 0) << "hole colour left";
        for (const QPoint P : {QPoint(1, 1), QPoint(I.width() - 2, I.height() - 2), QPoint(I.width() / 2, 1)})
            EXPECT_FALSE(NearColour(I.pixel(P) & 0xFFFFFF, Green, 40)) << "no frame at " << P.x() << "," << P.y();
    }
};

// Photo frames and big-head frames: the photo shows through the hole in the
// preview and after an apply, the frame lies around it, no hole colour is left.
TEST_F(ShippedMaterial, FramesShowThePhotoThroughTheirHole)
{
    for (const int Kind : {fkPhotoFrame, fkBigHeadFrame})
        for (int Row = 0; Row < ItemCount(Kind); ++Row) {
            SCOPED_TRACE(Kind * 10 + Row);
            auto F = OpenOn(Kind, Row);
            // The list's thumbnail shows the frame without its hole colour.
            const QDeadlineTimer Limit(30000); // a bound for a broken build only
            while (F->lvFrames->Loading() && !Limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QImage Thumb = F->lvFrames->item(Row)->icon().pixmap(QSize(96, 96)).toImage();
            EXPECT_FALSE(Thumb.isNull());
            EXPECT_EQ(KeyPixels(Thumb), 0) << "hole colour in the thumbnail";
            ExpectFramed(F->PreviewPicture().ToQImage(), "preview");
            F->BtnApplyClick();
            const QImage Made = Photo.ToQImage();
            ExpectFramed(Made, "applied");
            // A big-head frame of the other proportion keeps its own shape with
            // the photo fitted into its hole (checked on its own below).
            if (Kind == fkPhotoFrame) {
                EXPECT_TRUE(Made.width() > 320 && Made.height() > 240)
                    << "the frame lies around the photo: " << Made.width() << "x" << Made.height();
            }
            EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
        }
}

// Big-head frames on photos of their own proportion (the landscape sky on 4:3,
// the portrait pink on 3:4) and of the other one: the result has the frame's
// proportion, the frame lies where its picture puts it, the hole shows only
// photo (centred on the hole, what lies beyond it under the frame), and a big
// face (the photo's middle, 10% to 90% of its height) shows whole in the hole
// on its own proportion, its middle on the other.
TEST_F(ShippedMaterial, BigHeadFramesKeepTheirShapeOnEitherProportion)
{
    constexpr QRgb Face = 0xE03020;
    // Per channel within Tolerance.
    const auto Near = [](QRgb A, QRgb B, int Tolerance) {
        return std::abs(qRed(A) - qRed(B)) <= Tolerance && std::abs(qGreen(A) - qGreen(B)) <= Tolerance &&
               std::abs(qBlue(A) - qBlue(B)) <= Tolerance;
    };
    const struct {
        const char *Name;
        std::vector<QSize> Photos;
    } Cases[] = {
        {"sky.ini", {{640, 480}, {1200, 900}, {1600, 1200}, {480, 640}, {900, 1200}}},
        {"pink.ini", {{480, 640}, {900, 1200}, {1200, 1600}, {640, 480}, {1200, 900}}},
    };
    for (int Row = 0; Row < ItemCount(fkBigHeadFrame); ++Row)
        for (int Size = 0; Size < 5; ++Size) {
            auto F = Open(fkBigHeadFrame);
            const QString Ini = F->lvFrames->FileName(Row);
            const auto *C = CaseOfMaterial(Cases, Ini);
            ASSERT_TRUE(C) << Ini.toStdString();
            const QSize P = C->Photos[Size];
            SCOPED_TRACE(QString("%1 %2x%3").arg(C->Name).arg(P.width()).arg(P.height()).toStdString());
            F.reset();
            QImage Shot(P, QImage::Format_RGB32);
            Shot.fill(Green);
            {
                QPainter Paint(&Shot);
                Paint.setPen(Qt::NoPen);
                Paint.setBrush(QColor(Face));
                Paint.drawEllipse(QRectF(P.width() * 0.3, P.height() * 0.1, P.width() * 0.4, P.height() * 0.8));
            }
            int FacePixels = 0;
            for (int Y = 0; Y < P.height(); ++Y)
                for (int X = 0; X < P.width(); ++X)
                    FacePixels += Shot.pixel(X, Y) == QColor(Face).rgb();
            Photo.FromQImage(Shot);
            Photo.SetPixelFormat(pf24bit);
            F = Open(fkBigHeadFrame);
            F->lvFrames->setCurrentRow(Row);
            F->ItemSelect(true);
            F->BtnApplyClick();
            const QImage Made = Photo.ToQImage();
            TPluginEncrypt Reader(Ini, 1);
            Reader.Kind = pkBigHeadFrame;
            ASSERT_TRUE(Reader.ReadHeader());
            const QImage Frame = QImage(Reader.MainFile).convertToFormat(QImage::Format_RGB32);
            const QImage Mask = QImage(Reader.MaskFile).convertToFormat(QImage::Format_Grayscale8);
            // The frame's proportion, to the pixel.
            EXPECT_LE(std::abs(Made.width() * Frame.height() - Made.height() * Frame.width()),
                      std::max(Frame.width(), Frame.height()))
                << Made.width() << "x" << Made.height();
            // Every few frame pixels: the frame's colour where its mask covers, photo in the hole.
            int Wrong = 0, Checked = 0;
            for (int Y = 4; Y < Frame.height() - 4; Y += 6)
                for (int X = 4; X < Frame.width() - 4; X += 6) {
                    int Lo = 255, Hi = 0;
                    bool Flat = true;
                    for (int DY = -3; DY <= 3; ++DY)
                        for (int DX = -3; DX <= 3; ++DX) {
                            const int M = qGray(Mask.pixel(X + DX, Y + DY));
                            Lo = std::min(Lo, M), Hi = std::max(Hi, M);
                            Flat = Flat && Near(Frame.pixel(X + DX, Y + DY), Frame.pixel(X, Y), 8);
                        }
                    if (Lo != Hi || (Hi == 0 && !Flat))
                        continue;  // the hole's edge, or an edge of the frame's drawing
                    const QRgb Out =
                        Made.pixel(int((X + 0.5) * Made.width() / Frame.width()), int((Y + 0.5) * Made.height() / Frame.height())) &
                        0xFFFFFF;
                    ++Checked;
                    const bool Right = Hi == 0 ? Near(Out, Frame.pixel(X, Y), 24) : Near(Out, Green, 6) || Near(Out, Face, 6);
                    Wrong += !Right;
                }
            EXPECT_GT(Checked, 1000);
            EXPECT_EQ(Wrong, 0);
            int Shown = 0;
            for (int Y = 0; Y < Made.height(); ++Y)
                for (int X = 0; X < Made.width(); ++X)
                    Shown += Near(Made.pixel(X, Y), Face, 6);
            const bool OwnProportion = (P.width() > P.height()) == (Frame.width() > Frame.height());
            if (OwnProportion) {
                EXPECT_GE(Shown, FacePixels - FacePixels / 100) << "the face under the frame";
            } else {
                EXPECT_GE(Shown, FacePixels / 2) << "the face's middle under the frame";
            }
            EXPECT_TRUE(Near(Made.pixel(Made.width() / 2, Made.height() / 2), Face, 6)) << "the face in the hole";
            EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
        }
}

// Torn edges: the photo keeps its middle, the fill takes its border.
TEST_F(ShippedMaterial, TornEdgesFillAroundThePhoto)
{
    for (int Row = 0; Row < ItemCount(fkTornEdge); ++Row) {
        SCOPED_TRACE(Row);
        auto F = OpenOn(fkTornEdge, Row);
        ExpectFramed(F->PreviewPicture().ToQImage(), "preview");
        F->BtnApplyClick();
        const QImage Made = Photo.ToQImage();
        ExpectFramed(Made, "applied");
        EXPECT_TRUE(NearColour(Made.pixel(1, 1) & 0xFFFFFF, White)) << "the fill colour";
        EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
    }
}

// Cards, through the window: the photo fills its window (through the card's
// own mask, or the chosen mask where the card has none), the template stays
// outside it.
TEST_F(ShippedMaterial, CardsPlaceThePhotoInTheirWindow)
{
    struct Case {
        const char *Name;
        QRect Window;     // Rect_Pic
        QPoint Outside;   // a template pixel away from the first window
    };
    const Case Cases[] = {
        {"balloon.ini", QRect(QPoint(34, 54), QPoint(305, 305)), QPoint(400, 15)},
        {"pair.ini", QRect(QPoint(28, 52), QPoint(224, 308)), QPoint(354, 180)},
    };
    for (int Row = 0; Row < ItemCount(fkCard); ++Row) {
        auto F = OpenOn(fkCard, Row);
        const QString Ini = F->lvCards->FileName(Row);
        const Case *C = CaseOfMaterial(Cases, Ini);
        ASSERT_TRUE(C) << Ini.toStdString();
        SCOPED_TRACE(C->Name);
        F->BtnApplyClick();
        const QImage Template = MaterialPicture(Ini);
        const QImage I = Photo.ToQImage();
        ASSERT_EQ(I.size(), Template.size());
        EXPECT_TRUE(NearColour(I.pixel(C->Window.center()) & 0xFFFFFF, Green)) << "photo in the window";
        for (const QPoint P : {C->Window.topLeft() + QPoint(2, 2), C->Outside})
            EXPECT_TRUE(NearColour(I.pixel(P) & 0xFFFFFF, Template.pixel(P) & 0xFFFFFF))
                << "template at " << P.x() << "," << P.y();
        EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
    }
}

// Each shipped mask shapes the photo of a card without a mask of its own:
// the middle of the window shows the photo, its corner the template.
TEST_F(ShippedMaterial, MasksShapeThePhoto)
{
    auto F = OpenOn(fkCard, 99);
    int Pair = -1;
    for (int Row = 0; Row < F->lvCards->count(); ++Row)
        if (F->lvCards->FileName(Row).endsWith("pair.ini"))
            Pair = Row;
    ASSERT_GE(Pair, 0);
    F->lvCards->setCurrentRow(Pair);
    F->ItemSelect(true);
    ASSERT_GE(F->lvMask->count(), 2);
    const QRect Window(QPoint(28, 52), QPoint(224, 308));
    for (int Mask = 0; Mask < F->lvMask->count(); ++Mask) {
        SCOPED_TRACE(F->lvMask->item(Mask)->text().toStdString());
        F->lvMask->setCurrentRow(Mask);
        F->MaskSelect(false);
        const QImage I = F->PreviewPicture().ToQImage();
        ASSERT_FALSE(I.isNull());
        const double Scale = double(I.width()) / 480;
        auto At = [&](QPoint P) { return I.pixel(QPoint(int(P.x() * Scale), int(P.y() * Scale))) & 0xFFFFFF; };
        EXPECT_TRUE(NearColour(At(Window.center()), Green, 6)) << "photo in the mask";
        EXPECT_FALSE(NearColour(At(Window.topLeft() + QPoint(3, 3)), Green, 40)) << "the mask's corner keeps the card";
    }
    EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
}

// Calendars: the photo in its window and, in every month slot, each day of
// the month drawn in its cell of the grid, no cell after the last day drawn
// on, and the whole grid inside the picture.
TEST_F(ShippedMaterial, CalendarsDrawTheirMonthsDays)
{
    struct Slot {
        QPoint Grid;
        int Month;
    };
    struct Case {
        const char *Name;
        QRect Window;
        QSize GridSize;
        std::vector<Slot> Slots;
    };
    // May 2026 chosen: the single month shows May, the two-month one May and June.
    const Case Cases[] = {
        {"month.ini", QRect(QPoint(20, 20), QPoint(459, 340)), QSize(434, 224), {{QPoint(22, 408), 5}}},
        {"twin.ini", QRect(QPoint(170, 14), QPoint(469, 216)), QSize(294, 196),
         {{QPoint(18, 272), 5}, {QPoint(326, 272), 6}}},
    };
    for (int Row = 0; Row < ItemCount(fkCalendar); ++Row) {
        auto F = OpenOn(fkCalendar, Row);
        const QString Ini = F->lvCards->FileName(Row);
        const Case *C = CaseOfMaterial(Cases, Ini);
        ASSERT_TRUE(C) << Ini.toStdString();
        SCOPED_TRACE(C->Name);
        F->BtnApplyClick();
        const QImage Template = MaterialPicture(Ini);
        const QImage I = Photo.ToQImage();
        ASSERT_EQ(I.size(), Template.size());
        EXPECT_TRUE(NearColour(I.pixel(C->Window.center()) & 0xFFFFFF, Green)) << "photo in the window";
        const int W = C->GridSize.width() / 7, H = C->GridSize.height() / 7;
        for (const Slot &S : C->Slots) {
            SCOPED_TRACE(S.Month);
            ASSERT_TRUE(QRect(QPoint(0, 0), I.size()).contains(QRect(S.Grid, C->GridSize)));
            int First = 0, Days = 0;
            GetMonthLayout(2026, S.Month, First, Days);
            for (int Cell = 0; Cell < 42; ++Cell) {
                // The cell less its edges, where the background plate's border may run.
                const QRect Area =
                    QRect(S.Grid.x() + Cell % 7 * W, S.Grid.y() + (Cell / 7 + 1) * H, W, H).adjusted(3, 3, -3, -3);
                const int Day = Cell - First + 1;
                if (Day >= 1 && Day <= Days) {
                    EXPECT_GE(InkIn(I, Template, Area), 6) << "day " << Day << " not drawn";
                } else if (Day > Days) {
                    EXPECT_EQ(InkIn(I, Template, Area), 0) << "cell " << Cell << " after the last day";
                }
            }
        }
        EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
    }
}

// The card's placement follows the mouse on the preview: a handle dragged
// with the right button resizes freely (also when the first move leaves the
// handle), the body or the space outside moves the rectangle; each drag
// recomposes the preview.
TEST_F(FrameWindow, MousePlacesTheCardWindow)
{
    MakeMaterial(Root + "Card/01卡片", "card", Filled(200, 150, White), "Rect_Pic=50,25,150,125\r\n");
    MakePhoto(Photo, 200, 150);
    auto F = Open(fkCard);
    QWidget *Layer = F->ImagePreview;
    auto Drag = [&](QPoint From, QPoint To, Qt::MouseButton Button) {
        QMouseEvent Press(QEvent::MouseButtonPress, From, Layer->mapToGlobal(From), Button, Button, Qt::NoModifier);
        QApplication::sendEvent(Layer, &Press);
        QMouseEvent Move(QEvent::MouseMove, To, Layer->mapToGlobal(To), Qt::NoButton, Button, Qt::NoModifier);
        QApplication::sendEvent(Layer, &Move);
        QMouseEvent Release(QEvent::MouseButtonRelease, To, Layer->mapToGlobal(To), Button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Layer, &Release);
    };
    TRectangle *R = F->Placement();
    ASSERT_TRUE(R);
    const TEdgeRect Start = R->Bounds;
    ASSERT_GT(Start.Right - Start.Left, 20);
    QImage Preview = F->PreviewPicture().ToQImage();

    // The bottom-right handle, right button: only that corner moves.
    const QPoint Corner(Start.Right - 1, Start.Bottom - 1);
    ASSERT_EQ(R->HandleAt(Corner), 7);
    Drag(Corner, Corner - QPoint(10, 4), Qt::RightButton);
    R = F->Placement();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Bounds.Left, Start.Left);
    EXPECT_EQ(R->Bounds.Top, Start.Top);
    EXPECT_NEAR(R->Bounds.Right, Start.Right - 10, 1);
    EXPECT_NEAR(R->Bounds.Bottom, Start.Bottom - 4, 1);
    EXPECT_NE(F->PreviewPicture().ToQImage(), Preview);
    Preview = F->PreviewPicture().ToQImage();

    // The body: the rectangle moves as a whole.
    const TEdgeRect Sized = R->Bounds;
    const QPoint Middle((Sized.Left + Sized.Right) / 2, (Sized.Top + Sized.Bottom) / 2);
    Drag(Middle, Middle + QPoint(6, 3), Qt::RightButton);
    R = F->Placement();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Bounds.Left, Sized.Left + 6);
    EXPECT_EQ(R->Bounds.Top, Sized.Top + 3);
    EXPECT_EQ(R->Bounds.Right - R->Bounds.Left, Sized.Right - Sized.Left);
    EXPECT_NE(F->PreviewPicture().ToQImage(), Preview);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();

    // Outside the rectangle either button moves it too.
    const TEdgeRect Moved = R->Bounds;
    const QPoint Outside(Moved.Right + 3, Moved.Bottom + 3);
    ASSERT_TRUE(Layer->rect().contains(Outside));
    ASSERT_FALSE(R->ContainsPoint(Outside));
    Drag(Outside, Outside - QPoint(4, 2), Qt::LeftButton);
    R = F->Placement();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Bounds.Left, Moved.Left - 4);
    EXPECT_EQ(R->Bounds.Top, Moved.Top - 2);
}

// With the store chosen ("Local" off) but no store to serve, the window opens
// on the local material and keeps the choice; the store page and "更多相框"
// say what to set when their service is not configured, and "更多相框" opens
// the community's page in the web browser when it is.
TEST_F(FrameWindow, OpensOnLocalMaterialWhenTheStoreCannotServe)
{
    MakeCard(1);
    WriteText(Ini(), "[AddFrame]\r\nLocal=0\r\n");
    const TOnlineSettings Saved = OnlineSettings();
    TOnlineSettings Settings = Saved;
    Settings.PluginAddress.clear();
    Settings.CommunityAddress = "http://community.example/";
    SetOnlineSettings(Settings);
    ResetStoreOnlineAnswer();
    {
        auto F = Open(fkCard);
        EXPECT_EQ(F->NotebookRight->currentIndex(), 1);
        EXPECT_TRUE(F->BtnLocal->isChecked());
        EXPECT_FALSE(F->BtnWeb->isChecked());
        EXPECT_EQ(F->lvCards->count(), 1);
        F->BtnApplyClick();
        ASSERT_EQ(F->AppliedSteps(), 1);
        F->BtnCancel->trigger();
    }
    {
        TmhQuickIni Read(Ini());
        EXPECT_FALSE(Read.ReadBool("AddFrame", "Local", true));
    }

    auto F = Open(fkCard);
    UrlCatcher Catcher;
    F->BtnMore->click();
    ASSERT_EQ(Catcher.Opened.size(), 1);
    EXPECT_EQ(Catcher.Opened[0], QUrl("http://community.example/OvixFunc/OvixSoftSign.asp?t=2"));
    // No community address: the message says what to set, nothing opens.
    TOnlineSettings NoCommunity = Settings;
    NoCommunity.CommunityAddress.clear();
    SetOnlineSettings(NoCommunity);
    F->BtnMore->click();
    EXPECT_EQ(Catcher.Opened.size(), 1);
    EXPECT_EQ(Boxes, QStringList{ServiceNotConfiguredText(TOnlineService::osCommunity)});
    // The store page itself says the store is not configured.
    F->BtnWeb->click();
    EXPECT_EQ(F->NotebookRight->currentIndex(), 2);
    auto *Page = qobject_cast<TWebView *>(F->StorePage);
    ASSERT_NE(Page, nullptr);
    QString Shown;
    const QDeadlineTimer Limit(60000);  // a bound for a broken build only
    while (!Shown.contains(QStringLiteral("未配置")) && !Limit.hasExpired()) {
        QVariant Text;
        if (Page->RunScript("document.body ? document.body.innerText : ''", Text, 5000))
            Shown = Text.toString();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(Shown.trimmed(), ServiceNotConfiguredText(TOnlineService::osStore));
    SetOnlineSettings(Saved);
}

} // namespace decorate_test_frame_window


namespace decorate_test_frame_window {

namespace {

// The box of pixels near Colour inside Area.
QRect ColourBox(const QImage &I, QRgb Colour, const QRect &Area)
{
    QRect Box;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (NearColour(I.pixel(X, Y) & 0xFFFFFF, Colour, 40))
                Box |= QRect(X, Y, 1, 1);
    return Box;
}

// A 4:3 picture of Back with a centred square of Square, a quarter of its width.
QImage SquareOn(int W, int H, QRgb Back, QRgb Square)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Back);
    const int S = W * 3 / 8;
    for (int Y = (H - S) / 2; Y < (H + S) / 2; ++Y)
        for (int X = (W - S) / 2; X < (W + S) / 2; ++X)
            I.setPixel(X, Y, Square);
    return I;
}

} // namespace

// The two-photo card: each photo covers its slot with its proportions kept
// (a square stays square) and nothing of it lies outside the slot; OK at
// "1/2" finishes the card, the second slot taking the chosen picture or, with
// "使用原图", the photo itself; a chosen picture that is gone is named.
TEST_F(ShippedMaterial, TwoPhotoCardKeepsEachPhotoInItsSlot)
{
    constexpr QRgb Blue = 0x0000FF, Yellow = 0xFFFF00, RedSquare = 0xFF0000;
    const QRect Slots[2] = {QRect(QPoint(28, 52), QPoint(224, 308)), QRect(QPoint(256, 52), QPoint(452, 308))};
    // No masks to choose: the card's own windows alone shape the photos.
    ASSERT_TRUE(QDir(Root + "CalMask").removeRecursively());
    ASSERT_TRUE(SquareOn(400, 300, Blue, Yellow).save(Root + "second.png"));
    struct Case {
        const char *Name;
        bool ChooseSecond;  // "选择图片" after the first apply, else "使用原图"
        QRgb SecondBack, SecondSquare;
    };
    const Case Cases[] = {{"chosen picture", true, Blue, Yellow}, {"the photo itself", false, Green, RedSquare}};
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        FrameComposeState.Card = TCardChoices();
        const QImage Original = SquareOn(320, 240, Green, RedSquare);
        Photo.FromQImage(Original);
        Photo.SetPixelFormat(pf24bit);
        auto F = Open(fkCard);
        int Pair = -1;
        for (int Row = 0; Row < F->lvCards->count(); ++Row)
            if (F->lvCards->FileName(Row).endsWith("pair.ini"))
                Pair = Row;
        ASSERT_GE(Pair, 0);
        F->lvMask->setCurrentRow(-1);
        F->MaskSelect(false);
        F->lvCards->setCurrentRow(Pair);
        F->ItemSelect(true);
        const QImage Template = MaterialPicture(F->lvCards->FileName(Pair));
        if (C.ChooseSecond) {
            F->BtnApplyClick();
            ASSERT_EQ(F->PictureNumber(), 2);
            Chosen = {Root + "second.png"};
            F->SelectPictureClick();
        } else {
            F->UseOriginalClick();
        }
        EXPECT_EQ(F->CardGroupCaption(), QStringLiteral("多图卡片另选图片 - %1/2 张").arg(C.ChooseSecond ? 2 : 1));
        ASSERT_TRUE(F->BtnOK->isEnabled());
        F->BtnOKClick();
        EXPECT_EQ(F->ModalResult(), mrOk);
        EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();

        const QImage Card = Photo.ToQImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(Card.size(), Template.size());
        const QRgb Backs[2] = {Green, C.SecondBack}, Squares[2] = {RedSquare, C.SecondSquare};
        for (int S = 0; S < 2; ++S) {
            SCOPED_TRACE(S + 1);
            // The photo covers its slot ...
            for (const QPoint P : {Slots[S].topLeft() + QPoint(2, 2), Slots[S].bottomRight() - QPoint(2, 2)})
                EXPECT_TRUE(NearColour(Card.pixel(P) & 0xFFFFFF, Backs[S], 40)) << P.x() << "," << P.y();
            // ... at its own proportions: the square scaled by 257 / 240 (or / 300).
            const QRect Square = ColourBox(Card, Squares[S], Slots[S]);
            EXPECT_NEAR(Square.width(), Square.height(), 2);
            EXPECT_NEAR(Square.width(), 129, 3);
            EXPECT_NEAR(Square.center().x(), Slots[S].center().x(), 2);
        }
        // Outside the slots the card is the template.
        int Spilled = 0;
        for (int Y = 0; Y < Card.height(); ++Y)
            for (int X = 0; X < Card.width(); ++X)
                if (!Slots[0].contains(X, Y) && !Slots[1].contains(X, Y))
                    Spilled += !NearColour(Card.pixel(X, Y) & 0xFFFFFF, Template.pixel(X, Y) & 0xFFFFFF, 40);
        EXPECT_EQ(Spilled, 0);
    }

    // A chosen picture that is gone: OK names the picture it needs and stays.
    FrameComposeState.Card = TCardChoices();
    MakePhoto(Photo, 320, 240, Green);
    auto F = Open(fkCard);
    for (int Row = 0; Row < F->lvCards->count(); ++Row)
        if (F->lvCards->FileName(Row).endsWith("pair.ini"))
            F->lvCards->setCurrentRow(Row);
    F->ItemSelect(true);
    ASSERT_TRUE(SquareOn(400, 300, Blue, Yellow).save(Root + "gone.png"));
    Chosen = {Root + "gone.png"};
    F->SelectPictureClick();
    ASSERT_TRUE(QFile::remove(Root + "gone.png"));
    Messages.clear();
    F->BtnOKClick();
    EXPECT_NE(F->ModalResult(), mrOk);
    EXPECT_TRUE((Boxes + Messages).contains("请选择要合成的第 2 张图片！")) << (Boxes + Messages).join('|').toStdString();
}

// A two-photo card finished by OK at its second photo: the next window, a
// calendar, composes its first (and only) picture, asking for no second one.
TEST_F(ShippedMaterial, NextWindowStartsAtTheFirstPicture)
{
    ASSERT_TRUE(SquareOn(400, 300, 0x0000FF, 0xFFFF00).save(Root + "second.png"));
    {
        auto F = OpenOn(fkCard, 0);
        for (int Row = 0; Row < F->lvCards->count(); ++Row)
            if (F->lvCards->FileName(Row).endsWith("pair.ini"))
                F->lvCards->setCurrentRow(Row);
        F->ItemSelect(true);
        F->BtnApplyClick();
        ASSERT_EQ(F->PictureNumber(), 2);
        Chosen = {Root + "second.png"};
        F->SelectPictureClick();
        F->BtnOKClick();
        ASSERT_EQ(F->ModalResult(), mrOk);
    }
    Messages.clear();
    Boxes.clear();
    const QImage Card = Photo.ToQImage();
    auto F = Open(fkCalendar);
    ASSERT_GE(F->lvCards->count(), 1);
    EXPECT_EQ(F->PictureNumber(), 1);
    EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
    EXPECT_FALSE(F->PreviewPicture().Empty());
    F->BtnApplyClick();
    EXPECT_EQ(F->AppliedSteps(), 1);
    EXPECT_NE(Photo.ToQImage(), Card) << "the calendar made on the card";
    EXPECT_TRUE(Boxes.isEmpty() && Messages.isEmpty()) << (Boxes + Messages).join('|').toStdString();
}

} // namespace decorate_test_frame_window

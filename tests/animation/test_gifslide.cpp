// GIF from several pictures: frame count, delays, sizes and looping of the
// built animation (read back by our reader, giflib's giftext and ImageMagick),
// the fitting of each picture, and the window's list, settings and commands.
#include "tests/common/TestFiles.h"
#include "animation/ui/uGifSlide.h"
#include "animation/ui/uGifView.h"
#include "animation/uGifSlideBuild.h"
#include "animation/uSlideEffect.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Random.h"

#include "modal_dialogs.h"

#include "program_folder_test.h"

#include <QAction>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace animation_test_gifslide {

namespace {

QString RunTool(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    EXPECT_TRUE(P.waitForFinished(60000)) << Program.toStdString();
    EXPECT_EQ(P.exitCode(), 0) << Program.toStdString() << P.readAllStandardError().toStdString();
    return QString::fromUtf8(P.readAllStandardOutput());
}

std::vector<int> Numbers(const QString &Text, const QString &Pattern)
{
    std::vector<int> Out;
    auto It = QRegularExpression(Pattern).globalMatch(Text);
    while (It.hasNext())
        Out.push_back(It.next().captured(1).toInt());
    return Out;
}

class GifSlide : public giftest::ProgramFolderTest {
protected:
    static void SetUpTestSuite() { RegisterGifPicture(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        SetRandSeed(11);
    }
    QString Picture(const QString &Name, int W, int H, QColor Color)
    {
        QImage Img(W, H, QImage::Format_RGB888);
        Img.fill(Color);
        const QString Path = Root + Name;
        EXPECT_TRUE(Img.save(Path));
        return Path;
    }
};

int FrameDelay(TGifPicture &Gif, int Index)
{
    TGIFGraphicControlExtension *C = Gif.FrameAt(Index)->ControlBlock();
    return C ? C->GetDelayTime() : -1;
}

} // namespace

TEST_F(GifSlide, FramesAndDelaysAgreeWithTheOutsideReaders)
{
    const QStringList Files{Picture("p0.png", 64, 48, Qt::red), Picture("p1.png", 80, 40, Qt::blue),
                            Picture("p2.png", 30, 60, Qt::green)};
    struct Case {
        bool Effects;
        int Frames, SecFrames;
        int Pictures;
        std::vector<int> Delays;
    };
    const Case Cases[] = {
        // Effects off: each picture once, held.
        {false, 3, 10, 2, {100, 100}},
        // N = 3: P0, two frames to P1, P1, two frames back to P0.
        {true, 3, 10, 2, {100, 10, 10, 100, 10, 10}},
        {true, 2, 30, 3, {100, 3, 100, 3, 100, 3}},
        {true, 2, 1, 2, {100, 100, 100, 100}},
    };
    for (const Case &C : Cases) {
        TGifSlideSettings S;
        S.Width = 40;
        S.Height = 30;
        S.Effects = C.Effects;
        S.IntervalFrames = C.Frames;
        S.SecFrames = C.SecFrames;
        S.Transitions = {45, 17, 46};
        TGifPicture Gif;
        int Failed = 0;
        int Shown = 0;
        TGifSlideEvents Events;
        Events.ShowFrame = [&](const TBitmap &) { ++Shown; };
        ASSERT_EQ(BuildGifSlide(Files.mid(0, C.Pictures), S, Root + "work", Gif, Failed, Events), gsOk);
        ASSERT_EQ(Gif.Frames().ItemCount(), int(C.Delays.size()));
        EXPECT_EQ(Shown, int(C.Delays.size()) - 1);  // all but the first held picture
        for (int I = 0; I < Gif.Frames().ItemCount(); ++I)
            EXPECT_EQ(FrameDelay(Gif, I), C.Delays[I]) << I;

        const QString Out = Root + "out.gif";
        ASSERT_TRUE(Gif.SaveToWideFile(Out));
        // Our reader.
        TGifPicture Back;
        Back.LoadFromFile(Out);
        ASSERT_EQ(Back.Frames().ItemCount(), int(C.Delays.size()));
        EXPECT_EQ(Back.Width(), 40);
        EXPECT_EQ(Back.Height(), 30);
        for (int I = 0; I < Back.Frames().ItemCount(); ++I)
            EXPECT_EQ(FrameDelay(Back, I), C.Delays[I]);
        // giflib: delays, disposal 2, one looping block.
        const QString Text = RunTool("giftext", {Out});
        EXPECT_EQ(Numbers(Text, R"(DelayTime: (\d+))"), C.Delays);
        EXPECT_EQ(Numbers(Text, R"(Disposal Mode: (\d+))"), std::vector<int>(C.Delays.size(), 2));
        EXPECT_EQ(Text.count("application block"), 1);
        EXPECT_TRUE(Text.contains("terminated normally"));
        // ImageMagick: the same frames, every one 40 x 30.
        const QString Id = RunTool("identify", {"-format", "%T %w %h\n", Out});
        QString Expected;
        for (int D : C.Delays)
            Expected += QString("%1 40 30\n").arg(D);
        EXPECT_EQ(Id, Expected);
        // Endless looping: NETSCAPE2.0, sub-block 1, count 0.
        QFile F(Out);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        EXPECT_TRUE(F.readAll().contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 15)));
    }
}

TEST_F(GifSlide, HeldFramesShowThePicturesAndTransitionsMixThem)
{
    const QStringList Files{Picture("p0.png", 40, 30, Qt::red), Picture("p1.png", 40, 30, Qt::blue)};
    TGifSlideSettings S;
    S.Width = 40;
    S.Height = 30;
    S.Effects = true;
    S.IntervalFrames = 2;
    S.Transitions = {3};  // wipe: half at progress 50
    TransitionDirection = 0;
    TGifPicture Gif;
    int Failed = 0;
    ASSERT_EQ(BuildGifSlide(Files, S, Root + "work", Gif, Failed), gsOk);
    ASSERT_EQ(Gif.Frames().ItemCount(), 4);
    const auto Colour = [&](int Frame, int X, int Y) {
        TBitmap B;
        B.Assign(*Gif.FrameAt(Frame)->RenderBitmap());
        return B.ToQImage().pixelColor(X, Y);
    };
    const auto Near = [](QColor A, QColor B) {
        return std::abs(A.red() - B.red()) < 40 && std::abs(A.green() - B.green()) < 40 &&
               std::abs(A.blue() - B.blue()) < 40;
    };
    EXPECT_TRUE(Near(Colour(0, 20, 15), Qt::red));
    EXPECT_TRUE(Near(Colour(2, 20, 15), Qt::blue));
    // A wipe in any direction: half old, half new.
    const int Mixed = int(Near(Colour(1, 2, 2), Qt::red)) + int(Near(Colour(1, 37, 27), Qt::red));
    EXPECT_EQ(Mixed, 1);
}

TEST_F(GifSlide, FittingPlacesThePictureOnTheBackground)
{
    const QString Small = Picture("small.png", 20, 10, Qt::red);
    struct Case {
        int Fit;
        bool CornerIsPicture;
    } Cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case &C : Cases) {
        TGifSlideSettings S;
        S.Width = 40;
        S.Height = 30;
        S.Fit = C.Fit;
        S.BackColor = clBlue;
        const QString Work = Root + "work/fit.jpg";
        ASSERT_TRUE(PrepareGifSlidePicture(Small, S, Work));
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Work, 1));
        EXPECT_EQ(B.Width(), 40);
        EXPECT_EQ(B.Height(), 30);
        const QImage Img = B.ToQImage();
        EXPECT_GT(Img.pixelColor(20, 15).red(), 200) << C.Fit;
        EXPECT_EQ(Img.pixelColor(1, 1).red() > 200, C.CornerIsPicture) << C.Fit;
    }
    // A picture that cannot be loaded stops the build at its position.
    QFile Bad(Root + "bad.png");
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write("nope");
    Bad.close();
    TGifPicture Gif;
    int Failed = -1;
    EXPECT_EQ(BuildGifSlide({Small, Root + "bad.png"}, TGifSlideSettings(), Root + "work", Gif, Failed), gsLoadFailed);
    EXPECT_EQ(Failed, 1);
    // One whose file ends early is named as such, not shown grey.
    const QString Cut = Root + "cut.jpg";
    ASSERT_TRUE(testfiles::WriteCutShortJpeg(Cut, 200, 150));
    EXPECT_EQ(BuildGifSlide({Cut, Small}, TGifSlideSettings(), Root + "work", Gif, Failed), gsCutShort);
    EXPECT_EQ(Failed, 0);
}

TEST_F(GifSlide, WindowListAndCommands)
{
    const QString A = Picture("a.png", 60, 40, Qt::red), B = Picture("b.png", 40, 60, Qt::green),
                  C = Picture("c.png", 50, 50, Qt::blue);
    TfmGifSlide W;
    W.AddFiles({A, A, Root + "missing.png", B}, false);  // passed in twice: listed twice
    EXPECT_EQ(W.ListedFiles(), QStringList({A, A, B}));
    // The picker offers the program folder's pictures: all three chosen.
    giftest::TModalAnswers Dialogs(Root, "saved.gif");
    W.tBtnAddClick();  // only C is new
    EXPECT_EQ(Dialogs.Asked.Picks, 1);
    EXPECT_EQ(W.ListedFiles(), QStringList({A, A, B, C}));
    EXPECT_EQ(W.lvImageList->topLevelItem(3)->text(1), QString::number(QFileInfo(C).size()));

    W.SelectRow(1);
    W.tBtnDelClick();
    EXPECT_EQ(W.ListedFiles(), QStringList({A, B, C}));
    EXPECT_EQ(W.SelectedRow(), 1);
    EXPECT_EQ(W.StatusText(), QStringLiteral("图片大小：40 x 60"));
    W.BtnUpClick();
    EXPECT_EQ(W.ListedFiles(), QStringList({B, A, C}));
    EXPECT_EQ(W.SelectedRow(), 0);
    W.BtnUpClick();  // at the top: nothing
    EXPECT_EQ(W.ListedFiles(), QStringList({B, A, C}));
    W.SelectRow(2);
    W.BtnDownClick();
    EXPECT_EQ(W.ListedFiles(), QStringList({B, A, C}));
    W.tBtnDelClick();  // the last row: the selection moves to the new last
    EXPECT_EQ(W.SelectedRow(), 1);

    // Size menu: portrait B, long side 240 -> its own 60.
    W.SelectRow(0);
    W.SelSizeClick(240);
    EXPECT_EQ(W.SpinHeight->value(), 60);
    EXPECT_EQ(W.SpinWidth->value(), 40);
    W.SelectRow(1);  // landscape A at 30: 30 x 20
    W.SelSizeClick(30);
    EXPECT_EQ(W.SpinWidth->value(), 30);
    EXPECT_EQ(W.SpinHeight->value(), 20);

    // Effects switch and its checks.
    W.BtnAdvanceClick();
    EXPECT_TRUE(W.EffectsOn);
    EXPECT_EQ(W.BtnAdvance->text(), QStringLiteral("关闭\r\n特效"));
    W.BtnSelNoneClick();
    W.BtnPreviewClick();
    EXPECT_EQ(Messages.last(), QStringLiteral("启用特效后，请至少选择一个幻灯片效果！"));
    W.BtnSelDefaultClick();
    W.BtnSelInvertClick();
    EXPECT_EQ(W.clbSlideEffect->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(W.clbSlideEffect->item(3)->checkState(), Qt::Checked);

    // Preview builds once until something changes.
    W.BtnPreviewClick();
    ASSERT_NE(W.Image1->Gif(), nullptr);
    EXPECT_FALSE(W.Stale);
    EXPECT_TRUE(W.StatusText().startsWith(QStringLiteral("当前动画文件大小：")));
    TGifPicture *First = W.Image1->Gif();
    W.BtnPreviewClick();
    EXPECT_EQ(W.Image1->Gif(), First);
    EXPECT_EQ(W.Image1->Gif()->Frames().ItemCount(), 2 * W.SpinIntervalFrames->value());

    // Save through the save dialog; share through the messenger.
    W.BtnSaveClick();
    EXPECT_EQ(Dialogs.Asked.Saves, 1);
    EXPECT_EQ(Dialogs.Asked.Title, QStringLiteral("保存幻灯片动画..."));
    EXPECT_EQ(Dialogs.Asked.Filter, QStringLiteral("GIF 动画(*.gif)"));
    EXPECT_EQ(W.StatusText(), QStringLiteral("保存成功"));
    EXPECT_EQ(GetGifFrameCount(Root + "saved.gif"), 2 * W.SpinIntervalFrames->value());
    W.tBtnCopyToQQClick();
    EXPECT_EQ(Messages.last(), QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！"));
    const QString Shared = QGuiApplication::clipboard()->mimeData()->urls().value(0).toLocalFile();
    EXPECT_EQ(Shared, Root + "work/p2qq.gif");
    EXPECT_TRUE(QFile::exists(Shared));

    // Fewer than two pictures.
    W.SelectRow(0);
    W.tBtnDelClick();
    W.BtnPreviewClick();
    EXPECT_EQ(Messages.last(), QStringLiteral("请至少选择两张图片！"));
}

// The save dialog opens where the user saved last, else beside the first
// picture with its name; it names no opened file, and every row of its name
// page shows whole.
TEST_F(GifSlide, SaveOpensBesideThePicturesOrWhereLastSaved)
{
    QDir().mkpath(Root + "photos");
    QDir().mkpath(Root + "gifs");
    TfmGifSlide W;
    W.AddFiles({Picture("photos/first.png", 60, 40, Qt::red), Picture("photos/b.png", 40, 60, Qt::green)}, false);
    QString Opened, Name, Caption;
    bool RowsWhole = false;
    TForm::SetModalHook([&](TForm &Form) {
        if (auto *Save = qobject_cast<TfmSavePrompt *>(&Form)) {
            Opened = Save->FolderPath();
            Name = Save->bsFileName->text();
            Caption = Save->Caption();
            Save->show();
            RowsWhole = true;
            for (QWidget *Row : {static_cast<QWidget *>(Save->bsFileName), static_cast<QWidget *>(Save->bsFilter),
                                 static_cast<QWidget *>(Save->bsSliderQuality),
                                 static_cast<QWidget *>(Save->bslblQuality), static_cast<QWidget *>(Save->bsBtnOK)})
                RowsWhole = RowsWhole && Row->isVisible() && Row->height() >= Row->minimumSizeHint().height() &&
                            Save->rect().contains(QRect(Row->mapTo(Save, QPoint(0, 0)), Row->size()));
            Save->bsFileName->setText(Root + "gifs/made.gif");
            Save->bsBtnOK->click();
        }
        return int(mrCancel);
    });
    W.BtnSaveClick();
    EXPECT_EQ(Opened, Root + "photos");
    EXPECT_EQ(Name, QStringLiteral("first.gif"));
    EXPECT_EQ(Caption, QStringLiteral("保存幻灯片动画..."));
    EXPECT_TRUE(RowsWhole);
    EXPECT_GE(GetGifFrameCount(Root + "gifs/made.gif"), 2);
    // Next time: the folder saved into.
    W.BtnSaveClick();
    TForm::SetModalHook({});
    EXPECT_EQ(Opened, Root + "gifs");
}

TEST_F(GifSlide, SettingsRoundTrip)
{
    {
        QFile F(Root + "Ovix.ini");
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[GifSlide]\nAdvance=1\nIntervalFrm=1\nSecFrm=25\nStopTime=30\nListViewType=2\nColor=clRed\n"
                "GifWidth=320\nGifHeight=200\nSlideEffect=3,x,-1,200\n");
    }
    {
        TfmGifSlide W;
        W.ReadSettings();
        EXPECT_TRUE(W.EffectsOn);
        EXPECT_EQ(W.SpinIntervalFrames->value(), 2);  // below 2 reads as 2
        EXPECT_EQ(W.SlideSecFrames->value(), 25);
        EXPECT_EQ(W.SpinStopTime->value(), 30);
        EXPECT_EQ(W.cbListView->currentIndex(), 2);
        EXPECT_EQ(W.BackColor, clRed);
        for (int Row = 0; Row < W.clbSlideEffect->count(); ++Row)
            EXPECT_EQ(W.clbSlideEffect->item(Row)->checkState() == Qt::Checked, Row == 3) << Row;
        W.clbSlideEffect->item(69)->setCheckState(Qt::Checked);
        W.WriteSettings();
    }
    TmhQuickIni Ini(Root + "Ovix.ini");
    EXPECT_EQ(Ini.ReadString("GifSlide", "SlideEffect", ""), "3,69,");
    EXPECT_EQ(Ini.ReadString("GifSlide", "Color", ""), "clRed");
    EXPECT_EQ(Ini.ReadInteger("GifSlide", "IntervalFrm", 0), 2);
    EXPECT_EQ(Ini.ReadInteger("GifSlide", "GifWidth", 0), 320);
}

} // namespace animation_test_gifslide

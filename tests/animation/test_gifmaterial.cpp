// The material shipped with the GIF tools, used as a user would without the
// store: every effect of the animated text page, every flashing style and
// every sticker is made into a picture through its window, and the picture
// read back must hold the photo and the effect (text colours, frames and
// delays, the style's change of the photo, the stickers over the photo).
#include "animation/uGif.h"
#include "animation/ui/uAddGifDoodle.h"
#include "animation/ui/uGifAbnormality.h"
#include "animation/ui/uGifSlide.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uGifWord.h"
#include "animation/ui/uStorePage.h"
#include "core/uServiceConfig.h"
#include "core/uZyGlobal.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uShellFolderTree.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uFrameCatalogue.h"
#include "online/uAlbumService.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Random.h"
#include "platform/web/WebView.h"

#include "program_folder_test.h"

#include "tests/common/TestFiles.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace animation_test_gifmaterial {

namespace {

const QString Shipped = QStringLiteral(OVIX_TESTDATA_DIR "/../../animation/data");

// A photo of two colours, left and right half.
void Photo(TBitmap &B, int W, int H, QColor Left, QColor Right)
{
    B.Assign(nullptr);
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const QColor C = X < W / 2 ? Left : Right;
            uint8_t *P = B.ScanLine(Y) + X * 3;
            P[0] = uint8_t(C.blue()), P[1] = uint8_t(C.green()), P[2] = uint8_t(C.red());
        }
}

bool Near(QColor A, QColor B, int Tolerance = 14)
{
    return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance &&
           std::abs(A.blue() - B.blue()) <= Tolerance;
}

// The frames of a GIF file as full pictures of their own, with their delays (ms).
struct TFrames {
    std::vector<QImage> Pictures;
    std::vector<int> Delays;
    std::vector<TColor> Transparent;
};

TFrames ReadGif(const QString &File)
{
    TFrames F;
    AnimGif::TAnimGifImage Gif;
    Gif.LoadFromFile(File);
    for (int I = 0; I < Gif.FrameCount(); ++I) {
        AnimGif::TGIFFrame *Frame = Gif.FrameAt(I);
        TBitmap B;
        B.Assign(Frame->FrameBitmap());
        B.SetPixelFormat(pf24bit);
        F.Pictures.push_back(B.ToQImage().convertToFormat(QImage::Format_RGB32));
        F.Delays.push_back(Frame->Delay);
        F.Transparent.push_back(Frame->TransparentColor);
    }
    return F;
}

// How many pixels of the rectangle pass the test.
int Count(const QImage &Picture, const QRect &R, const std::function<bool(QColor)> &Test)
{
    int N = 0;
    const QRect Area = R.intersected(Picture.rect());
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            N += Test(QColor(Picture.pixel(X, Y))) ? 1 : 0;
    return N;
}

bool Reddish(QColor C) { return C.red() > 160 && C.green() < 90 && C.blue() < 90; }
bool Bluish(QColor C) { return C.blue() > 160 && C.red() < 90 && C.green() < 90; }
bool Greenish(QColor C) { return C.green() > 90 && C.red() < 60 && C.blue() < 60; }
bool Yellowish(QColor C) { return C.red() > 180 && C.green() > 180 && C.blue() < 90; }
bool Dark(QColor C) { return C.red() < 70 && C.green() < 70 && C.blue() < 70; }

// Polls until Done or a bound that only a broken build reaches.
bool WaitUntil(const std::function<bool()> &Done)
{
    const QDeadlineTimer Limit(60000);
    while (!Done() && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// The window shown (offscreen) at its design size, its panels laid out.
void ShowLaidOut(QWidget &Window)
{
    Window.show();
    WaitUntil([&] { return Window.isVisible(); });
    QCoreApplication::processEvents();
}

QString PageText(TWebView *View)
{
    QVariant Text;
    return View->RunScript("document.body ? document.body.innerText : ''", Text, 20000) ? Text.toString() : QString();
}

// A program folder holding the shipped GIF material, no store configured.
class ShippedGifMaterial : public giftest::ProgramFolderTest {
protected:
    static void SetUpTestSuite() { RegisterGifPicture(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(testfiles::CopyTree(Shipped, Dir.path()));
        SavedSettings = OnlineSettings();
        TOnlineSettings Settings = SavedSettings;
        Settings.PluginAddress.clear();
        SetOnlineSettings(Settings);
        ResetStoreOnlineAnswer();
        GifFrameQuantizer = nullptr;
        SetRandSeed(11);
    }
    void TearDown() override
    {
        ProgramFolderTest::TearDown();
        SetOnlineSettings(SavedSettings);
        ResetStoreOnlineAnswer();
    }
    void Noted(const QString &Text) override
    {
        if (Text != giftest::ShareNotice)
            Messages << Text;
    }
    // Waits for the page and checks that it says the store is not configured.
    TWebView *LoadedOwnPage(QWidget *Browser)
    {
        auto *View = qobject_cast<TWebView *>(Browser);
        EXPECT_NE(View, nullptr);
        if (!View || !View->WaitLoaded(60000))
            return nullptr;
        const QString Text = PageText(View);
        EXPECT_TRUE(Text.contains(ServiceNotConfiguredText(TOnlineService::osStore))) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QStringLiteral("暂时无法连接在线素材库")));
        return View;
    }

    TOnlineSettings SavedSettings;
};

} // namespace

// Each effect of the own page, clicked as a user does, becomes an object over
// the photo and is saved; the saved picture holds the photo around the text,
// the text in its colours, and the effect's frames and delays.
TEST_F(ShippedGifMaterial, EveryAnimatedTextEffectMakesItsPicture)
{
    const QColor Sky(70, 190, 230);
    TfmGifWord Form;
    qint64 Now = 100000;
    Form.TickCount = [&] { return Now; };
    Form.FillFontList();
    Form.cbFontSize->setEditText("28");
    Photo(Form.SourcePicture, 400, 300, Sky, Sky);
    ShowLaidOut(Form);
    Form.FitPicture(520, 520);
    Form.OpenStorePage();
    EXPECT_TRUE(IsOwnMaterialPage(Form.PageAddress, Root + "PluginOnline/GifWord.htm")) << Form.PageAddress.toStdString();
    TWebView *View = LoadedOwnPage(Form.Browser);
    ASSERT_NE(View, nullptr);

    struct TCase {
        const char *Name;
        int Frames;
        std::vector<int> Delays; // ms; empty: a still picture (JPEG)
        // What frame k must hold inside the text's rectangle.
        std::function<void(int Frame, const QImage &Picture, const QRect &Text)> Check;
    };
    const std::vector<int> FlyDelays = {120, 120, 120, 120, 120, 120, 120, 120, 120, 500};
    const TCase Cases[] = {
        // Four letters fly in: 4 + 3 + 2 + 1 frames, the finished line held
        // longer; the letters take red, blue, green, red in order.
        {"飞入文字", 10, FlyDelays,
         [](int K, const QImage &P, const QRect &R) {
             EXPECT_GT(Count(P, R, Reddish), 20) << "frame " << K;
             if (K == 9) {
                 EXPECT_GT(Count(P, R, Bluish), 20);
                 EXPECT_GT(Count(P, R, Greenish), 20);
             }
             if (K < 4) {
                 EXPECT_EQ(Count(P, R, Bluish), 0) << "frame " << K;
             }
         }},
        // Six colour frames from the end of red, yellow, blue: red, blue, yellow, ...
        {"变色文字", 6, std::vector<int>(6, 150),
         [](int K, const QImage &P, const QRect &R) {
             const std::function<bool(QColor)> Want[] = {Reddish, Bluish, Yellowish};
             EXPECT_GT(Count(P, R, Want[K % 3]), 40) << "frame " << K;
             EXPECT_EQ(Count(P, R, Want[(K + 1) % 3]), 0) << "frame " << K;
         }},
        // Four letters at rest, then each in turn up: 5 frames in the window's black.
        {"跳动文字", 5, std::vector<int>(5, 150),
         [](int K, const QImage &P, const QRect &R) { EXPECT_GT(Count(P, R, Dark), 40) << "frame " << K; }},
        // A red round seal: one frame, so a JPEG.
        {"圆形印章", 1, {},
         [](int, const QImage &P, const QRect &R) { EXPECT_GT(Count(P, R, Reddish), 400); }},
    };
    for (int I = 0; I < int(std::size(Cases)); ++I) {
        const TCase &C = Cases[I];
        SCOPED_TRACE(C.Name);
        Now += 2000;
        QVariant Done;
        ASSERT_TRUE(View->RunScript(QStringLiteral("document.querySelectorAll('a.item')[%1].click(); 1").arg(I), Done, 20000));
        ASSERT_TRUE(WaitUntil([&] { return !Form.Objects.empty() || !Messages.isEmpty(); }));
        ASSERT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
        ASSERT_EQ(Form.Objects.size(), 1u);
        Form.PlaceCurrentObject(1);
        // The object's place on the photo (the view is the photo's own size).
        const double K = double(Form.ViewPicture.Width()) / Form.ImageView->width();
        const QWidget *Object = Form.Objects[0].Control;
        const QRect Text(0, 0, int(Object->width() * K), int(Object->height() * K));
        ASSERT_LT(Text.width(), 400);
        ASSERT_LT(Text.height(), 300);

        const QString Work = Root + "work/";
        QFile::remove(Work + "p2qq.gif");
        QFile::remove(Work + "p2qq.jpg");
        Form.SaveAnimation(2);
        ASSERT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
        if (C.Delays.empty()) {
            QImage Still(Work + "p2qq.jpg");
            ASSERT_FALSE(Still.isNull());
            EXPECT_EQ(Still.size(), QSize(400, 300));
            EXPECT_TRUE(Near(Still.pixel(399, 299), Sky)) << QColor(Still.pixel(399, 299)).name().toStdString();
            C.Check(0, Still, Text);
        } else {
            const TFrames F = ReadGif(Work + "p2qq.gif");
            ASSERT_EQ(int(F.Pictures.size()), C.Frames);
            EXPECT_EQ(F.Delays, C.Delays);
            // The first frame is the whole photo with the text; later frames
            // carry the text, the rest clear.
            EXPECT_TRUE(Near(F.Pictures[0].pixel(399, 299), Sky));
            EXPECT_EQ(F.Transparent[0], clNone);
            for (int Frame = 0; Frame < C.Frames; ++Frame) {
                EXPECT_EQ(F.Pictures[Frame].size(), QSize(400, 300));
                if (Frame > 0) {
                    EXPECT_NE(F.Transparent[Frame], clNone);
                }
                C.Check(Frame, F.Pictures[Frame], Text);
            }
        }
        Form.DeleteObject();
    }
}

// Each shipped style, chosen on the own page, runs on the photo: the frames,
// their delays and how each frame changes the photo.
TEST_F(ShippedGifMaterial, EveryFlashingStyleChangesThePhoto)
{
    const QColor Left(200, 40, 40), Right(30, 60, 200);
    TfmGifAbnormality Form;
    Photo(Form.SourcePicture, 300, 200, Left, Right);
    Form.MakeBasePicture(520);
    Form.OpenStorePage();
    TWebView *View = LoadedOwnPage(Form.Browser);
    ASSERT_NE(View, nullptr);

    const auto Grey = [](QColor C) { return std::abs(C.red() - C.green()) < 12 && std::abs(C.green() - C.blue()) < 12; };
    const auto Negative = [](QColor C) { return QColor(255 - C.red(), 255 - C.green(), 255 - C.blue()); };
    // Part of the way from the photo to white.
    const auto Toward = [](QColor C, int Percent) {
        return QColor(C.red() + (255 - C.red()) * Percent / 100, C.green() + (255 - C.green()) * Percent / 100,
                      C.blue() + (255 - C.blue()) * Percent / 100);
    };
    struct TCase {
        const char *Name;
        std::vector<int> Delays;
        std::function<void(int Frame, QColor Was, QColor Is)> Check;
    };
    const TCase Cases[] = {
        {"黑白闪烁", {300, 120, 120, 80},
         [&](int K, QColor Was, QColor Is) {
             if (K == 1) {
                 EXPECT_TRUE(Grey(Is)) << Is.name().toStdString();
             } else {
                 EXPECT_TRUE(Near(Is, K == 3 ? Negative(Was) : Was)) << K << " " << Is.name().toStdString();
             }
         }},
        {"白光闪现", {400, 60, 60, 60},
         [&](int K, QColor Was, QColor Is) {
             const int Percent[] = {0, 40, 80, 40};
             EXPECT_TRUE(Near(Is, Toward(Was, Percent[K]), 20)) << K << " " << Is.name().toStdString();
         }},
    };
    for (int I = 0; I < int(std::size(Cases)); ++I) {
        const TCase &C = Cases[I];
        SCOPED_TRACE(C.Name);
        Form.Style.Clear();
        Form.RunFlashStyle();
        ASSERT_EQ(Form.Animation(), nullptr);
        QVariant Done;
        ASSERT_TRUE(View->RunScript(QStringLiteral("document.querySelectorAll('a.item')[%1].click(); 1").arg(I), Done, 20000));
        ASSERT_TRUE(WaitUntil([&] { return Form.Animation() != nullptr; }));
        const QString File = Root + "work/style.gif";
        ASSERT_TRUE(Form.Animation()->SaveToWideFile(File));
        const TFrames F = ReadGif(File);
        ASSERT_EQ(F.Delays, C.Delays);
        for (int K = 0; K < int(F.Pictures.size()); ++K) {
            EXPECT_EQ(F.Pictures[K].size(), QSize(300, 200));
            C.Check(K, Left, F.Pictures[K].pixel(40, 100));
            C.Check(K, Right, F.Pictures[K].pixel(260, 100));
        }
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
    // Only the shipped styles' folder is read, and only from the own page.
    EXPECT_TRUE(TfmGifAbnormality::ShippedStyleFile("../../Ovix2.ini").isEmpty());
    EXPECT_TRUE(TfmGifAbnormality::ShippedStyleFile("Local/none.txt").isEmpty());
    EXPECT_EQ(TfmGifAbnormality::ShippedStyleFile("Local/blink.txt"), QFileInfo(Root + "gif/frm/Local/blink.txt").absoluteFilePath());
    Form.Style.Clear();
    Form.RunFlashStyle();
    EXPECT_TRUE(Form.BrowserBeforeNavigate2(QUrl::fromLocalFile(Root + "other.htm").toString(), "ovixact:102:Local/blink.txt|:"));
    EXPECT_EQ(Form.Animation(), nullptr);
}

// The local tree opens on the shipped stickers; both, put on the photo's
// corners, compose into the common frame count over the photo.
TEST_F(ShippedGifMaterial, ShippedStickersComposeOverThePhoto)
{
    const QColor Grass(60, 170, 90);
    TfmAddGifDoodle Form;
    qint64 Now = 5000;
    Form.TickCount = [&] { return Now; };
    Photo(Form.SourcePicture, 300, 200, Grass, Grass);
    ShowLaidOut(Form);
    Form.ReadSettings();
    Form.MakeBasePicture(520);
    Form.ShowMaterialSource(true);
    ASSERT_EQ(Form.VET->topLevelItemCount(), 1);
    EXPECT_EQ(TShellFolderTree::PathOf(Form.VET->topLevelItem(0)), QFileInfo(Root + "gif/Effect").absoluteFilePath());
    EXPECT_EQ(Form.VET->SelectedPath(), QFileInfo(Root + "gif/Effect/可爱").absoluteFilePath());
    ASSERT_EQ(Form.MyFileLB->count(), 2); // heart, star
    ASSERT_EQ(Form.ImageView->width(), 300);

    for (int I = 0; I < 2; ++I) {
        Now += 2000;
        emit Form.MyFileLB->itemClicked(Form.MyFileLB->item(I));
        ASSERT_EQ(Form.Stickers.size(), size_t(I + 1));
        Form.PlaceSticker(I == 0 ? 1 : 4);
    }
    ASSERT_EQ(Form.Stickers[0].Control->size(), QSize(64, 64));
    const QRect Heart(0, 0, 64, 64), Star(236, 136, 64, 64);
    Form.ComposeClick(2);
    ASSERT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
    const TFrames F = ReadGif(Root + "work/p2qq.gif");
    // 3 and 4 frames: 12. The delays of 200 and 150 ms are evened to 175,
    // except the star's fourth frame, evened with the heart's first (then
    // 175): 163, so every fourth frame lasts (175 + 163) div 2 div 10 = 16.
    ASSERT_EQ(F.Pictures.size(), 12u);
    EXPECT_EQ(F.Delays, (std::vector<int>{170, 170, 170, 160, 170, 170, 170, 160, 170, 170, 170, 160}));
    const QImage &First = F.Pictures[0];
    EXPECT_TRUE(Near(First.pixel(150, 100), Grass));
    EXPECT_TRUE(Near(First.pixel(Heart.left() + 1, Heart.top() + 1), Grass)); // around the heart
    EXPECT_TRUE(Reddish(First.pixel(Heart.center())));
    EXPECT_TRUE(Near(First.pixel(Star.left() + 1, Star.bottom() - 12), Grass)); // between the star's legs
    EXPECT_TRUE(Yellowish(First.pixel(Star.center())));
    for (int K = 1; K < 12; ++K) {
        const QImage &P = F.Pictures[K];
        ASSERT_NE(F.Transparent[K], clNone);
        EXPECT_EQ(QColor(P.pixel(150, 100)), TColorToQColor(F.Transparent[K])) << "frame " << K;
        EXPECT_TRUE(Reddish(P.pixel(Heart.center()))) << "frame " << K;
        EXPECT_TRUE(Yellowish(P.pixel(Star.center()))) << "frame " << K;
    }
    // The heart beats (3 frames) and the star twinkles (4): the smallest heart
    // leaves its top corner clear where the largest covered it.
    EXPECT_GT(Count(F.Pictures[0], Heart, Reddish), Count(F.Pictures[2], Heart, Reddish) + 300);
    EXPECT_GT(Count(F.Pictures[0], Star, Yellowish), Count(F.Pictures[2], Star, Yellowish) + 200);
    EXPECT_EQ(Count(F.Pictures[1], Star, Yellowish), Count(F.Pictures[3], Star, Yellowish));
}

// 动画涂鸦 saved once, then refused by a folder that takes no file: the next
// save dialog, 幻灯动画's, opens where the good save went.
TEST_F(ShippedGifMaterial, AFolderADoodleCouldNotWriteIsNotOfferedNext)
{
    QDir().mkpath(Root + "gifs");
    const QString Refusing = QStringLiteral("/sys/doodle.gif");
    ASSERT_FALSE(QFile(Refusing).open(QIODevice::WriteOnly));
    TfmAddGifDoodle Form;
    qint64 Now = 5000;
    Form.TickCount = [&] { return Now; };
    Photo(Form.SourcePicture, 300, 200, Qt::green, Qt::green);
    ShowLaidOut(Form);
    Form.ReadSettings();
    Form.MakeBasePicture(520);
    Form.ShowMaterialSource(true);
    ASSERT_GE(Form.MyFileLB->count(), 1);
    emit Form.MyFileLB->itemClicked(Form.MyFileLB->item(0));
    ASSERT_EQ(Form.Stickers.size(), 1u);
    QString Name;
    QStringList Opened;
    TForm::SetModalHook([&](TForm &Shown) {
        if (auto *Save = qobject_cast<TfmSavePrompt *>(&Shown)) {
            Opened << Save->FolderPath();
            if (Name.isEmpty())
                return int(mrCancel);
            Save->bsFileName->setText(Name);
            Save->bsBtnOK->click();
        }
        return int(mrCancel);
    });
    auto Guard = qScopeGuard([] { TForm::SetModalHook({}); });
    Name = Root + "gifs/good.gif";
    Form.ComposeClick(0);
    ASSERT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
    ASSERT_GE(ReadGif(Name).Pictures.size(), 1u);
    Name = Refusing;
    Form.ComposeClick(0);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("无法保存到“%1”").arg(Refusing))) << Messages[0].toStdString();
    EXPECT_EQ(Opened.last(), Root + "gifs");

    TfmGifSlide Slides;
    const QString First = Root + "first.png", Second = Root + "second.png";
    QImage(60, 40, QImage::Format_RGB32).save(First);
    QImage(40, 60, QImage::Format_RGB32).save(Second);
    Slides.AddFiles({First, Second}, false);
    Name.clear(); // seen, then cancelled
    Slides.BtnSaveClick();
    EXPECT_EQ(Opened.size(), 3);
    EXPECT_EQ(Opened.last(), Root + "gifs");
}

// A folder remembered outside the stickers' folder is not shown; the tree
// stays on its own folder.
TEST_F(ShippedGifMaterial, RememberedFolderOutsideTheStickersFallsBack)
{
    ASSERT_TRUE(QDir().mkpath(Root + "elsewhere"));
    QFile Ini(Root + "Ovix2.ini");
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write(("[GifDoodle]\r\nLocal=1\r\nDir=" + Root + "elsewhere\r\n").toUtf8());
    Ini.close();
    TfmAddGifDoodle Form;
    Form.ReadSettings();
    EXPECT_TRUE(Form.tBtnLocal->isChecked());
    EXPECT_EQ(Form.VET->SelectedPath(), QFileInfo(Root + "gif/Effect/可爱").absoluteFilePath());
    EXPECT_EQ(Form.MyFileLB->count(), 2);
}

} // namespace animation_test_gifmaterial

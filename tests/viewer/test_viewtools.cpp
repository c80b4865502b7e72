// The view window's tool buttons and ratio menus, the right-hand panel, the
// compare mode and the posted actions.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "batch/ui/uBatchRotate.h"
#include "browser/uMainStart.h"
#include "codecs/pxformats.h"
#include "core/uWebAlbumView.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifPicture.h"
#include "viewer/uUndoList.h"
#include "decorate/ui/uAddFrame.h"
#include "view_main.h"
#include "viewer/uViewInstall.h"

#include <QAbstractButton>
#include <QAction>
#include <QListWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

using namespace picturefiles;

namespace {

class ViewTools : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PxCodecStartup();
        RegisterGifPicture();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.path() + QStringLiteral("/work"));
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/work/")));
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        MyViewContent = TMyViewContent();
        OvixConfig.SelMode = 0;
        OvixConfig.HideNav = false;
        StartPath.clear();
        ExitMode = 0;
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return Answer;
        });
        View = std::make_unique<TfmView>();
        View->FormCreate();
        View->setWindowState(Qt::WindowNoState);
        View->resize(1000, 700);
    }
    void TearDown() override
    {
        View->FormDestroy();
        View.reset();
        ViewWebAlbum = TViewWebAlbum();
        SetMessageBoxHook({});
        SetFolderText(FolderData.ProgramFolder, AnsiString());
    }
    QString Picture(const char *Name, int Width, int Height)
    {
        TBitmap B;
        Blocks(B, Width, Height);
        const QString Path = Dir.filePath(QString::fromUtf8(Name));
        EXPECT_TRUE(WritePicture(B, Path));
        return Path;
    }
    void Show(const char *Name, int Width, int Height)
    {
        Browsed = {Picture(Name, Width, Height)};
        ASSERT_TRUE(Host.Show(*View, Browsed, 0));
    }
    TBitmap &Shown() { return View->Image1->Picture().Bitmap(); }
    // Runs the event loop until the view window's posted action has run.
    void RunPosted()
    {
        const QDeadlineTimer Bound(20000);
        while (View->TimerViewImg->isActive() && !Bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QTemporaryDir Dir;
    QStringList Browsed;
    QStringList Boxes;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    TViewTestMain Host{Dir.path()};
    std::unique_ptr<TfmView> View;
};

// ---- effect tools ----

TEST(ViewToolTable, TagsGiveTheirEffectNumbers)
{
    const std::pair<int, int> Cases[] = {{0, 20},   {7, 223},  {17, 84},   {18, 85},   {21, 0},   {58, 49},
                                         {90, 49},  {103, 114}, {1171, 1171}, {20, -1}, {34, -1}, {87, -1},
                                         {-1, -1},  {100, -1}};
    for (const auto &[Tag, Effect] : Cases)
        EXPECT_EQ(EffectForToolTag(Tag), Effect) << Tag;
    int Mapped = 0;
    for (int Tag = -10; Tag <= 2000; ++Tag)
        Mapped += EffectForToolTag(Tag) >= 0;
    EXPECT_EQ(Mapped, 79);
}

TEST_F(ViewTools, ToolButtonsRunTheLibrarysEffectAsOneStep)
{
    QDir().mkpath(Dir.filePath("Extend/Effect"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_FAKE_EFFECT_DIR "/EffGood.so"), Dir.filePath("Extend/Effect/OvixEff.so")));
    Show("a.bmp", 40, 30);
    QToolButton Button;
    // Tag 0 is effect 20; tag 20 has none; tag 42 is effect 2, which the library declines.
    for (const auto &[Tag, Hint, Steps] : {std::tuple{20, "", 0}, std::tuple{42, "Effect/OvixEff.so,2", 0},
                                           std::tuple{0, "Effect/OvixEff.so,20", 1}}) {
        SetTag(&Button, Tag);
        View->mxOutlookBarProHeaders1Buttons0Click(&Button);
        EXPECT_EQ(View->MenuAdjust->menuAction()->property("Hint").toString(), QString::fromLatin1(Hint)) << Tag;
        EXPECT_EQ(View->UndoList.StepCount, Steps) << Tag;
    }
    // These effects stay out of "最近特效"; the guard is free again.
    EXPECT_FALSE(View->MenuLastFilter->isEnabled());
    EXPECT_FALSE(EffectRunningFlag());
    // The left tool bar's lighten button runs its effect through the same path.
    View->findChild<QAction *>("tBtnLighten")->trigger();
    EXPECT_EQ(View->MenuAdjust->menuAction()->property("Hint").toString(), "Effect/OvixEff.so,84");
}

// ---- ratio crop and border ----

// Batch white balance picks its colour with the view window's effect library.
TEST_F(ViewTools, BatchWhiteBalancePicksWithTheEffectLibrary)
{
    QDir().mkpath(Dir.filePath("Extend/Effect"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_FAKE_EFFECT_DIR "/EffGood.so"), Dir.filePath("Extend/Effect/OvixEff.so")));
    TfmBatchRotate Balance(3);
    Balance.SampleFile = Picture("sample.bmp", 8, 8);
    Balance.rbWB3->setChecked(true);
    fmView = View.get();
    const auto Gone = qScopeGuard([] { fmView = nullptr; });
    Balance.PanelWBSelClick();
    EXPECT_EQ(Balance.WBColor(), clRed);
}

TEST(ViewToolRatio, CropToRatioItems)
{
    struct Case {
        int Width, Height;
        const char *Hint;
        int Tag;
        bool Cut;
        int OutWidth, OutHeight;
    } const Cases[] = {
        {300, 200, "50:50", 1, true, 50, 50},      // avatar: centre square, then shrunk
        {50, 50, "50:50", 1, false, 50, 50},       // nothing to cut, no shrinking
        {200, 400, "3:2", 0, true, 200, 300},      // turned to the portrait picture
        {400, 200, "26:32", 0, true, 246, 200},    // identity ratio turned to landscape
        {300, 200, "110:107", 1, true, 110, 107},  // avatar ratios are not turned
        {300, 200, "", 0, false, 300, 200},        // no hint: the picture's own ratio
    };
    for (const Case &C : Cases) {
        TBitmap B;
        Blocks(B, C.Width, C.Height);
        EXPECT_EQ(CropToRatioItem(B, QString::fromLatin1(C.Hint), C.Tag), C.Cut) << C.Hint;
        EXPECT_NEAR(B.Width(), C.OutWidth, 1) << C.Hint;
        EXPECT_NEAR(B.Height(), C.OutHeight, 1) << C.Hint;
    }
    EXPECT_EQ(RatioFromHint("16:9"), QSize(16, 9));
    EXPECT_EQ(RatioFromHint(" 4 : x"), QSize(4, 10000));
    EXPECT_FALSE(RatioFromHint("").isValid());
}

TEST_F(ViewTools, RatioMenusChangeThePictureAsOneStep)
{
    Show("a.bmp", 60, 30);
    QAction Item;
    Item.setProperty("Hint", "1:1");
    SetTag(&Item, 0);
    View->N321Click(&Item);
    EXPECT_EQ(Shown().Width(), 30);
    EXPECT_EQ(View->UndoList.StepCount, 1);
    // Square already: nothing cut, no step.
    View->N321Click(&Item);
    EXPECT_EQ(View->UndoList.StepCount, 1);
    // White margins to 4:3 in one direction.
    Item.setProperty("Hint", "4:3");
    View->NAutoExtendClick(&Item);
    EXPECT_EQ(std::max(Shown().Width(), Shown().Height()), 40);
    EXPECT_EQ(std::min(Shown().Width(), Shown().Height()), 30);
    EXPECT_EQ(View->UndoList.StepCount, 2);
    EXPECT_FALSE(EffectRunningFlag());
}

// ---- right-hand panel ----

TEST_F(ViewTools, PanelCollapsesAndPageButtonsOpenIt)
{
    Show("a.bmp", 40, 30);
    const int Open = View->PanelProperty->width();
    View->bxBtnNavHide->click();
    EXPECT_EQ(View->bxBtnNavHide->text(), "<<");
    EXPECT_EQ(View->bxBtnNavHide->toolTip(), "显示右侧工具栏");
    EXPECT_EQ(View->PanelProperty->maximumWidth(), View->PanelNav->width());
    View->MenuViewClick();
    EXPECT_FALSE(View->MenuNavHide->isChecked());
    // A page button opens the panel on its page.
    View->bsBtn[3]->click();
    EXPECT_EQ(View->bxBtnNavHide->text(), "X");
    EXPECT_EQ(View->bxBtnNavHide->toolTip(), "关闭右侧工具栏");
    EXPECT_EQ(View->NotebookProperty->currentIndex(), 3);
    EXPECT_EQ(View->PanelProperty->maximumWidth(), Open);
    View->MenuViewClick();
    EXPECT_TRUE(View->MenuNavHide->isChecked());
}

// ---- compare mode ----

TEST_F(ViewTools, CompareShowsTheStoredPictureOfAnEditedFile)
{
    Show("a.bmp", 40, 30);
    const TColor Stored = Shown().Canvas().Pixels(1, 1);
    Shown().Canvas().Brush.Color = clBlack;
    Shown().Canvas().FillRect(QRect(0, 0, 40, 30));
    View->Image1->InvalidateCache();
    PushUndoStep(View->UndoList, Shown(), 0);
    View->MenuCompareMode->trigger();
    ASSERT_TRUE(View->MenuCompareMode->isChecked());
    EXPECT_TRUE(View->NCompareMode->isChecked());
    EXPECT_FALSE(View->PanelOri->isHidden());
    TBitmap &Ori = View->ImageOri->Picture().Bitmap();
    ASSERT_GT(Ori.Width(), 0);
    EXPECT_EQ(Ori.Canvas().Pixels(1, 1), Stored);
    EXPECT_NE(Ori.Canvas().Pixels(1, 1), clBlack);
    EXPECT_GT(View->PanelOri->maximumWidth(), View->PanelView->width() / 2);
    // Off again from the picture's pop-up: the panel goes.
    View->NCompareMode->trigger();
    EXPECT_FALSE(View->MenuCompareMode->isChecked());
    EXPECT_FALSE(View->NCompareMode->isChecked());
    EXPECT_TRUE(View->PanelOri->isHidden());
}

// A picture at its own size stays centred when the box narrows (the compare
// panel takes half of it).
TEST_F(ViewTools, BoxResizeCentresAPictureAtItsOwnSize)
{
    Show("a.bmp", 40, 30);
    QAction Actual;
    SetTag(&Actual, 10);
    View->NFitScreenClick(&Actual);
    View->MenuCompareMode->trigger();
    QCoreApplication::processEvents();
    const QRect Shown = View->ShownRect();
    const QSize Box = View->ViewBoxSize();
    EXPECT_EQ(Shown.size(), QSize(40, 30));
    EXPECT_NEAR(Shown.center().x(), Box.width() / 2, 1);
    EXPECT_NEAR(Shown.center().y(), Box.height() / 2, 1);
}

// ---- posted actions ----

TEST_F(ViewTools, OnlyTheLastPostedActionRunsOnTheWindowsThread)
{
    QStringList Ran;
    View->TimerActionHandlers[2] = [&Ran] { Ran << "2"; };
    View->TimerActionHandlers[12] = [&Ran] { Ran << "12"; };
    View->PostTimerAction(2, 0);
    View->PostTimerAction(12, 0);
    EXPECT_TRUE(View->TimerActionPending(12));
    EXPECT_FALSE(View->TimerActionPending(2));
    RunPosted();
    EXPECT_EQ(Ran, QStringList{"12"});

    // From a worker thread: the action still runs here.
    Qt::HANDLE RanOn = nullptr;
    View->TimerActionHandlers[2] = [&RanOn] { RanOn = QThread::currentThreadId(); };
    std::thread Worker([this] { View->PostTimerAction(2, 0); });
    Worker.join();
    const QDeadlineTimer Bound(20000);
    while (!RanOn && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(RanOn, QThread::currentThreadId());
}

TEST_F(ViewTools, PoolActionRunsThePendingFrameTool)
{
    Show("a.bmp", 40, 30);
    QList<int> Kinds;
    FrameWindowShown = [&Kinds](TfmAddFrame &Window) {
        Kinds << Window.Kind();
        Window.BtnExit->trigger();
    };
    View->PendingFrameKind = 4;
    View->PostPoolTimerAction(50);
    const QDeadlineTimer Bound(20000);
    while (Kinds.isEmpty() && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The same frame window as its menu item opens.
    View->MenuAddBigHead->trigger();
    FrameWindowShown = {};
    ASSERT_EQ(Kinds.size(), 2);
    EXPECT_EQ(Kinds[0], Kinds[1]);
    EXPECT_EQ(View->PendingFrameKind, 0);
}

TEST_F(ViewTools, AdTextSkipsLinesWithoutCaption)
{
    Show("a.bmp", 40, 30);
    View->SetAdTextLines({"=http://skipped", "新品 = http://a", "no address"});
    QStringList Seen;
    for (int Tick = 0; Tick < 5; ++Tick) {
        View->bsSkinurlTextAd->clear();
        View->ShowNextAdText();
        Seen << View->bsSkinurlTextAd->text();
    }
    EXPECT_EQ(Seen, (QStringList{"", "新品", "", "", "新品"}));
    EXPECT_EQ(View->bsSkinurlTextAd->toolTip(), "http://a");
}

TEST_F(ViewTools, OnlineEditOfTheDownloadedPicture)
{
    // A rotation the user keeps: asked whether to upload; then nothing stays behind.
    ViewWebAlbum.LocalFile = Picture("web.bmp", 40, 30);
    Answer = QMessageBox::Cancel;
    View->RunOnlineEdit(23);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("已经完成照片处理"));
    EXPECT_TRUE(View->ViewHidden);
    EXPECT_FALSE(HasUndoSteps(View->UndoList));
    EXPECT_TRUE(View->Image1->Picture().Graphic() == nullptr || View->Image1->Picture().Graphic()->Empty());

    // An animated GIF is refused with its message.
    Boxes.clear();
    ViewWebAlbum.LocalFile = Dir.filePath("anim.gif");
    WriteAnimatedGif(ViewWebAlbum.LocalFile, 3, -1, clWhite);
    View->RunOnlineEdit(23);
    EXPECT_EQ(Boxes, QStringList{"当前浏览文件不是单帧图片，不能进行在线处理！"});
    EXPECT_TRUE(View->ViewHidden);

    // Not while the window is on screen.
    Boxes.clear();
    Show("a.bmp", 40, 30);
    ViewWebAlbum.LocalFile = Dir.filePath("web.bmp");
    View->RunOnlineEdit(23);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Shown().Width(), 40);
}

// ---- tool commands of the quick-effect lists ----

// Every tool code presses the control it names: an effect tool button (its
// library effect given) or a menu item or button (its stamp mode, where it
// has one).
TEST_F(ViewTools, EveryToolCodePressesItsControl)
{
    InstallViewToolCommands(Host.Main(*View), View.get());
    View->CreateStampCommands();
    struct Case {
        int Code;
        const char *Control;
        int Effect, Tag;
    };
    const Case Cases[] = {
        {412, "spBtn412", 70, -1},          {413, "spBtn413", 46, -1},       {415, "spBtn415", 33, -1},
        {416, "spBtn416", 16, -1},          {417, "BtnLensFlare", 113, -1},  {419, "spBtn419", 14, -1},
        {420, "spBtn420", 19, -1},          {421, "btnRainDrop", 115, -1},   {422, "BtnOilPaint", 49, -1},
        {423, "BtnBLG", 110, -1},           {424, "BtnLTP", 116, -1},        {471, "spBtn471", 53, -1},
        {472, "spBtn472", 37, -1},          {600, "SpeedButton95", 301, -1}, {601, "SpeedButton96", 307, -1},
        {602, "SpeedButton100", 309, -1},   {603, "SpeedButton98", 306, -1}, {604, "SpeedButton97", 310, -1},
        {605, "SpeedButton99", 311, -1},    {606, "SpeedButton101", 303, -1}, {607, "SpeedButton20", 305, -1},
        {617, "NLensDistortion", 114, -1},  {711, "SpeedButton51", 202, -1}, {914, "spBtn514", 82, -1},
        {915, "spBtn515", 3, -1},           {916, "spBtn516", 11, -1},       {917, "spBtn517", 225, -1},
        {918, "spBtn518", 80, -1},          {919, "spBtn519", 81, -1},       {922, "spBtn514", 82, -1},
        {608, "MenuPhotoArray", -1, -1},    {609, "MenuPrint", -1, -1},      {610, "N82", -1, -1},
        {611, "N47", -1, -1},               {612, "MenuBatch", -1, -1},      {613, "MenuCaptureScreen", -1, -1},
        {614, "NPluginManage", -1, -1},     {615, "QQ1", -1, -1},            {616, "MenuEmail", -1, -1},
        {700, "MenuAddCard", -1, 4},        {701, "MenuAddCalendar", -1, 3}, {702, "N10", -1, 0},
        {703, "MenuAddBigHead", -1, 2},     {704, "MenuAddEdge", -1, 1},     {705, "MenuAddFreeBack", -1, 7},
        {707, "MenuDoodle", -1, 1},         {708, "MenuDrawPaint", -1, -1},  {709, "MenuRecord", -1, -1},
        {710, "MenuConvertToTxt", -1, -1},  {713, "SpeedButton117", -1, 211}, {714, "tBtnUpload", -1, 101},
        {715, "MenuSlideGif", -1, -1},      {716, "MenuGifDoodle", -1, -1},  {717, "MenuGifWord", -1, -1},
        {718, "NGifAbnormality", -1, -1},   {800, "N132", -1, 4},            {801, "N99", -1, 2},
        {802, "N63", -1, 3},                {803, "MenuColoration", -1, 0},  {804, "N131", -1, 1},
        {806, "N4", -1, 0},                 {807, "N81", -1, 1},             {808, "N93", -1, 2},
        {809, "N95", -1, 3},                {810, "N98", -1, 6},             {811, "N88", -1, 8},
        {812, "MenuLabret", -1, -1},        {813, "N137", -1, 9},            {900, "MenuImageSize", -1, -1},
        {901, "MenuAdjustRGB", -1, -1},     {902, "MenuRotateRandom", -1, -1}, {909, "tBtnCrop", -1, -1},
        {910, "MenuRecomposit", -1, -1},    {911, "NExtendBorder", -1, -1},  {912, "tBtnText", -1, 10},
        {913, "tBtnWatermark", -1, 0},
    };
    for (const Case &C : Cases) {
        QObject *Control = View->ToolCommandControl(C.Code);
        ASSERT_TRUE(Control) << C.Code;
        EXPECT_EQ(Control->objectName(), QString::fromLatin1(C.Control)) << C.Code;
        if (C.Effect >= 0) {
            EXPECT_EQ(EffectForToolTag(GetTag(Control)), C.Effect) << C.Code;
        }
        if (C.Tag >= 0) {
            EXPECT_EQ(GetTag(Control), C.Tag) << C.Code;
        }
    }
    // Fixed transforms, pop-ups and unknown codes press nothing.
    for (int Code : {400, 414, 515, 903, 907, 920, 921, 999})
        EXPECT_FALSE(View->ToolCommandControl(Code)) << Code;

    // The control is pressed after the click: the bitmap is not changed by
    // the command itself.
    QStringList Pressed;
    View->OnPressToolControl = [&Pressed](QObject *Control) { Pressed << Control->objectName(); };
    TBitmap Bitmap;
    Blocks(Bitmap, 8, 8);
    for (int Code : {707, 715, 716, 717, 718, 912, 913})
        EXPECT_FALSE(View->RunToolCommand(Bitmap, QString(), Code)) << Code;
    EXPECT_EQ(Pressed, (QStringList{"MenuDoodle", "MenuSlideGif", "MenuGifDoodle", "MenuGifWord", "NGifAbnormality",
                                    "tBtnText", "tBtnWatermark"}));
}

// "光晕" and "水滴" of a list run their library effects once the click is over,
// as one undo step.
TEST_F(ViewTools, ListToolItemsRunTheirEffects)
{
    QDir().mkpath(Dir.filePath("Extend/Effect"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_FAKE_EFFECT_DIR "/EffGood.so"), Dir.filePath("Extend/Effect/OvixEff.so")));
    QFile List(Dir.filePath("Extend/AutoEffList.ini"));
    ASSERT_TRUE(List.open(QIODevice::WriteOnly));
    List.write("[OtherStyle]\nItem0=光晕,417\nItem1=水滴,421\n");
    List.close();
    Show("a.bmp", 40, 30);
    View->NotebookProperty->setCurrentIndex(5);
    View->RzPageControl[5]->setCurrentIndex(2);
    auto *Styles = View->findChild<QListWidget *>("lvOtherStyle");
    ASSERT_TRUE(Styles);
    ASSERT_EQ(Styles->count(), 2);
    for (int Item = 0; Item < 2; ++Item) {
        View->lvBaseToolsMouseDown(Styles, Styles->item(Item));
        EXPECT_FALSE(EffectRunningFlag());
        QCoreApplication::processEvents();
        EXPECT_EQ(View->UndoList.StepCount, Item + 1);
    }
    EXPECT_EQ(View->MenuAdjust->menuAction()->property("Hint").toString(), "Effect/OvixEff.so,115");
}

// "趣味涂鸦" and "字符素描" want a single picture.
TEST_F(ViewTools, StillPictureItemsOfTheFunMenu)
{
    View->CreateStampCommands();
    ASSERT_TRUE(View->MenuDoodle);
    EXPECT_TRUE(View->MenuDazzle->actions().contains(View->MenuDoodle));
    EXPECT_EQ(View->MenuDoodle->text(), QStringLiteral("趣味涂鸦"));
    Show("a.bmp", 40, 30);
    for (int Frames : {1, 2}) {
        MyViewContent.ViewInfo.FrameCount = Frames;
        View->MenuDazzleClick();
        for (QAction *Item : {View->MenuDoodle, View->MenuGifDoodle, View->MenuConvertToTxt})
            EXPECT_EQ(Item->isEnabled(), Frames == 1) << Item->text().toStdString() << Frames;
        View->MenuToolClick();
        EXPECT_EQ(View->MenuConvertToTxt->isEnabled(), Frames == 1);
    }
}

// ---- compare panel, status text and portal buttons ----

TEST_F(ViewTools, ComparePanelComesBackAfterFullScreen)
{
    Show("a.bmp", 40, 30);
    View->MenuCompareModeClick(View->MenuCompareMode);
    ASSERT_FALSE(View->PanelOri->isHidden());
    View->MenuFullScreenClick();
    EXPECT_TRUE(View->PanelOri->isHidden());
    View->LeaveFullScreen();
    EXPECT_FALSE(View->PanelOri->isHidden());
    // Off stays off.
    View->MenuCompareModeClick(View->MenuCompareMode);
    View->MenuFullScreenClick();
    View->LeaveFullScreen();
    EXPECT_TRUE(View->PanelOri->isHidden());
}

// The rotating status text goes to the window in front: the main window's
// while the view window is away.
TEST_F(ViewTools, StatusTextGoesToTheWindowInFront)
{
    TfmMain &Main = Host.Main(*View);
    View->ViewHidden = true;
    Main.FrontForm = &Main;
    View->SetAdTextLines({"新品 = http://a"});
    View->ShowNextAdText();
    EXPECT_EQ(Main.urlTextAd->text(), QStringLiteral("新品"));
    EXPECT_EQ(Main.urlTextAd->toolTip(), "http://a");
    EXPECT_TRUE(View->bsSkinurlTextAd->text().isEmpty());
}

TEST_F(ViewTools, PortalButtonsActForThisWindow)
{
    TfmMain &Main = Host.Main(*View);
    EXPECT_EQ(View->SpeedButton117->text(), QStringLiteral("Ovix相册"));
    EXPECT_EQ(GetTag(View->SpeedButton117), 211);
    EXPECT_EQ(View->BtnGift->text(), QStringLiteral("定制礼品"));
    EXPECT_EQ(GetTag(View->BtnGift), 220);
    EXPECT_TRUE(View->bsSkinToolBar1->actions().contains(View->BtnGift));
    // The gift button follows the portal's verdict with the main window's.
    fmView = View.get();
    const auto Gone = qScopeGuard([] { fmView = nullptr; });
    Main.SetGiftButtonVisible(true);
    EXPECT_TRUE(View->BtnGift->isVisible());
    Main.SetGiftButtonVisible(false);
    EXPECT_FALSE(View->BtnGift->isVisible());
}

} // namespace

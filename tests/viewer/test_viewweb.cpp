// The view window's frame player, link codes, uploads, copy and move, and
// the web-album menu.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "browser/uMainStart.h"
#include "codecs/pxformats.h"
#include "core/uWebAlbumView.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uSearchEngines.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uTravel.h"
#include "tests/common/FakeSearchEngine.h"
#include "view_main.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QMovie>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace picturefiles;

namespace {

TEST(WebLinks, BigPhotoAddressAndSourcePage)
{
    const struct {
        const char *Address, *Expected;
    } Cases[] = {
        {"http://img.ovixalbum.com/u7/20080101abc.jpg", "http://img.ovixalbum.com/u7/1.jpg"},
        {"http://ovixalbum.com.cn/a/b/x.y.png", "http://ovixalbum.com.cn/a/b/1.png"},
        {"http://img.ovixalbum.com/u7/noext", "http://img.ovixalbum.com/u7/1"},
        // Other hosts, the word outside the host or not between dots, no path: unchanged.
        {"http://img.example.com/ovixalbum/20080101abc.jpg", "http://img.example.com/ovixalbum/20080101abc.jpg"},
        {"http://myovixalbum.com/u7/a.jpg", "http://myovixalbum.com/u7/a.jpg"},
        {"http://img.ovixalbum.com", "http://img.ovixalbum.com"},
        {"ovixalbum", "ovixalbum"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(MakeAlbumBigPhotoUrl(QString::fromLatin1(C.Address), QStringLiteral("ovixalbum")),
                  QString::fromLatin1(C.Expected))
            << C.Address;
    EXPECT_EQ(OriginalPageUrl(QStringLiteral("http://msg.test"), QStringLiteral("a/b.htm?x=1&y=2#top")),
              QStringLiteral("http://msg.test/ViewOri.asp?u=a/b.htm?x=1-icy=2-idtop"));
}

TEST(WebLinks, PlayerButtons)
{
    // Field under a point: right and bottom edges lie outside.
    const struct {
        int X, Y, Field;
    } Points[] = {{1, 2, 0}, {15, 18, 0}, {16, 10, -1}, {20, 10, 1}, {53, 10, 2}, {72, 10, 3}, {73, 10, -1},
                  {10, 19, -1}, {10, 1, -1}};
    for (const auto &P : Points)
        EXPECT_EQ(StripFieldAt(PlayerFields, 4, QPoint(P.X, P.Y)), P.Field) << P.X << "," << P.Y;
    // First, previous, next, last on 3 frames.
    const struct {
        int Field, Index, Expected;
    } Steps[] = {{0, 2, 0}, {1, 0, -1}, {1, 2, 1}, {2, 1, 2}, {2, 2, -1}, {3, 0, 2}, {-1, 1, -1}};
    for (const auto &S : Steps)
        EXPECT_EQ(PlayerTargetFrame(S.Field, S.Index, 3), S.Expected) << S.Field << " " << S.Index;
}

class ViewWeb : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PxCodecStartup(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        // The run's work folder as the program makes it.
        Work = CreateWorkFolder(Dir.path());
        ASSERT_FALSE(Work.isEmpty());
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Work));
        MyViewContent = TMyViewContent();
        OvixConfig.SelMode = 0;
        View = std::make_unique<TfmView>();
        View->FormCreate();
        View->resize(1000, 700);
        View->TickCount = [] { return qint64(1000); };
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        View->FormDestroy();
        View.reset();
        ViewWebAlbum = TViewWebAlbum();
        FolderData.ProgramFolder[0] = 0;
    }
    QString Picture(const QString &Name, int Width = 40, int Height = 30)
    {
        TBitmap B;
        Blocks(B, Width, Height);
        const QString Path = Dir.filePath(Name);
        EXPECT_TRUE(WritePicture(B, Path));
        return Path;
    }
    QString Shown() const { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName(); }
    void WriteLinkCodes(const char *Utf8)
    {
        QDir().mkpath(Dir.filePath("Extend/EffLib"));
        QFile File(Dir.filePath("Extend/EffLib/LinkCode.txt"));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        const AnsiString Ansi = WideToAnsi(QString::fromUtf8(Utf8));
        File.write(Ansi.data(), qsizetype(Ansi.size()));
    }

    // The main window's list shows Browsed; the window opens on Index.
    bool Show(int Index) { return Host.Show(*View, Browsed, Index); }

    QTemporaryDir Dir;
    QString Work;
    QStringList Browsed, Boxes;
    TViewTestMain Host{Dir.path()};
    std::unique_ptr<TfmView> View;
};

TEST_F(ViewWeb, FramePlayerStepsThroughPages)
{
    TBitmap B;
    Blocks(B, 30, 20);
    const QString Tiff = Dir.filePath("pages.tif");
    ASSERT_TRUE(WriteMultiPage(B, Tiff, 3));
    Browsed << Tiff;
    ASSERT_TRUE(Show(0));
    const TImageViewInfo &Info = MyViewContent.ViewInfo;
    ASSERT_EQ(Info.FrameCount, 3);
    EXPECT_FALSE(View->PanelPlayer->isHidden());

    View->ImagePlayerMouseDown(QPoint(25, 5)); // previous on the first: nothing
    EXPECT_EQ(Info.FrameIndex, 0);
    View->ImagePlayerMouseDown(QPoint(60, 5)); // last
    EXPECT_EQ(Info.FrameIndex, 2);
    EXPECT_TRUE(View->Panel_7->text().endsWith(QStringLiteral(" - 第3/3帧"))) << View->Panel_7->text().toStdString();
    EXPECT_EQ(View->ImagePlayer->toolTip(), QStringLiteral("这是多帧图像，单击选择图像帧，当前显示第3/3帧"));
    View->ImagePlayerMouseDown(QPoint(45, 5)); // next on the last: nothing
    EXPECT_EQ(Info.FrameIndex, 2);
    View->ImagePlayerMouseDown(QPoint(25, 5));
    EXPECT_EQ(Info.FrameIndex, 1);
    View->ImagePlayerMouseDown(QPoint(5, 5));
    EXPECT_EQ(Info.FrameIndex, 0);
    EXPECT_FALSE(View->PanelPlayer->isHidden());
    EXPECT_EQ(View->Image1->Picture().Width(), 30);
}

TEST_F(ViewWeb, LinkCodeMenuFromFileOrDefault)
{
    // A missing file gives the single default item.
    View->BuildLinkCodeMenu();
    ASSERT_EQ(View->PopLinkCodes->actions().size(), 1);
    EXPECT_EQ(View->PopLinkCodes->actions()[0]->text(), QStringLiteral("图片URL地址:http://.."));
    EXPECT_EQ(View->PopLinkCodes->actions()[0]->property("Hint").toString(),
              QStringLiteral("图片URL地址:http://.., [地址]"));

    WriteLinkCodes("论坛,  [url=[地址]][标题][/url]  \r\nno comma here\r\nHTML,<img src=\"[地址]\" alt=\"[标题]\">\r\n");
    View->PopLinkCodes->clear();
    View->BuildLinkCodeMenu();
    const QList<QAction *> Items = View->PopLinkCodes->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("论坛"));
    EXPECT_EQ(Items[0]->property("Hint").toString(), QStringLiteral("[url=[地址]][标题][/url]"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("HTML"));
}

TEST_F(ViewWeb, LinkCodesFillTitleAndAddressByMode)
{
    SetAlbumBase(QStringLiteral("http://www.ovixalbum.com"));
    Browsed << Picture(QStringLiteral("s_pic.jpg"));
    ASSERT_TRUE(Show(0));
    QAction Item;
    Item.setProperty("Hint", QStringLiteral("[标题]|[地址]|[地址]"));

    // A search result, found by the main window from its small picture's
    // name: its title and image address.
    View->ViewMode = vmOnlineSearch;
    TFakeSearchEngine Engine(Dir.path());
    QList<TFakeSearchResult> Results;
    for (const char *Id : {"o1", "o2", "o3", "o4", "pic", "o6"})
        Results.append({Id, "http://img.test/" + QByteArray(Id) + ".jpg",
                        QByteArray::fromStdString(WideToAnsi(QStringLiteral("标题一"))), "http://ref.test/p?a=1&b=2"});
    ASSERT_TRUE(Engine.Search(Results));
    View->CopyLinkCode(&Item);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("标题一|http://img.test/pic.jpg|http://img.test/pic.jpg"));
    EXPECT_EQ(Boxes.last(), QStringLiteral("已成功复制外链代码，在目的文本框使用 Ctrl+V 粘贴"));

    // A picture of a web page: no title, the big photo's address.
    View->ViewMode = vmWebPage;
    ViewWebAlbum.Url = QStringLiteral("http://img.ovixalbum.com/u7/20080101abc.jpg");
    View->CopyLinkCode(&Item);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("|http://img.ovixalbum.com/u7/1.jpg|http://img.ovixalbum.com/u7/1.jpg"));

    // Browsing: nothing is copied.
    QApplication::clipboard()->clear();
    View->ViewMode = vmBrowse;
    View->CopyLinkCode(nullptr);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(ViewWeb, EditedPictureUploadsAsJpegFromWorkFolder)
{
    Browsed << Picture(QStringLiteral("a.png"));
    ASSERT_TRUE(Show(0));
    QStringList Uploads;
    View->UploadToAlbum = [&Uploads](const QString &File, int Tag) {
        EXPECT_EQ(Tag, 101);
        Uploads << File;
    };
    // Unedited: the file itself.
    View->tBtnUpload->trigger();
    ASSERT_EQ(Uploads.size(), 1);
    EXPECT_EQ(Uploads[0], Browsed[0]);

    PushUndoStep(View->UndoList, View->Image1->Picture().Bitmap(), 0);
    View->N66->trigger();
    View->N66->trigger();
    ASSERT_EQ(Uploads.size(), 3);
    EXPECT_EQ(Uploads[1], Work + "/a.jpg");
    EXPECT_TRUE(QFileInfo(Uploads[1]).size() > 0);
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(Work) + QStringLiteral("/a_\\d{4}\\.jpg$"))
                    .match(Uploads[2])
                    .hasMatch())
        << Uploads[2].toStdString();
    EXPECT_TRUE(QFile::exists(Uploads[2]));
}

TEST_F(ViewWeb, MoveShowsTheNextPictureCopyKeepsIt)
{
    for (const char *Name : {"a.bmp", "b.bmp"})
        Browsed << Picture(QString::fromLatin1(Name));
    const QString Target = Dir.filePath("target");
    QDir().mkpath(Target);
    QStringList Captions;
    View->PickFolder = [&](const QString &Caption, QString &Folder) {
        Captions << Caption;
        Folder = Target;
        return true;
    };
    ASSERT_TRUE(Show(0));
    View->MenuCopyTo->trigger();
    EXPECT_EQ(Shown(), "a.bmp");
    EXPECT_TRUE(QFile::exists(Target + "/a.bmp"));
    EXPECT_TRUE(QFile::exists(Browsed[0]));

    // Edited: asked to save first, nothing moves.
    PushUndoStep(View->UndoList, View->Image1->Picture().Bitmap(), 0);
    View->MenuMoveTo->trigger();
    EXPECT_EQ(Boxes.last(), QStringLiteral("请保存图片后再移动！"));
    ResetUndoList(View->UndoList);

    QFile::remove(Target + "/a.bmp");
    View->MenuMoveTo->trigger();
    EXPECT_EQ(Captions, (QStringList{QStringLiteral("选择复制到："), QStringLiteral("选择移动到：")}));
    EXPECT_FALSE(QFile::exists(Browsed[0]));
    EXPECT_TRUE(QFile::exists(Target + "/a.bmp"));
    EXPECT_EQ(Shown(), "b.bmp");
    EXPECT_EQ(View->FileList.size(), 1);
}

// Runs queued calls and the main window's timer pool until Done holds; the
// bound is only a safety net for a broken build.
template <typename F>
bool WaitFor(F Done)
{
    const QDeadlineTimer Bound(60000);
    while (!Done() && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

QByteArray PngBytes(int Width, int Height)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Qt::darkCyan);
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Data;
}

// An online search result opens with the wait picture while its big picture
// downloads, then shows the download; a failed download shows the small one.
TEST_F(ViewWeb, SearchResultShowsTheWaitPictureThenItsBigPicture)
{
    ASSERT_TRUE(QFile::copy(OVIX_WAIT_PICTURE, Dir.filePath("download.gif")));
    fmView = View.get();
    const auto Gone = qScopeGuard([] { fmView = nullptr; });
    TfmMain &Main = Host.Main(*View);
    // The search page carries the finished downloads to the main window.
    InstallOnlineSearch(Main, Main.OnlineSearchWidgets());
    const auto NoPage = qScopeGuard([] { delete OnlineSearchPage; });
    TFakeSearchEngine Engine(Dir.path());
    Engine.Server.Reply("/big/pic.png", 200, "image/png", PngBytes(64, 48));
    const QByteArray Title = QByteArray::fromStdString(WideToAnsi(QStringLiteral("海边")));
    ASSERT_TRUE(Engine.Search({{"pic", Engine.Server.Url("/big/pic.png").toLatin1(), Title, "http://ref.test/a"},
                               {"gone", Engine.Server.Url("/big/gone.png").toLatin1(), "T2", "http://ref.test/b"}}));
    const QString Cache = SearchCacheFolder() + "/";
    for (int I = 0; I < 2; ++I)
        Browsed << Cache + GetSearchThumbCacheName(I);
    Searching = true;
    const auto Stop = qScopeGuard([] { StopSearchWorkers(); });
    Host.SetPage(*View, 1, true);

    ASSERT_TRUE(Show(0));
    const QString Big = Cache + GetSearchBigCacheName(0);
    EXPECT_EQ(View->ViewMode, vmOnlineSearch);
    EXPECT_TRUE(View->WaitingForDownload());
    EXPECT_TRUE(View->Image1->isHidden());
    EXPECT_FALSE(View->ImageGif->isHidden());
    EXPECT_EQ(View->ImageGif->size(), QSize(48, 48));
    EXPECT_TRUE(QRect(QPoint(), View->ScrollBoxContent->size()).contains(View->ImageGif->geometry()));
    EXPECT_EQ(MyViewContent.ViewInfo.FrameCount, 0);
    EXPECT_EQ(Main.AwaitedFile, Big);
    EXPECT_EQ(View->Panel_1->text(), QStringLiteral("海边"));
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("图片名称：海边"));
    // The service's texts are shown as written.
    EXPECT_EQ(View->Panel_7->textFormat(), Qt::PlainText);

    ASSERT_TRUE(WaitFor([&] { return MyViewContent.ViewInfo.FileName == Big && !View->WaitingForDownload(); }));
    EXPECT_FALSE(View->Image1->isHidden());
    EXPECT_EQ(View->Image1->Picture().Width(), 64);
    EXPECT_EQ(View->Panel_3->text(), "64x48");
    EXPECT_EQ(View->Panel_0->text(), "1/2");
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("图片名称：海边"));
    EXPECT_TRUE(View->Panel_4->text().isEmpty());

    // The next result's picture is missing on the server: once the download
    // has ended the small picture stands in, and no new download starts.
    View->tBtnNextImage->trigger();
    EXPECT_TRUE(View->WaitingForDownload());
    EXPECT_EQ(View->Panel_1->text(), "T2");
    ASSERT_TRUE(WaitFor([&] { return !View->WaitingForDownload(); }));
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Browsed[1]);
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("图片名称：T2"));

    // Back to the first: its big picture is there, no wait.
    View->tBtnPreImage->trigger();
    EXPECT_FALSE(View->WaitingForDownload());
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Big);
    EXPECT_EQ(Main.AwaitedFile, Big);

    // 彻底删除 asks with the file's name and deletes the big picture it shows.
    Boxes.clear();
    View->MenuFileDelDirectClick(1);
    EXPECT_EQ(Boxes.value(0), QStringLiteral("即将彻底删除图片：%1\r\n\r\n请确定是否继续？").arg(Big));
    EXPECT_FALSE(QFileInfo::exists(Big));
    ASSERT_TRUE(WaitFor([&] { return !View->WaitingForDownload(); }));
}

// Without a service's wait picture the program's own one shows, centred.
TEST_F(ViewWeb, WaitPictureFallsBackToTheProgramsOwn)
{
    ASSERT_TRUE(QFile::copy(OVIX_WAIT_PICTURE, Dir.filePath("download.gif")));
    Browsed << Picture(QStringLiteral("a.bmp"));
    ASSERT_TRUE(Show(0));
    View->ShowWaitPicture();
    EXPECT_TRUE(View->Image1->isHidden());
    ASSERT_FALSE(View->ImageGif->isHidden());
    const QSize Box = View->ViewBoxSize();
    EXPECT_EQ(View->ImageGif->geometry(), QRect((Box.width() - 48) / 2, (Box.height() - 48) / 2, 48, 48));
    ASSERT_NE(View->ImageGif->movie(), nullptr);
    EXPECT_GT(View->ImageGif->movie()->frameCount(), 1);
}

// A picture of the portal's album view: its texts, and the save and delete
// commands for the logged-in user's own album and for other users' albums.
TEST_F(ViewWeb, AlbumPictureSavesAndDeletesOnlineForItsOwner)
{
    Browsed << Picture(QStringLiteral("a.bmp"));
    ASSERT_TRUE(Show(0));
    const QString Shown = Picture(QStringLiteral("album.png"), 40, 30);
    ViewWebAlbum.UserID = 7;
    ViewWebAlbum.AlbumID = 12;
    ViewWebAlbum.PicID = 34;
    ViewWebAlbum.Name = QStringLiteral("海边");
    ViewWebAlbum.Order = 2;
    ViewWebAlbum.Total = 5;
    ViewWebAlbum.LocalFile = Shown;
    const TUserInfo Saved = UserInfo();
    const auto Restore = qScopeGuard([Saved] { UpdateUserInfo([Saved](TUserInfo &U) { U = Saved; }); });
    UpdateUserInfo([](TUserInfo &U) { U.UserID = 7; });
    InitCommandQueue(nullptr, UploadQueue);
    InitCommandQueue(nullptr, AlbumInfoQueue);
    const auto Queued = [](TCommandQueue &Queue) {
        std::lock_guard<std::mutex> Guard(Queue.Lock);
        QStringList Lines;
        for (const QString &Line : *Queue.Commands) {
            const TCommaFields Fields(Line);
            Lines << QStringLiteral("%1:%2:%3:%4")
                         .arg(Fields.Value("type"), Fields.Value("AlbumID"), Fields.Value("PicID"), Fields.Value("File"));
        }
        Queue.Commands->clear();
        return Lines;
    };
    ASSERT_TRUE(View->ShowViewWindow(-3, Shown));
    EXPECT_EQ(View->ViewMode, vmWebPage);
    EXPECT_EQ(View->Panel_0->text(), "2/5");
    EXPECT_EQ(View->Panel_1->text(), QStringLiteral("海边"));
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("用户ID：7，相册ID：12，图片名称：海边"));

    // An edit saved over the own album's picture: in place without asking, then up.
    QStringList Dialogs;
    View->SaveDialog = [&](const TBitmap *, const QString &, const QString &, const QString &, const QString &, bool,
                           bool, int Mode, QString &, int &, bool &) {
        Dialogs << QString::number(Mode);
        return int(spOverwrite);
    };
    const auto Edit = [&] {
        View->Image1->Picture().Bitmap().SetSize(20, 10);
        PushUndoStep(View->UndoList, View->Image1->Picture().Bitmap(), 0);
        MyViewContent.Modified = true;
    };
    Edit();
    View->MenuSaveClick();
    EXPECT_TRUE(Dialogs.isEmpty());
    EXPECT_EQ(QImage(Shown).size(), QSize(20, 10));
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_EQ(Queued(UploadQueue), QStringList{"21:12:34:" + Shown});

    // Save as with the answer "save over": kind 1, queued over the album picture.
    Edit();
    View->MenuSaveAsClick(nullptr);
    EXPECT_EQ(Dialogs, QStringList{"1"});
    EXPECT_EQ(Queued(UploadQueue), QStringList{"21:12:34:" + Shown});

    // Delete asks with the picture's name; cancelled nothing, confirmed queued.
    QMessageBox::StandardButton Reply = QMessageBox::Cancel;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return Reply;
    });
    View->MenuFileDelDirect->trigger();
    EXPECT_EQ(Boxes.last(), QStringLiteral("即将彻底删除图片：海边\r\n\r\n请确定是否继续？"));
    EXPECT_TRUE(Queued(AlbumInfoQueue).isEmpty());
    Reply = QMessageBox::Ok;
    View->MenuFileDelDirect->trigger();
    EXPECT_EQ(Queued(AlbumInfoQueue), QStringList{"7:12:34:"});
    EXPECT_TRUE(QFile::exists(Shown));

    // Another user's album (or nobody logged in): save as with kind 2, no
    // upload, no delete.
    for (int User : {8, 0}) {
        UpdateUserInfo([User](TUserInfo &U) { U.UserID = User; });
        ViewWebAlbum.UserID = User == 0 ? 0 : 7;
        Dialogs.clear();
        Boxes.clear();
        Edit();
        View->MenuSaveClick();
        EXPECT_EQ(Dialogs, QStringList{"2"}) << User;
        View->MenuFileDelDirect->trigger();
        EXPECT_TRUE(Boxes.isEmpty()) << User;
        EXPECT_TRUE(Queued(UploadQueue).isEmpty()) << User;
        EXPECT_TRUE(Queued(AlbumInfoQueue).isEmpty()) << User;
    }
}

TEST_F(ViewWeb, WebAlbumMenuSwitchesToAnAlbumAndBack)
{
    Browsed << Picture(QStringLiteral("a.bmp"));
    ASSERT_TRUE(Show(0));
    EXPECT_FALSE(View->MenuWebAlbum->menuAction()->isVisible());
    View->RebuildWebAlbumMenu({QStringLiteral("12,旅行,pass123"), QStringLiteral("0,无"), QStringLiteral("x")});
    EXPECT_TRUE(View->MenuWebAlbum->menuAction()->isVisible());
    QList<QAction *> Albums;
    for (QAction *Item : View->MenuWebAlbum->actions())
        if (Item->property("Album").isValid())
            Albums << Item;
    ASSERT_EQ(Albums.size(), 1);
    // Only the name: no other field of the line reaches a text or a hint.
    EXPECT_EQ(Albums[0]->text(), QStringLiteral("旅行"));
    EXPECT_FALSE(Albums[0]->toolTip().contains("pass123"));

    View->MenuWebAlbumClick();
    EXPECT_FALSE(View->MenuReturnLocal->isEnabled());
    Albums[0]->trigger();
    EXPECT_EQ(View->ViewMode, vmWebPage);
    EXPECT_EQ(MyViewContent.ViewInfo.LocalFileName, Browsed[0]);
    View->MenuWebAlbumClick();
    EXPECT_TRUE(View->MenuReturnLocal->isEnabled());
    View->MenuReturnLocal->trigger();
    EXPECT_EQ(View->ViewMode, vmBrowse);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Browsed[0]);
    EXPECT_TRUE(MyViewContent.ViewInfo.LocalFileName.isEmpty());

    View->RebuildWebAlbumMenu({});
    EXPECT_FALSE(View->MenuWebAlbum->menuAction()->isVisible());
}

// Paging the portal's album view in web-page mode queues page requests; the
// first, previous, next and last tags are refused where they lead nowhere.
TEST_F(ViewWeb, AlbumPagingQueuesPageRequests)
{
    Browsed << Picture(QStringLiteral("a.bmp"));
    ASSERT_TRUE(Show(0));
    View->ViewMode = vmWebPage;
    InitCommandQueue(nullptr, AlbumInfoQueue);
    const TViewWebAlbum Saved = ViewWebAlbum;
    ViewWebAlbum.UserID = 5;
    ViewWebAlbum.AlbumID = 6;
    ViewWebAlbum.PicID = 7;
    QString Typed;
    View->InputQuery = [&Typed](const QString &, const QString &Prompt) {
        EXPECT_EQ(Prompt, QStringLiteral("请输入要查看的页码（1~3）："));
        return Typed;
    };
    auto Queued = [] {
        std::lock_guard<std::mutex> Guard(AlbumInfoQueue.Lock);
        QStringList Requests;
        for (const QString &Line : *AlbumInfoQueue.Commands)
            Requests << Line.section(QStringLiteral(",type=3,"), 1).section(QStringLiteral(",CurUser="), 0, 0);
        AlbumInfoQueue.Commands->clear();
        return Requests;
    };
    struct TCase {
        int Total, Order, Tag;
        QString Typed, Request; // empty: nothing is queued
    };
    const TCase Cases[] = {
        {3, 1, 0, {}, {}},
        {3, 2, 0, {}, "viewtype=0,Page=0,UserID=5,AlbumID=6,PicID=7"},
        {1, 1, 2, {}, {}},
        {3, 1, 2, {}, "viewtype=2,Page=0,UserID=5,AlbumID=6,PicID=7"},
        {3, 3, 3, {}, {}},
        {3, 1, 4, "3", "viewtype=4,Page=3,UserID=5,AlbumID=6,PicID=7"},
        {3, 1, 4, "1", {}},
        {3, 1, 4, "9", {}},
        {3, 1, 4, "x", {}},
    };
    for (const TCase &Case : Cases) {
        ViewWebAlbum.Total = Case.Total;
        ViewWebAlbum.Order = Case.Order;
        Typed = Case.Typed;
        View->AlbumPageCommand(Case.Tag);
        EXPECT_EQ(Queued(), Case.Request.isEmpty() ? QStringList() : QStringList{Case.Request})
            << "tag " << Case.Tag << " order " << Case.Order << " of " << Case.Total;
    }
    {
        std::lock_guard<std::mutex> Guard(AlbumInfoQueue.Lock);
        AlbumInfoQueue.Commands.reset();
        AlbumInfoQueue.Semaphore.reset();
    }
    ViewWebAlbum = Saved;
}

} // namespace

namespace {

TEST_F(ViewWeb, PortalNumbersFromButtonsAndLabels)
{
    Browsed << Picture(QStringLiteral("a.bmp"));
    ASSERT_TRUE(Show(0));
    // The portal page opens in the album window for the main window.
    QStringList Opened;
    TfmMain &Main = Host.Main(*View);
    Main.AskAlbumWindow = [&](const QString &Url, QWidget *Owner) {
        EXPECT_EQ(Owner, dynamic_cast<QWidget *>(View->Host));
        Opened << Url;
    };
    // A configured album service.
    const TOnlineSettings SavedSettings = OnlineSettings();
    TOnlineSettings Settings = SavedSettings;
    Settings.PassKey = 3517;
    SetOnlineSettings(Settings);
    const QString SavedBase = AlbumBase();
    if (SavedBase.isEmpty())
        SetAlbumBase(QStringLiteral("http://album.test"));
    const auto Restore = qScopeGuard([SavedSettings, SavedBase, &Main] {
        Main.AskAlbumWindow = {};
        StopPortalWorkers();
        SetOnlineSettings(SavedSettings);
        SetAlbumBase(SavedBase);
    });
    // The program's view window: deferred actions run on its timer.
    fmView = View.get();
    const auto Gone = qScopeGuard([] { fmView = nullptr; });
    // A status panel's number acts for the main window: 0 to 29, 100 and 101 at once.
    QLabel Panel;
    Panel.setToolTip(QStringLiteral("12"));
    View->bsSkinurlTextPanelClick(&Panel);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].contains("/OvixFunc/OvixSign.asp?Url=12&")) << Opened[0].toStdString();
    EXPECT_EQ(GetTag(&Panel), 12);
    // Other numbers go through the deferred action 9 (modulo 60) and back to browsing.
    Panel.setToolTip(QStringLiteral("72"));
    View->bsSkinurlTextPanelClick(&Panel);
    EXPECT_TRUE(View->ViewHidden);
    EXPECT_TRUE(View->TimerActionPending(9));
    EXPECT_EQ(View->TimerViewImg->interval(), 100);
    EXPECT_EQ(GetTag(View.get()), 72);
    EXPECT_EQ(Opened.size(), 1);
    View->TimerViewImgTimer();
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_TRUE(Opened[1].contains("/OvixFunc/OvixSign.asp?Url=12&")) << Opened[1].toStdString();
    // Not in a web page's view.
    View->ViewMode = vmWebPage;
    View->bsSkinurlTextPanelClick(&Panel);
    EXPECT_FALSE(View->TimerActionPending(9));
}

} // namespace

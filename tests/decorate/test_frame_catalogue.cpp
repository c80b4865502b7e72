// The material catalogue: classes, items with cached thumbnails, masks, and
// the store page's commands.
#include "decorate/uFrameCatalogue.h"
#include "core/ui/uZyMsgBox.h"
#include "frame_fixtures.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "tests/common/LocalHttpServer.h"

#include "tests/common/TestFiles.h"
#include <QDirIterator>
#include <gtest/gtest.h>

// The running program carries the suite's version (3.9.0.0).
OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

using namespace frametest;

namespace {

class Catalogue : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SavedSettings = OnlineSettings();
        ResetStoreOnlineAnswer();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetOnlineSettings(SavedSettings);
        Login(0, QString());
        ResetStoreOnlineAnswer();
        FrameTest::TearDown();
    }
    // The store and the message service on Server.
    void UseStore(const QString &Community = QString())
    {
        TOnlineSettings Settings = SavedSettings;
        Settings.PluginAddress = Server.Url(QString()) + "/";
        Settings.MessageAddress = Server.Url(QString());
        Settings.CommunityAddress = Community;
        SetOnlineSettings(Settings);
    }
    static void Login(int UserID, const QString &Token)
    {
        UpdateUserInfo([&](TUserInfo &User) {
            User.UserID = UserID;
            User.Pass = Token;
        });
    }
    QString Frames() { return Root + "PhotoFrm/ImgFrm/"; }
    // A mask description in CalMask/<Class>.
    void Mask(const QString &Class, const QString &Name, const char *Extra = "")
    {
        const QString Folder = Root + "CalMask/" + Class;
        QDir().mkpath(Folder);
        QImage I(40, 20, QImage::Format_RGB32);
        I.fill(Black);
        ASSERT_TRUE(I.save(Folder + "/" + Name + ".png"));
        WriteText(Folder + "/" + Name + ".ini",
                  "[Mask]\r\nName=" + Name.toStdString() + "\r\nFile=" + Name.toStdString() + ".png\r\n" + Extra);
    }
    TOnlineSettings SavedSettings;
    TLocalHttpServer Server;
    QStringList Boxes;
};

} // namespace

TEST_F(Catalogue, ClassesSortByTheirPrefixAndShowTheRest)
{
    for (const char *Name : {"07风景", "02花边", "xy", "1a", "-1x"})
        QDir().mkpath(Frames() + QString::fromUtf8(Name));
    TCatalogueClasses C = ListFrameClasses(fkPhotoFrame, 1);
    EXPECT_EQ(C.Folders, QStringList({"02花边", "07风景"}));
    EXPECT_EQ(C.Captions, QStringList({"花边", "风景"}));
    EXPECT_EQ(C.Selected, 1);
    EXPECT_EQ(ListFrameClasses(fkPhotoFrame, 5).Selected, 0);
    EXPECT_EQ(ListFrameClasses(fkCard, 0).Selected, -1);
}

TEST_F(Catalogue, FramesListBigHeadPackagesAndSkipOtherTypes)
{
    const QString Src = Root + "src";
    const QString Folder = Frames() + "01a/";
    QDir().mkpath(Folder);
    const QString Ini = MakeMaterial(Src, "f", NinePatchImage(), NinePatchLines(""));
    ASSERT_TRUE(PackMaterial(Ini, pkBigHeadFrame, Folder + "big.ovpet"));
    ASSERT_TRUE(PackMaterial(Ini, pkTornEdge, Folder + "edge.ovpet"));
    ASSERT_TRUE(PackMaterial(Ini, pkPhotoFrame, Folder + "plain.ovpet"));
    MakeMaterial(Folder, "desc", NinePatchImage(), NinePatchLines(""));
    WriteText(Folder + "broken.ovpet", "not a package");

    const auto Items = ListFrameItems(fkPhotoFrame, "01a");
    QStringList Names;
    for (const TCatalogueItem &I : Items)
        Names << QFileInfo(I.FileName).fileName();
    EXPECT_EQ(Names, QStringList({"plain.ovpet", "big.ovpet", "desc.ini"}));
    EXPECT_EQ(FrameItemCountText(int(Items.size())), "3 个相框");
    // Thumbnails are cached beside the items.
    EXPECT_EQ(Items[0].Thumbnail.size(), QSize(12, 12)) << "never enlarged";
    EXPECT_TRUE(QFileInfo::exists(Folder + "big_vs.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Folder + "edge_vs.jpg"));

    // A stale thumbnail stays until it is deleted.
    QImage Stale(5, 5, QImage::Format_RGB32);
    Stale.fill(Red);
    ASSERT_TRUE(Stale.save(Folder + "plain_vs.jpg"));
    EXPECT_EQ(ListFrameItems(fkPhotoFrame, "01a")[0].Thumbnail.size(), QSize(5, 5));
    // Torn edges list only their own packages.
    const QString Edges = Root + "PhotoEdg/01a/";
    QDir().mkpath(Edges);
    ASSERT_TRUE(QFile::copy(Folder + "edge.ovpet", Edges + "edge.ovpet"));
    ASSERT_TRUE(QFile::copy(Folder + "plain.ovpet", Edges + "plain.ovpet"));
    const auto EdgeItems = ListFrameItems(fkTornEdge, "01a");
    ASSERT_EQ(EdgeItems.size(), 1u);
    EXPECT_EQ(EdgeItems[0].FileName, Edges + "edge.ovpet");
}

TEST_F(Catalogue, MasksAreListedOnceWithTheirBorderFlag)
{
    Mask("b", "plain");
    Mask("b", "bordered", "bMaskBorder=1\r\n");
    QDir().mkpath(Root + "CalMask/a");
    TCatalogueClasses Classes = ListMaskClasses(7);
    EXPECT_EQ(Classes.Captions, QStringList({"a", "b"}));
    EXPECT_EQ(Classes.Selected, 0);

    TMaskCatalogue Masks;
    for (int Pass = 0; Pass < 2; ++Pass)
        Masks.List("b", 1);
    EXPECT_EQ(Masks.Names, QStringList({"bordered", "plain"}));
    ASSERT_EQ(Masks.Entries.size(), 2);
    EXPECT_EQ(Masks.Entries[0], Root + "CalMask/b/bordered.ini,1");
    EXPECT_EQ(Masks.Entries[1], Root + "CalMask/b/plain.ini,0");
    EXPECT_EQ(Masks.Thumbnails[0].size(), QSize(32, 16));
    // Listing chose the remembered mask.
    EXPECT_EQ(Masks.Selected, 1);
    EXPECT_EQ(FrameProperty.MaskFile, Root + "CalMask/b/plain.ini");
    EXPECT_FALSE(FrameProperty.MaskBorder);
    EXPECT_TRUE(Masks.Choose(0));
    EXPECT_TRUE(FrameProperty.MaskBorder);
    EXPECT_FALSE(Masks.Choose(2));
}

TEST_F(Catalogue, StorePageOpensOnlineOrTheLocalPage)
{
    TFrameStorePage Page;
    QStringList Visited;
    Page.Navigate = [&](const QString &A) { Visited << A; };
    TOnlineSettings NoStore = SavedSettings;
    NoStore.PluginAddress.clear();
    SetOnlineSettings(NoStore);
    EXPECT_EQ(Page.Open(fkCard), Root + "dll/ErrVer.htm") << "no store host: offline";

    // The store's address carries the login's password token, percent-encoded.
    UseStore("http://community.example/");
    Login(12, "a&b");
    if (VersionSuffix().isEmpty())
        SetVersionSuffix("3");
    const QString Suffix = VersionSuffix();
    Server.Reply("/new/Online.htm", 200, "text/plain", "0");
    const QString Home = Server.Url("/PluginOnline/SoftList.asp?t=5&UserID=12&Pass=a%26b&") + Suffix;
    EXPECT_EQ(TFrameStorePage::StoreAddress(fkCalendar), Home);
    EXPECT_EQ(Page.Open(fkCalendar), Root + "dll/ErrVer.htm") << "the service says no";
    EXPECT_EQ(Server.LastRequest().Path.split('?').value(0), "/new/Online.htm");
    // A no is asked again; a yes is kept for the run.
    Server.Reply("/new/Online.htm", 200, "text/plain", "1");
    EXPECT_EQ(Page.Open(fkCalendar), Home);
    EXPECT_EQ(Page.HomeAddress, Home);
    const int Asked = Server.RequestCount();
    EXPECT_EQ(Asked, 2);
    Page.Open(fkCalendar);
    EXPECT_TRUE(MaterialStoreOnline());
    EXPECT_EQ(Server.RequestCount(), Asked);
    EXPECT_EQ(Visited.size(), 4);
    EXPECT_EQ(TFrameStorePage::StoreAddress(fkBigHeadFrame).section('?', 1).left(3), "t=2");
    EXPECT_EQ(TFrameStorePage::MoreMaterialAddress(), "http://community.example/OvixFunc/OvixSoftSign.asp?t=2");

    // Nobody logged in: user 0 and no token.
    Login(0, "kept");
    EXPECT_TRUE(TFrameStorePage::StoreAddress(fkCard).endsWith("t=4&UserID=0&Pass=&" + Suffix));
}

TEST_F(Catalogue, StorePageCommands)
{
    UseStore();
    Server.Reply("/PluginOnline/0/3/41.ovpet", 200, "application/octet-stream", "package");
    Server.Reply("/PluginOnline/0/3/42.ovpet", 404, "text/plain", "missing");
    TFrameStorePage Page;
    QString Status, Used, Went;
    Page.ShowStatus = [&](const QString &T) { Status = T; };
    Page.UseMaterial = [&](const QString &F) { Used = F; };
    Page.Navigate = [&](const QString &A) { Went = A; };
    Page.HomeAddress = Server.Url("/home");
    const QString Store = Server.Url("/PluginOnline/SoftList.asp?t=1");

    EXPECT_TRUE(Page.BeforeNavigate(Store, "ovixact:101:花边|12|:"));
    EXPECT_EQ(Status, "【花边】12 个相框，点缩略图使用");
    EXPECT_TRUE(Page.BeforeNavigate(Store, "ovixact:199"));
    EXPECT_EQ(Went, Page.HomeAddress);
    EXPECT_FALSE(Page.BeforeNavigate(Store, Server.Url("/next.asp")));
    EXPECT_FALSE(Page.BeforeNavigate(Store, "ovixact:201"));

    // Downloads: integer ids, known extensions and plain name parts only.
    const char *Refused[] = {"ovixact:100:1x|2|ovpet|2024|1|:", "ovixact:100:1|2|exe|2024|1|:",
                             "ovixact:100:1|2|ovpet|../x|1|:", "ovixact:100:1|2|ovpet|2024|a/b|:"};
    for (const char *Link : Refused)
        EXPECT_TRUE(Page.BeforeNavigate(Store, Link)) << Link;
    EXPECT_EQ(Server.RequestCount(), 0);
    // Commands from pages of another host are cancelled and ignored.
    EXPECT_TRUE(Page.BeforeNavigate("https://evil.example/x", "ovixact:100:1|2|ovpet|2024|1|:"));
    EXPECT_EQ(Server.RequestCount(), 0);

    // The store's item lands in the material cache and becomes the material,
    // with or without the extension's dot.
    for (const char *Link : {"ovixact:100:3|41|.ovpet|2024-01-02|3.5|:", "ovixact:100:3|41|ovpet|2024-01-02|3.5|:"}) {
        Used.clear();
        EXPECT_TRUE(Page.BeforeNavigate(Store, Link)) << Link;
        EXPECT_EQ(Server.LastRequest().Path.split('?').value(0), "/PluginOnline/0/3/41.ovpet");
        EXPECT_EQ(Used, Root + "PluginOnline/0/3/41.ovpet");
        EXPECT_EQ(Page.MaterialFile, Used);
        QFile Got(Used);
        ASSERT_TRUE(Got.open(QIODevice::ReadOnly));
        EXPECT_EQ(Got.readAll(), "package");
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    // A failed download reports and changes nothing.
    Used.clear();
    EXPECT_TRUE(Page.BeforeNavigate(Store, "ovixact:100:3|42|ovpet|2024-01-02|3.5|:"));
    EXPECT_TRUE(Used.isEmpty());
    EXPECT_EQ(Boxes, QStringList{"插件下载失败，请以后重试！"});
}

// The material shipped in the program folder: both frames list, read their
// names and frame a picture; the stickers and the offline store page exist.
TEST_F(Catalogue, ShippedMaterialListsAndFrames)
{
    const QString Shipped = QStringLiteral(OVIX_TESTDATA_DIR "/../../decorate/data/");
    ASSERT_TRUE(testfiles::CopyTree(Shipped + "PhotoFrm", Root + "PhotoFrm"));
    const TCatalogueClasses C = ListFrameClasses(fkPhotoFrame, 0);
    ASSERT_EQ(C.Captions, QStringList({"简洁"}));
    const auto Items = ListFrameItems(fkPhotoFrame, C.Folders[0]);
    ASSERT_EQ(Items.size(), 2u);
    const char *const Names[] = {"蓝线相框", "木纹相框"};
    for (size_t i = 0; i < Items.size(); ++i) {
        SCOPED_TRACE(Items[i].FileName.toStdString());
        TPluginEncrypt Reader(Items[i].FileName, 1);
        Reader.Kind = pkPhotoFrame;
        ASSERT_TRUE(Reader.ReadHeader());
        EXPECT_EQ(AnsiToWide(Reader.Name), QString::fromUtf8(Names[i]));
        TBitmap B;
        MakePhoto(B, 160, 120);
        ASSERT_TRUE(ComposePhotoFrame(B, B, Items[i].FileName));
        EXPECT_GT(B.Width(), 160);
        EXPECT_GT(B.Height(), 120);
        EXPECT_TRUE(NearColour(PixelAt(B, B.Width() / 2, B.Height() / 2), Photo));
        for (const QPoint P : {QPoint(1, 1), QPoint(B.Width() / 2, 2), QPoint(2, B.Height() / 2)}) {
            const QRgb Edge = PixelAt(B, P.x(), P.y());
            EXPECT_NE(Edge, 0xFF00FFu) << "key colour left in the border";
            EXPECT_FALSE(NearColour(Edge, Photo, 8)) << "no border drawn";
        }
    }
    const QStringList Stickers = QDir(Shipped + QString::fromUtf8("doodle/可爱")).entryList(QDir::Files);
    EXPECT_GE(Stickers.size(), 3);
    for (const QString &S : Stickers)
        EXPECT_TRUE(QImage(Shipped + QString::fromUtf8("doodle/可爱/") + S).hasAlphaChannel()) << S.toStdString();
    EXPECT_TRUE(QFileInfo(Shipped + "dll/ErrVer.htm").isFile());
}

// The material catalogue: classes, items with cached thumbnails, masks, and
// the store page's commands.
#include "decorate/uFrameCatalogue.h"
#include "frame_fixtures.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace frametest;

namespace {

class Catalogue : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SavedOnline = FrameOnlineCalls;
        ResetStoreOnlineAnswer();
    }
    void TearDown() override
    {
        FrameOnlineCalls = SavedOnline;
        ResetStoreOnlineAnswer();
        FrameTest::TearDown();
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
    TFrameOnlineCalls SavedOnline;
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
    EXPECT_EQ(Page.Open(fkCard), Root + "dll/ErrVer.htm") << "no store host: offline";

    FrameOnlineCalls.PluginHost = [] { return AnsiString("https://store.example"); };
    FrameOnlineCalls.LoginUserID = [] { return 12; };
    FrameOnlineCalls.LoginPassword = [] { return AnsiString("a&b"); };
    FrameOnlineCalls.CommonQuery = [] { return AnsiString("v=3"); };
    int Asked = 0;
    FrameOnlineCalls.IsServiceOnline = [&] { return ++Asked > 0; };
    const QString Home = "https://store.example/PluginOnline/SoftList.asp?t=5&UserID=12&Pass=a%26b&v=3";
    EXPECT_EQ(Page.Open(fkCalendar), Home);
    Page.Open(fkCalendar);
    EXPECT_EQ(Asked, 1) << "a yes is kept for the run";
    EXPECT_EQ(TFrameStorePage::StoreAddress(fkBigHeadFrame).section('?', 1).left(3), "t=2");
}

TEST_F(Catalogue, StorePageCommands)
{
    FrameOnlineCalls.PluginHost = [] { return AnsiString("https://store.example"); };
    QStringList Downloads;
    FrameOnlineCalls.DownloadOnlineMaterial = [&](int C, int I, const AnsiString &Ext, const AnsiString &, const AnsiString &,
                                                  const QString &Caption, QString &File) {
        Downloads << QStringLiteral("%1/%2.%3 %4").arg(C).arg(I).arg(QString::fromStdString(Ext), Caption);
        File = Root + "got.ovpet";
        WriteText(File, "x");
        return true;
    };
    TFrameStorePage Page;
    QString Status, Used, Went;
    Page.ShowStatus = [&](const QString &T) { Status = T; };
    Page.UseMaterial = [&](const QString &F) { Used = F; };
    Page.Navigate = [&](const QString &A) { Went = A; };
    Page.HomeAddress = "https://store.example/home";
    const QString Store = "https://store.example/PluginOnline/SoftList.asp?t=1";

    EXPECT_TRUE(Page.BeforeNavigate(Store, "ovixact:101:花边|12|:"));
    EXPECT_EQ(Status, "【花边】12 个相框，点缩略图使用");
    EXPECT_TRUE(Page.BeforeNavigate(Store, "ovixact:199"));
    EXPECT_EQ(Went, Page.HomeAddress);
    EXPECT_FALSE(Page.BeforeNavigate(Store, "https://store.example/next.asp"));
    EXPECT_FALSE(Page.BeforeNavigate(Store, "ovixact:201"));

    // Downloads: integer ids, known extensions and plain name parts only.
    const char *Refused[] = {"ovixact:100:1x|2|ovpet|2024|1|:", "ovixact:100:1|2|exe|2024|1|:",
                             "ovixact:100:1|2|ovpet|../x|1|:", "ovixact:100:1|2|ovpet|2024|a/b|:"};
    for (const char *Link : Refused)
        EXPECT_TRUE(Page.BeforeNavigate(Store, Link)) << Link;
    EXPECT_TRUE(Downloads.isEmpty());
    // Commands from pages of another host are cancelled and ignored.
    EXPECT_TRUE(Page.BeforeNavigate("https://evil.example/x", "ovixact:100:1|2|ovpet|2024|1|:"));
    EXPECT_TRUE(Downloads.isEmpty());

    EXPECT_TRUE(Page.BeforeNavigate(Store, "ovixact:100:3|41|.ovpet|2024-01-02|6.1|:"));
    EXPECT_EQ(Downloads, QStringList({"3/41.ovpet 相框"}));
    EXPECT_EQ(Used, Root + "got.ovpet");
}

// The material shipped in the program folder: both frames list, read their
// names and frame a picture; the stickers and the offline store page exist.
TEST_F(Catalogue, ShippedMaterialListsAndFrames)
{
    const QString Shipped = QStringLiteral(OVIX_TESTDATA_DIR "/../../decorate/data/");
    QDirIterator It(Shipped + "PhotoFrm", QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString File = It.next();
        const QString Copy = Root + QDir(Shipped).relativeFilePath(File);
        QDir().mkpath(QFileInfo(Copy).path());
        ASSERT_TRUE(QFile::copy(File, Copy)) << File.toStdString();
    }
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

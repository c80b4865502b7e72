// Thumbnail cache: the cache file layout, hostile cache files, the central
// index and its file names, validity of cached items and the decoded pictures.
#include "controls/thumblist/ThumbsCache.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser_support.h"
#include "platform/files/ShellItems.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &Path)
{
    QFile F(Path);
    F.open(QIODevice::ReadOnly);
    return F.readAll();
}

QByteArray SmallJpeg(QColor Colour = Qt::green, int W = 40, int H = 30)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Colour);
    return EncodeThumbnailJpeg(I);
}

class ThumbCache : public ::testing::Test {
protected:
    QString P(const QString &Name) const { return Dir.filePath(Name); }
    // An item for an existing file with its current size and date.
    int AddFor(TThumbsCache &C, const QString &Name, const QByteArray &Jpeg = SmallJpeg())
    {
        if (!QFileInfo::exists(P(Name)))
            WriteFile(P(Name), "data");
        const TNamespace NS = TNamespace::FromPath(P(Name));
        return C.AddStream(NS.FullPath, Jpeg, true, 400, 300, DateTimeFromQ(NS.LastWrite()), int32_t(NS.Size),
                           "t1", "t2");
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(ThumbCache, FileRoundTripKeepsEveryFieldTheHeaderAndTheComments)
{
    TThumbsCache C;
    C.Folder = Dir.path();
    C.HeaderWidth = 120;
    C.HeaderHeight = 90;
    AddFor(C, "b.jpg");
    AddFor(C, "A.jpg", SmallJpeg(Qt::red));
    C.Comments << "first" << "中文";
    ASSERT_TRUE(C.SaveToFile(P("x.cache")));

    // Header as laid out: folder, count, version, header size.
    const QByteArray B = ReadAll(P("x.cache"));
    const int32_t NameLen = qFromLittleEndian<int32_t>(B.constData());
    ASSERT_EQ(NameLen, Dir.path().size());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(B.constData() + 4), NameLen), Dir.path());
    const char *H = B.constData() + 4 + 2 * NameLen;
    EXPECT_EQ(qFromLittleEndian<int32_t>(H), 2);
    EXPECT_EQ(qFromLittleEndian<int32_t>(H + 4), 12);
    EXPECT_EQ(qFromLittleEndian<int32_t>(H + 8), 120);
    EXPECT_EQ(qFromLittleEndian<int32_t>(H + 12), 90);
    // The trailer: FF FE and CR LF after each line.
    EXPECT_TRUE(B.endsWith(QByteArray("f\0i\0r\0s\0t\0\r\0\n\0", 14) + QByteArray("\x2D\x4E\x87\x65\r\0\n\0", 8)));

    TThumbsCache R;
    ASSERT_TRUE(R.LoadFromFile(P("x.cache")));
    EXPECT_TRUE(R.Loaded);
    EXPECT_EQ(R.Folder, Dir.path());
    EXPECT_EQ(R.HeaderWidth, 120);
    ASSERT_EQ(R.Count(), 2);
    // Written sorted by name, ignoring case.
    EXPECT_EQ(QFileInfo(R.Read(0)->FileName).fileName(), "A.jpg");
    const TThumbsCacheItem &Src = *C.Read(C.IndexOf(P("b.jpg")));
    const TThumbsCacheItem &Got = *R.Read(R.IndexOf(P("B.JPG")));
    EXPECT_EQ(Got.Version, "1.4");
    EXPECT_EQ(Got.FileSize, Src.FileSize);
    EXPECT_EQ(Got.FileDate, Src.FileDate);
    EXPECT_EQ(Got.PictureWidth, 400);
    EXPECT_EQ(Got.PictureHeight, 300);
    EXPECT_EQ(Got.Text1, "t1");
    EXPECT_EQ(Got.Text2, "t2");
    EXPECT_TRUE(Got.OwnFlag);
    EXPECT_EQ(Got.Thumbnail, Src.Thumbnail);
    EXPECT_EQ(R.Comments, QStringList({"first", "中文"}));
}

TEST_F(ThumbCache, OtherVersionsDeletedFilesAndCorruptFiles)
{
    TThumbsCache C;
    AddFor(C, "a.jpg");
    AddFor(C, "gone.jpg");
    ASSERT_TRUE(C.SaveToFile(P("ok.cache")));
    const QByteArray Good = ReadAll(P("ok.cache"));
    QFile::remove(P("gone.jpg"));

    TThumbsCache R;
    ASSERT_TRUE(R.LoadFromFile(P("ok.cache")));
    EXPECT_EQ(R.Count(), 1); // the deleted file's record is dropped

    const int VersionAt = 4 + 2 * int(C.Folder.size()) + 4;
    for (int32_t Version : {11, 13}) {
        QByteArray B = Good;
        qToLittleEndian(Version, B.data() + VersionAt);
        WriteFile(P("v.cache"), B);
        EXPECT_FALSE(R.LoadFromFile(P("v.cache")));
        EXPECT_FALSE(R.Loaded);
        EXPECT_EQ(R.Count(), 0);
    }

    // Every cut of the file loads without harm: a cut header is an empty
    // cache, a cut record ends the reading with the records before it.
    for (int Cut = 0; Cut < Good.size(); Cut += 7) {
        WriteFile(P("cut.cache"), Good.left(Cut));
        R.LoadFromFile(P("cut.cache"));
        EXPECT_LE(R.Count(), 1);
    }
    // Lengths that promise more than the file holds.
    struct Case {
        const char *Name;
        int Offset; // into the file; negative: from the end of the header
        int32_t Value;
        bool Loads;
        int Items;
    };
    const int Header = VersionAt + 12;
    const Case Cases[] = {
        {"huge folder name", 0, 0x7FFFFFFF, false, 0},
        {"negative folder name", 0, -5, false, 0},
        {"huge count", VersionAt - 4, 0x7FFFFFFF, true, 1},
        {"negative count", VersionAt - 4, -1, false, 0},
        {"huge version name", Header, 0x40000000, true, 0},
        {"negative name length", Header, -1, true, 0},
    };
    for (const Case &K : Cases) {
        QByteArray B = Good;
        qToLittleEndian(K.Value, B.data() + K.Offset);
        WriteFile(P("bad.cache"), B);
        EXPECT_EQ(R.LoadFromFile(P("bad.cache")), K.Loads) << K.Name;
        EXPECT_EQ(R.Count(), K.Items) << K.Name;
    }

    // A record that could not be read is counted, and the next save writes
    // the count of the records it holds.
    QByteArray B = Good;
    qToLittleEndian(int32_t(0x40000000), B.data() + Header);
    WriteFile(P("bad.cache"), B);
    R.LoadFromFile(P("bad.cache"));
    EXPECT_EQ(R.FailedItems, 1);
    AddFor(R, "a.jpg");
    ASSERT_TRUE(R.SaveToFile(P("again.cache")));
    TThumbsCache Again;
    ASSERT_TRUE(Again.LoadFromFile(P("again.cache")));
    EXPECT_EQ(Again.Count(), 1);
    EXPECT_EQ(Again.FailedItems, 0);
}

TEST_F(ThumbCache, MergeKeepsWhatTheListAlreadyHas)
{
    TThumbsCache C;
    AddFor(C, "a.jpg", SmallJpeg(Qt::red));
    AddFor(C, "b.jpg", SmallJpeg(Qt::red));
    ASSERT_TRUE(C.SaveToFile(P("m.cache")));
    TThumbsCache Live;
    const int Mine = AddFor(Live, "a.jpg", SmallJpeg(Qt::blue));
    ASSERT_TRUE(Live.MergeFromFile(P("m.cache"), {P("A.JPG").toLower()}));
    EXPECT_TRUE(Live.Loaded);
    EXPECT_EQ(Live.Count(), 2);
    EXPECT_EQ(Live.Read(Mine)->Thumbnail, SmallJpeg(Qt::blue));
}

TEST_F(ThumbCache, CentralFileNamesAndTheIndex)
{
    TCacheList L;
    L.CentralFolder = "/c/";
    struct Case {
        const char *Folder;
        const char *Name;
    } const Cases[] = {
        {"/x/Photos", "Photos.cache"}, {"/y/Photos/", "Photos.0.cache"}, {"/z/photos", "photos.1.cache"},
        {"/x/a=b", "0.cache"},         {"/x/ab=cd", "a.cache"},          {"E:\\", "E.cache"},
        {"/", "0.0.cache"},
    };
    for (const Case &K : Cases)
        EXPECT_EQ(L.GetOrCreateCacheFile(K.Folder), QString("/c/") + K.Name) << K.Folder;
    EXPECT_EQ(L.GetCacheFile("/Y/PHOTOS"), "/c/Photos.0.cache");
    EXPECT_EQ(L.GetCacheFile("/nowhere"), "");
    EXPECT_TRUE(std::is_sorted(L.Lines.begin(), L.Lines.end(), [](const QString &A, const QString &B) {
        return QString::compare(A, B, Qt::CaseInsensitive) < 0;
    }));
    EXPECT_TRUE(L.Lines.contains("/x/Photos/=Photos.cache"));
    // Index lines written elsewhere: both separators, and names that would
    // leave the central folder are none.
    L.Lines = QStringList({"D:\\Photos\\2008\\=2008.cache", "/p/=..", "/q/="});
    EXPECT_EQ(L.GetCacheFile("D:\\Photos\\2008"), "/c/2008.cache");
    EXPECT_EQ(L.GetCacheFile("/p"), "");
    EXPECT_EQ(L.GetCacheFile("/q"), "");

    // Text lists: both byte orders, ANSI, and every kind of line end.
    EXPECT_EQ(DecodeTextList(QByteArray("\xFE\xFF\0a\0\r\0b", 8)), QStringList({"a", "b"}));
    EXPECT_EQ(DecodeTextList(QByteArray("a\nb\r\nc\rd")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(DecodeTextList(EncodeTextList({"x", "", "y"})), QStringList({"x", "", "y"}));
    EXPECT_EQ(DecodeTextList(QByteArray("\xFF\xFE" "a\0\x28\x20" "b\0\x29\x20", 10)), QStringList({"a", "b"}));
}

TEST_F(ThumbCache, CentralSaveAndLoadThroughTheOptions)
{
    QDir(Dir.path()).mkpath("pics");
    QDir(Dir.path()).mkpath("old");
    const QString Central = P("central");
    TThumbsCacheOptions O;
    O.SetCentralFolder(Central);
    EXPECT_EQ(O.GetCentralFolder(), Central + "/");
    O.SetFolder(P("pics"));
    EXPECT_FALSE(O.Save()); // nothing to save: no index either
    EXPECT_FALSE(QFileInfo::exists(Central + "/CacheList.txt"));

    AddFor(O.Cache, "pics/a.jpg");
    ASSERT_TRUE(O.Save());
    EXPECT_TRUE(QFileInfo(Central + "/pics.cache").isFile());
    // A second folder, which then disappears: its line and file go at the next save.
    O.SetFolder(P("old"));
    O.Cache.Reset();
    AddFor(O.Cache, "old/b.jpg");
    ASSERT_TRUE(O.Save());
    EXPECT_TRUE(QFileInfo(Central + "/old.cache").isFile());
    ASSERT_TRUE(QDir(P("old")).removeRecursively());
    O.SetFolder(P("pics"));
    O.Cache.Reset();
    AddFor(O.Cache, "pics/a.jpg");
    ASSERT_TRUE(O.Save());
    EXPECT_FALSE(QFileInfo::exists(Central + "/old.cache"));
    EXPECT_EQ(DecodeTextList(ReadAll(Central + "/CacheList.txt")), QStringList({P("pics") + "/=pics.cache"}));

    TThumbsCacheOptions Fresh;
    Fresh.SetCentralFolder(Central);
    Fresh.SetFolder(P("pics"));
    ASSERT_TRUE(Fresh.Load(true));
    EXPECT_EQ(Fresh.Cache.Count(), 1);
    EXPECT_EQ(Fresh.Cache.Folder, P("pics"));

    // Per-folder storage keeps the file in the folder itself.
    TThumbsCacheOptions Own;
    Own.StorageType = tcsPerFolder;
    Own.SetFolder(P("pics"));
    AddFor(Own.Cache, "pics/a.jpg");
    ASSERT_TRUE(Own.Save());
    EXPECT_TRUE(QFileInfo(P("pics/Thumbnails.Cache")).isFile());
}

TEST_F(ThumbCache, ValidityBySizeDateAndFolderSignature)
{
    TThumbsCache C;
    TThumbsCacheOptions O;
    AddFor(C, "a.jpg");
    TNamespace NS = TNamespace::FromPath(P("a.jpg"));
    TThumbsCacheItem &Item = *C.Read(0);
    EXPECT_FALSE(O.IsStale(Item, NS));
    TNamespace Later = NS;
    Later.LastWriteMs += 1000;
    EXPECT_TRUE(O.IsStale(Item, Later));
    TNamespace Bigger = NS;
    Bigger.Size += 1;
    EXPECT_TRUE(O.IsStale(Item, Bigger));
    // 2 GB and more: both sides keep the low 32 bits, so the item validates.
    for (qint64 Size : {qint64(0x80000000), qint64(0x100000000) + 5, qint64(5) << 32}) {
        TNamespace Huge = NS;
        Huge.Size = Size;
        TThumbsCacheItem HugeItem = Item;
        HugeItem.FileSize = int32_t(uint64_t(Size) & 0xFFFFFFFF);
        EXPECT_FALSE(O.IsStale(HugeItem, Huge)) << Size;
    }

    // A folder compares its signature: files, pictures and their dates and sizes.
    QDir(Dir.path()).mkdir("f");
    WriteFile(P("f/one.jpg"), "12345");
    WriteFile(P("f/notes.txt"), "1");
    const TNamespace Folder = TNamespace::FromPath(P("f"));
    const TFolderSignature S = FolderSignature(P("f"), 0);
    EXPECT_EQ(S.Files, 2);
    EXPECT_EQ(S.Pictures, 1);
    EXPECT_EQ(S.SizeSum, 5u);
    auto FolderItem = MakeCacheItem(Folder, SmallJpeg(), S.Files, S.Signature(), true);
    EXPECT_EQ(FolderItem->FileSize, 5); // the size sum stands in for the size
    EXPECT_FALSE(O.IsStale(*FolderItem, Folder));
    WriteFile(P("f/two.png"), "123");
    const TNamespace Changed = TNamespace::FromPath(P("f"));
    EXPECT_TRUE(O.IsStale(*FolderItem, Changed));
    EXPECT_EQ(FolderItem->FileSize, 8); // takes the new size sum
}

TEST_F(ThumbCache, DecodedPicturesAreDisplaySizedAndTheFirstByNameGoes)
{
    const QSize Saved = ThumbDisplaySize();
    SetThumbDisplaySize(QSize(80, 60));
    TThumbsCache C;
    QImage Big(160, 120, QImage::Format_RGB32);
    Big.fill(Qt::blue);
    for (int i = 0; i < 51; ++i)
        C.AddStream(QString("/f/%1.jpg").arg(i, 2, 10, QChar('0')), EncodeThumbnailJpeg(Big), true, 1, 1, 0, 0);
    QImage Out;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(C.ReadThumbnail(i, Out));
    EXPECT_EQ(Out.size(), QSize(80, 60)); // shrunk to the display size
    EXPECT_EQ(C.DecodedCount(), 50);
    ASSERT_TRUE(C.ReadThumbnail(50, Out)); // the 51st decoded
    EXPECT_EQ(C.DecodedCount(), 50);
    EXPECT_FALSE(C.IsDecoded("/f/00.jpg")); // first in sort order
    EXPECT_TRUE(C.IsDecoded("/F/50.JPG"));
    EXPECT_FALSE(C.ReadThumbnail(51, Out));
    C.AddStream("/f/empty.jpg", QByteArray(), true, 1, 1, 0, 0);
    EXPECT_FALSE(C.ReadThumbnail(C.IndexOf("/F/EMPTY.JPG"), Out));
    SetThumbDisplaySize(Saved);
}

// Stored thumbnails keep the 160 x 120 box; a larger cell (the slider) shows them
// grown as far as the picture allows, a smaller one shrunk.
TEST_F(ThumbCache, DecodedPicturesFollowTheDisplaySize)
{
    const QSize Saved = ThumbDisplaySize();
    const struct {
        QSize Display;
        QSize ThumbSize, Picture, Want;
    } Cases[] = {
        {{240, 180}, {160, 120}, {4000, 3000}, {240, 180}},
        {{240, 180}, {160, 107}, {4500, 3000}, {239, 160}},
        {{240, 180}, {160, 120}, {200, 150}, {200, 150}},  // never beyond the picture
        {{240, 180}, {100, 80}, {100, 80}, {100, 80}},     // a small picture stays
        {{120, 90}, {160, 120}, {4000, 3000}, {120, 90}},
    };
    for (const auto &C : Cases) {
        SetThumbDisplaySize(C.Display);
        TThumbsCache Cache;
        QImage T(C.ThumbSize, QImage::Format_RGB32);
        T.fill(Qt::blue);
        Cache.AddStream("/f/a.jpg", EncodeThumbnailJpeg(T), true, C.Picture.width(), C.Picture.height(), 0, 0);
        QImage Out;
        ASSERT_TRUE(Cache.ReadThumbnail(0, Out));
        EXPECT_EQ(Out.size(), C.Want) << C.Display.width() << " " << C.Picture.width();
    }
    SetThumbDisplaySize(Saved);
}

TEST_F(ThumbCache, AListSavesOnLeavingAndReadsOnComingBack)
{
    QDir(Dir.path()).mkpath("pics");
    QDir(Dir.path()).mkpath("other");
    QImage Red(64, 48, QImage::Format_RGB32);
    Red.fill(Qt::red);
    ASSERT_TRUE(Red.save(P("pics/r.png")));
    auto Setup = [&](TVirtualExplorerListviewEx &L) {
        L.resize(600, 400);
        L.SetViewStyle(vsxThumbs);
        TThumbsCacheOptions &C = L.ThumbsOptions().CacheOptions();
        C.AutoLoad = C.AutoSave = true;
        C.SetCentralFolder(P("central"));
    };
    {
        TVirtualExplorerListviewEx List;
        Setup(List);
        ASSERT_TRUE(List.BrowseTo(P("pics")));
        List.RequestImages(0, List.RootChildCount() - 1);
        ASSERT_TRUE(WaitFor([&] { return List.GetChildByIndex(0)->Thumb.State == 2; }));
        ASSERT_TRUE(List.BrowseTo(P("other"))); // leaving saves
    }
    EXPECT_TRUE(QFileInfo(P("central/pics.cache")).isFile());
    TVirtualExplorerListviewEx List;
    Setup(List);
    ASSERT_TRUE(List.BrowseTo(P("pics")));
    EXPECT_TRUE(List.ThumbsOptions().CacheOptions().Cache.Loaded);
    List.RequestImages(0, List.RootChildCount() - 1);
    EXPECT_EQ(List.GetChildByIndex(0)->Thumb.State, 2); // from the cache file, at once
    EXPECT_EQ(List.ThumbThreadIfAny(), nullptr);
    TThumbsCacheItem Item;
    ASSERT_TRUE(List.ThumbsOptions().CacheOptions().GetCachedItem(List.GetChildByIndex(0), Item));
    EXPECT_EQ(Item.PictureWidth, 64);
    EXPECT_EQ(Item.PictureHeight, 48);
    // A picture changed by the program is made again in place.
    List.ThumbsOptions().CacheOptions().RefreshThumbnail(P("pics/r.png"));
    EXPECT_TRUE(List.GetChildByIndex(0)->Thumb.Refresh);
    EXPECT_EQ(List.GetChildByIndex(0)->Thumb.State, 0);
}

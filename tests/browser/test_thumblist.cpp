// The thumbnail file list: node states, layout, options, selection between the
// two views and a folder that changes while it is shown.
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser_support.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMap>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

namespace browser_test_thumblist {

namespace {

// Worker that makes a plain 40 x 30 picture for every name without "bad".
class TTestThumbThread : public TThumbThread {
public:
    using TThumbThread::TThumbThread;
    ~TTestThumbThread() override
    {
        Terminate();
        WaitFor();
    }
    bool ExtractThumbnail(const QString &FileName, QImage &Bitmap, int &W, int &H, bool &Own) override
    {
        ++Calls;
        if (FileName.contains("bad"))
            return false;
        Bitmap = QImage(40, 30, QImage::Format_RGB32);
        Bitmap.fill(Qt::red);
        W = 400;
        H = 300;
        Own = true;
        return true;
    }
    static inline std::atomic<int> Calls{0};
};

// Worker that holds its first request until released and records the order
// in which it works on the requests.
class TGatedThumbThread : public TThumbThread {
public:
    using TThumbThread::TThumbThread;
    ~TGatedThumbThread() override
    {
        Open();
        Terminate();
        WaitFor();
    }
    bool ExtractThumbnail(const QString &FileName, QImage &, int &, int &, bool &) override
    {
        Waiting = true;
        std::unique_lock<std::mutex> Lock(Mutex);
        Gate.wait(Lock, [this] { return IsOpen; });
        Order << QFileInfo(FileName).fileName();
        return false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        IsOpen = true;
        Gate.notify_all();
    }
    std::mutex Mutex;
    std::condition_variable Gate;
    bool IsOpen = false;
    std::atomic<bool> Waiting{false};
    QStringList Order;
};

class ThumbList : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *N : {"a.jpg", "B.JPG", "bad.png", "notes.txt", "link.lnk"})
            WriteFile(Dir.filePath(N));
        QDir(Dir.path()).mkdir("sub");
        List.resize(800, 600);
        List.SetViewStyle(vsxThumbs);
        List.ThumbsOptions().CacheOptions().CacheProcessing = tcpAscending;
        List.SetOnThumbThreadClass([](TCustomVirtualExplorerListviewEx *, TThumbThreadClass &Class) {
            Class = [](TCustomVirtualExplorerListviewEx *L) { return new TTestThumbThread(L); };
        });
        ASSERT_TRUE(List.BrowseTo(Dir.path()));
        QObject::connect(&List, &TCustomVirtualExplorerListviewEx::ThumbnailDone,
                         [this](const QString &File, bool Made) { Answers[QFileInfo(File).fileName()] = Made; });
    }
    TExplorerNode *Node(const QString &Name)
    {
        for (int i = 0; i < List.RootChildCount(); ++i)
            if (List.GetChildByIndex(i)->NS.NameInFolder == Name)
                return List.GetChildByIndex(i);
        return nullptr;
    }
    int Row(const QString &Name) { return List.IndexOfNode(Node(Name)); }
    bool Settled()
    {
        for (int i = 0; i < List.RootChildCount(); ++i)
            if (List.GetChildByIndex(i)->Thumb.State == 1 && List.ThumbThreadIfAny() &&
                List.ThumbThreadIfAny()->PendingCount() > 0)
                return false;
        return true;
    }
    QTemporaryDir Dir;
    TVirtualExplorerListviewEx List;
    QMap<QString, bool> Answers; // the worker's answers by file name: made or failed
};

} // namespace

TEST_F(ThumbList, NodeStatesMoveFromRequestedToMadeOrKeepTheirIcon)
{
    for (int i = 0; i < List.RootChildCount(); ++i)
        EXPECT_EQ(List.GetChildByIndex(i)->Thumb.State, 0);
    List.RequestImages(0, List.RootChildCount() - 1);
    // Requested at once; no picture, links and unknown types are settled as icons.
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 1);
    EXPECT_EQ(Node("B.JPG")->Thumb.State, 1);
    EXPECT_EQ(Node("sub")->Thumb.State, 1);
    EXPECT_EQ(Node("notes.txt")->Thumb.State, 3);
    EXPECT_EQ(Node("link.lnk")->Thumb.State, 3);

    // Every request is answered, the failed one too.
    ASSERT_TRUE(WaitFor([&] { return Answers.size() == 4; })) << Answers.size();
    EXPECT_EQ(Answers, (QMap<QString, bool>{{"a.jpg", true}, {"B.JPG", true}, {"bad.png", false}, {"sub", true}}));
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 2);
    EXPECT_EQ(Node("B.JPG")->Thumb.State, 2);
    const TThumbsCache &Cache = List.ThumbsOptions().CacheOptions().Cache;
    const TThumbsCacheItem *Item = Cache.Read(Node("a.jpg")->Thumb.CachePos);
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->FileName, Dir.filePath("a.jpg"));
    EXPECT_EQ(Item->PictureWidth, 400);
    EXPECT_TRUE(Item->OwnFlag);
    EXPECT_EQ(QImage::fromData(Item->Thumbnail, "JPG").size(), QSize(40, 30));

    // A failed thumbnail stays requested and is not asked for again.
    EXPECT_EQ(Node("bad.png")->Thumb.State, 1);
    const int Calls = TTestThumbThread::Calls;
    List.RequestImages(0, List.RootChildCount() - 1);
    WaitFor([&] { return false; }, 50);
    EXPECT_EQ(TTestThumbThread::Calls, Calls);

    // Reloading starts everything again.
    List.ReloadThumbnails();
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 0);
    EXPECT_EQ(Node("bad.png")->Thumb.State, 0);
    EXPECT_EQ(Node("notes.txt")->Thumb.State, 3);
    EXPECT_EQ(Cache.Count(), 0);
}

TEST_F(ThumbList, AscendingRequestsAreWorkedOnInListOrderDescendingNewestFirst)
{
    for (int i = 0; i < 4; ++i)
        WriteFile(Dir.filePath(QString("p%1.jpg").arg(i)));
    for (TThumbsCacheProcessing Order : {tcpAscending, tcpDescending}) {
        TGatedThumbThread *Worker = nullptr;
        List.SetOnThumbThreadClass([&](TCustomVirtualExplorerListviewEx *, TThumbThreadClass &Class) {
            Class = [&](TCustomVirtualExplorerListviewEx *L) { return Worker = new TGatedThumbThread(L, 1); };
        });
        List.ThumbsOptions().CacheOptions().CacheProcessing = Order;
        List.RefreshFolder();
        List.ReloadThumbnails();
        const int First = Row("p0.jpg");
        List.RequestImages(First, First); // taken at once, held at the gate
        ASSERT_NE(Worker, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Worker->Waiting.load(); }));
        List.RequestImages(First + 1, First + 3);
        Worker->Open();
        ASSERT_TRUE(WaitFor([&] { return Worker->PendingCount() == 0; }));
        std::lock_guard<std::mutex> Lock(Worker->Mutex);
        EXPECT_EQ(Worker->Order, Order == tcpAscending ? QStringList({"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"})
                                                       : QStringList({"p0.jpg", "p3.jpg", "p2.jpg", "p1.jpg"}));
    }
}

TEST_F(ThumbList, TheOwnWorkerKeepsIconsForUnreadableFilesAndDrawsFolders)
{
    List.SetOnThumbThreadClass(nullptr);
    List.RequestImages(0, List.RootChildCount() - 1);
    ASSERT_TRUE(WaitFor([&] { return Answers.size() == 4; })) << Answers.size();
    EXPECT_EQ(Answers, (QMap<QString, bool>{{"a.jpg", false}, {"B.JPG", false}, {"bad.png", false}, {"sub", true}}));
    EXPECT_EQ(Node("sub")->Thumb.State, 2);
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 1);
    EXPECT_EQ(List.ThumbsOptions().CacheOptions().Cache.Count(), 1);
}

TEST_F(ThumbList, CachedThumbnailsAreUsedAndStaleOnesRemadeInPlace)
{
    TThumbsCache &Cache = List.ThumbsOptions().CacheOptions().Cache;
    Cache.Loaded = true;
    for (const char *N : {"a.jpg", "B.JPG"}) {
        auto Item = std::make_unique<TThumbsCacheItem>();
        const TNamespace NS = TNamespace::FromPath(Dir.filePath(N));
        Item->FileName = NS.FullPath.toUpper(); // lookups ignore case
        Item->FileSize = int32_t(NS.Size);
        Item->FileDate = DateTimeFromQ(NS.LastWrite());
        if (QString(N) == "B.JPG")
            Item->FileSize += 1; // stale
        Cache.Add(std::move(Item));
    }
    TTestThumbThread::Calls = 0;
    List.RequestImages(Row("a.jpg"), Row("a.jpg"));
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 2);
    EXPECT_EQ(Node("a.jpg")->Thumb.CachePos, 0);
    EXPECT_EQ(List.ThumbThreadIfAny(), nullptr);

    List.RequestImages(Row("B.JPG"), Row("B.JPG"));
    EXPECT_TRUE(Node("B.JPG")->Thumb.Refresh);
    EXPECT_EQ(Node("B.JPG")->Thumb.State, 0);
    List.RequestImages(Row("B.JPG"), Row("B.JPG"));
    EXPECT_EQ(Node("B.JPG")->Thumb.State, 1);
    ASSERT_TRUE(WaitFor([&] { return Node("B.JPG")->Thumb.State == 2; }));
    EXPECT_EQ(Cache.Count(), 2);
    EXPECT_FALSE(Node("B.JPG")->Thumb.Refresh);
    EXPECT_EQ(Cache.Read(1)->PictureWidth, 400);
}

TEST_F(ThumbList, HostHooksCanSupplyOrKeepOutThumbnails)
{
    List.OnThumbsCacheItemProcessing = [](TCustomVirtualExplorerListviewEx *, const TNamespace &NS, QImage &Bmp,
                                          int &W, int &H, bool &DoDefault) {
        if (NS.NameInFolder == "a.jpg") {
            Bmp.fill(Qt::blue);
            W = 7;
            H = 5;
            DoDefault = false;
        }
    };
    List.RequestImages(Row("a.jpg"), Row("a.jpg"));
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 2);
    EXPECT_EQ(List.ThumbsOptions().CacheOptions().Cache.Read(Node("a.jpg")->Thumb.CachePos)->PictureWidth, 7);

    List.OnThumbsCacheItemAdd = [](TCustomVirtualExplorerListviewEx *, const TNamespace &, QImage &, int &, int &,
                                   bool &DoDefault) { DoDefault = false; };
    List.RequestImages(Row("B.JPG"), Row("B.JPG"));
    ASSERT_TRUE(WaitFor([&] { return Node("B.JPG")->Thumb.State == 2; }));
    EXPECT_EQ(Node("B.JPG")->Thumb.CachePos, -1);
}

TEST_F(ThumbList, ThumbSizeAndCellLayout)
{
    SetThumbDisplaySize(QSize(160, 120));
    TVirtualExplorerListviewEx Other;
    Other.ThumbsOptions().SetThumbSize(200);
    EXPECT_EQ(ThumbDisplaySize(), QSize(200, 150));

    TThumbsOptions &O = List.ThumbsOptions();
    O.SetThumbSize(120);
    EXPECT_EQ(O.Width(), 120);
    EXPECT_EQ(O.Height(), 90);
    EXPECT_EQ(ThumbDisplaySize(), QSize(120, 90));
    Other.ThumbsOptions().RestoreThumbSize();
    EXPECT_EQ(ThumbDisplaySize(), QSize(160, 120));

    O.SetBorderSize(2);
    O.SetDetails(true);
    O.SetDetailsHeight(28);
    O.SetSpaceWidth(6);
    O.SetSpaceHeight(28);
    EXPECT_EQ(List.ThumbCellSize(), QSize(124, 122));
    EXPECT_EQ(List.ThumbImageListSize(), QSize(108, 118));
    EXPECT_EQ(List.ListView()->gridSize(), QSize(130, 150));
    O.SetBorderSize(-3);
    EXPECT_EQ(O.BorderSize(), 0);

    // The same dimensions again: no re-read of the folder.
    int Reads = 0;
    List.OnEnumFolder = [&](TCustomVirtualExplorerListviewEx *, const TNamespace &, bool &) { ++Reads; };
    O.SetThumbDimensions(120, 90, true);
    EXPECT_EQ(Reads, 0);
    O.SetThumbDimensions(100, 75, true);
    EXPECT_GT(Reads, 0);
}

TEST_F(ThumbList, ExtensionListsIgnoreCaseAndExclusionsWin)
{
    const TExtensionsList &L = List.ThumbExtensions();
    EXPECT_TRUE(L.Contains("JPG"));
    EXPECT_TRUE(L.Contains(".jpk"));
    EXPECT_TRUE(L.Contains("j2k"));
    EXPECT_EQ(L.Color(".Zip"), 11530222);
    EXPECT_FALSE(L.Contains(".txt"));
    TExtensionsList Own;
    Own.Add("PNG");
    EXPECT_TRUE(Own.Remove(".png"));
    EXPECT_FALSE(Own.Remove("png"));

    // Types outside the list only through the desktop's own image readers.
    WriteFile(Dir.filePath("icon.xpm"));
    WriteFile(Dir.filePath("other.xpm"));
    List.RefreshFolder();
    List.ThumbsOptions().UseShellExtraction = false;
    List.RequestImages(Row("icon.xpm"), Row("icon.xpm"));
    EXPECT_EQ(Node("icon.xpm")->Thumb.State, 3);
    List.ThumbsOptions().UseShellExtraction = true;
    List.RequestImages(Row("other.xpm"), Row("other.xpm"));
    EXPECT_EQ(Node("other.xpm")->Thumb.State, 1);

    // Even a listed .lnk gets no thumbnail.
    List.ThumbExtensions().Add(".lnk");
    List.RequestImages(Row("link.lnk"), Row("link.lnk"));
    EXPECT_EQ(Node("link.lnk")->Thumb.State, 3);
}

TEST_F(ThumbList, StretchChangeReloadsEveryThumbnail)
{
    List.RequestImages(0, List.RootChildCount() - 1);
    ASSERT_TRUE(WaitFor([&] { return Node("a.jpg")->Thumb.State == 2; }));
    List.ThumbsOptions().SetStretch(true);
    EXPECT_EQ(Node("a.jpg")->Thumb.State, 0);
    EXPECT_EQ(List.ThumbsOptions().CacheOptions().Cache.Count(), 0);
}

TEST_F(ThumbList, SelectionAndFocusSurviveSwitchingViews)
{
    QItemSelectionModel *ListSel = List.ListView()->selectionModel();
    auto *Model = List.ListView()->OwnerData();
    ListSel->setCurrentIndex(Model->index(Row("bad.png")), QItemSelectionModel::ClearAndSelect);
    ListSel->select(Model->index(Row("a.jpg")), QItemSelectionModel::Select);
    EXPECT_TRUE(List.Selected(Node("a.jpg")));
    EXPECT_EQ(List.FocusedNode(), Node("bad.png"));

    List.SetViewStyle(vsxReport);
    EXPECT_TRUE(List.Tree()->isVisibleTo(&List));
    EXPECT_FALSE(List.ListView()->isVisibleTo(&List));
    EXPECT_EQ(List.SelectedNodes().size(), 2u);
    List.Tree()->selectionModel()->select(List.TreeModel()->index(Row("notes.txt"), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    List.Tree()->selectionModel()->setCurrentIndex(List.TreeModel()->index(Row("sub"), 0),
                                                   QItemSelectionModel::NoUpdate);

    List.SetViewStyle(vsxThumbs);
    QList<int> Rows;
    for (const QModelIndex &I : ListSel->selectedIndexes())
        Rows << I.row();
    std::sort(Rows.begin(), Rows.end());
    QList<int> Want{Row("a.jpg"), Row("bad.png"), Row("notes.txt")};
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Rows, Want);
    EXPECT_EQ(ListSel->currentIndex().row(), Row("sub"));
}

TEST_F(ThumbList, FolderChangesWhileShownKeepSelectionAndThumbnails)
{
    List.RequestImages(0, List.RootChildCount() - 1);
    ASSERT_TRUE(WaitFor([&] { return Node("a.jpg")->Thumb.State == 2; }));
    TExplorerNode *A = Node("a.jpg");
    List.SetSelected(A, true);
    const int Count = List.RootChildCount();

    // Added: the new entry takes its place in the order.
    WriteFile(Dir.filePath("0new.jpg"));
    ASSERT_TRUE(WaitFor([&] { return Node("0new.jpg") != nullptr; }));
    EXPECT_EQ(List.RootChildCount(), Count + 1);
    EXPECT_EQ(List.ListView()->OwnerData()->rowCount(), Count + 1);
    EXPECT_LT(Row("0new.jpg"), Row("a.jpg"));
    EXPECT_TRUE(List.ListView()->selectionModel()->isSelected(List.ListView()->OwnerData()->index(Row("a.jpg"))));

    // Renamed with the same extension: the same node, still selected, thumbnail kept.
    ASSERT_TRUE(QFile::rename(Dir.filePath("a.jpg"), Dir.filePath("zz.jpg")));
    ASSERT_TRUE(WaitFor([&] { return Node("zz.jpg") != nullptr; }));
    EXPECT_EQ(Node("zz.jpg"), A);
    EXPECT_EQ(A->Thumb.State, 2);
    EXPECT_TRUE(List.Selected(A));
    EXPECT_TRUE(List.ListView()->selectionModel()->isSelected(List.ListView()->OwnerData()->index(Row("zz.jpg"))));
    EXPECT_EQ(List.ListView()->OwnerData()->index(Row("zz.jpg")).data().toString(), "zz.jpg");

    // Removed.
    ASSERT_TRUE(QFile::remove(Dir.filePath("notes.txt")));
    ASSERT_TRUE(WaitFor([&] { return Node("notes.txt") == nullptr; }));
    EXPECT_EQ(List.RootChildCount(), Count);
    EXPECT_EQ(List.ListView()->OwnerData()->rowCount(), Count);
    EXPECT_TRUE(List.Selected(A));

    // Renamed to another type: the thumbnail is made again.
    ASSERT_TRUE(QFile::rename(Dir.filePath("zz.jpg"), Dir.filePath("zz.png")));
    ASSERT_TRUE(WaitFor([&] { return Node("zz.png") != nullptr; }));
    EXPECT_EQ(Node("zz.png"), A);
    EXPECT_EQ(A->Thumb.State, 0);
}

} // namespace browser_test_thumblist

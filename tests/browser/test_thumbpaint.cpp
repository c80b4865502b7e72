// Thumbnail cells: detail texts per list width, the painted cell (border,
// selection fill, picture, detail strip) and the picture hint.
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser_support.h"

#include <QPainter>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace browser_test_thumbpaint {

namespace {

qint64 LocalMs(int Y, int Mo, int D, int H, int Mi) { return QDateTime(QDate(Y, Mo, D), QTime(H, Mi, 9)).toMSecsSinceEpoch(); }

class ThumbPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage Red(100, 80, QImage::Format_RGB32);
        Red.fill(Qt::red);
        ASSERT_TRUE(Red.save(Dir.filePath("pic.png")));
        WriteFile(Dir.filePath("notes.txt"));
        QDir(Dir.path()).mkdir("sub");
        List.resize(800, 600);
        List.SetViewStyle(vsxThumbs);
        ASSERT_TRUE(List.BrowseTo(Dir.path()));
    }
    TExplorerNode *Node(const QString &Name)
    {
        for (int i = 0; i < List.RootChildCount(); ++i)
            if (List.GetChildByIndex(i)->NS.NameInFolder == Name)
                return List.GetChildByIndex(i);
        return nullptr;
    }
    // The node gets a cached 40 x 30 thumbnail of the colour.
    void GiveThumbnail(TExplorerNode *N, QColor C, int W = 400, int H = 300)
    {
        QImage T(40, 30, QImage::Format_RGB32);
        T.fill(C);
        N->Initialized = true;
        N->Thumb.CachePos = List.ThumbsOptions().CacheOptions().Cache.AddBitmap(N->NS.FullPath, T, true, W, H, 0, 0);
        N->Thumb.State = 2;
    }
    QImage PaintCell(TExplorerNode *N, bool Selected, QPoint &Origin)
    {
        const QSize Cell = List.ThumbCellSize();
        QStyleOptionViewItem O;
        O.rect = QRect(0, 0, Cell.width() + 20, Cell.height() + 30);
        O.state = Selected ? QStyle::State_Selected : QStyle::State_None;
        O.font = List.font();
        O.fontMetrics = QFontMetrics(O.font);
        QImage Canvas(O.rect.size(), QImage::Format_RGB32);
        Canvas.fill(Qt::black);
        QPainter P(&Canvas);
        List.DrawThumbCell(&P, O, List.IndexOfNode(N));
        P.end();
        Origin = QPoint((O.rect.width() - Cell.width()) / 2, 2);
        return Canvas;
    }
    QTemporaryDir Dir;
    TVirtualExplorerListviewEx List;
};

} // namespace

TEST_F(ThumbPaint, DetailTextsBySizeAndListWidth)
{
    const qint64 Ms = LocalMs(2024, 5, 6, 7, 8);
    const QString Date = "\r2024-05-06 07:08";
    const QString I = QString(QChar(0x3000));
    struct Case {
        int Width;
        qint64 Size;
        QString Want;
    } const Cases[] = {
        {120, 2345678, I + "2.24 MB"}, {120, 512, I + "1 KB"},    {120, 200000, I + "195 KB"},
        {80, 2345678, " 2.2M"},        {80, 512, " 1K"},          {80, 200000, " 195K"},
        {100, 2345678, "  2.2MB"},     {100, 512, "  1KB"},       {100, 200000, "  195KB"},
        {120, qint64(4) << 30, I + "4096.00 MB"}, // the whole 64-bit size
        {120, 14000, I + "13 KB"}, // as the status bar counts it (13.7 KB)
    };
    TExplorerNode N;
    N.NS.FullPath = Dir.filePath("x.jpg");
    N.NS.LastWriteMs = Ms;
    QString Text;
    for (const Case &C : Cases) {
        List.ThumbsOptions().SetWidth(C.Width);
        N.NS.Size = C.Size;
        List.DoThumbsGetDetails(&N, false, Text);
        EXPECT_EQ(Text, C.Want + Date) << C.Width << " " << C.Size;
    }
    List.ThumbsOptions().SetWidth(120);

    // Folders show their date only; a made thumbnail adds the picture size.
    TExplorerNode F;
    F.NS.Folder = true;
    F.NS.LastWriteMs = Ms;
    List.DoThumbsGetDetails(&F, false, Text);
    EXPECT_EQ(Text, Date);
    F.NS.LastWriteMs = 0;
    List.DoThumbsGetDetails(&F, false, Text);
    EXPECT_EQ(Text, "");
    TExplorerNode *Pic = Node("pic.png");
    Pic->NS.LastWriteMs = Ms;
    Pic->NS.Size = 512;
    GiveThumbnail(Pic, Qt::red);
    List.DoThumbsGetDetails(Pic, false, Text);
    EXPECT_EQ(Text, "400x300" + I + "1 KB" + Date);
    // Sizes the host gave: its text after two blanks, or the file size only.
    N.NS.Size = 512;
    N.NS.HostPictureWidth = 640;
    N.NS.HostPictureHeight = 480;
    N.NS.HostExtraText = "web";
    List.DoThumbsGetDetails(&N, false, Text);
    EXPECT_EQ(Text, "640x480  web" + Date);
    N.NS.HostPictureHeight = 999999;
    List.DoThumbsGetDetails(&N, false, Text);
    EXPECT_EQ(Text, I + "1 KB" + Date);
    List.OnThumbsGetDetails = [](TCustomVirtualExplorerListviewEx *, TExplorerNode *, bool, QString &D) { D = "host"; };
    List.DoThumbsGetDetails(&N, false, Text);
    EXPECT_EQ(Text, "host");
}

// A dark list with light names (a dark skin): a picture's name under its
// highlighted cell lies on the list, not on the highlight, and stays light;
// in the other styles the highlight fills the row and the name turns dark on
// it; a name close to the list's colour turns black or white.
TEST_F(ThumbPaint, CaptionsReadOnWhatTheyAreDrawnOn)
{
    const TColor Panel = RGB(0x2E, 0x31, 0x35), Light = RGB(0xE6, 0xE6, 0xE6);
    List.SetColor(Panel);
    List.Colors.FileTextColor = Light;
    List.Colors.FolderTextColor = RGB(0x30, 0x30, 0x30);
    TExplorerNode *Pic = Node("pic.png");
    GiveThumbnail(Pic, Qt::blue);
    const QColor Highlight = List.ItemHighlightColor(Pic);
    ASSERT_TRUE(Highlight.isValid());
    ASSERT_GE(qGray(Highlight.rgb()), 128);

    const QSize Cell = List.ThumbCellSize();
    QStyleOptionViewItem O;
    O.rect = QRect(0, 0, Cell.width() + 20, Cell.height() + 30);
    O.font = List.font();
    O.fontMetrics = QFontMetrics(O.font);
    QImage Canvas(O.rect.size(), QImage::Format_RGB32);
    Canvas.fill(TColorToQColor(Panel));
    QPainter P(&Canvas);
    List.DrawThumbCell(&P, O, List.IndexOfNode(Pic));
    P.end();
    int Lightest = 0;
    for (int Y = Cell.height() + 4; Y < Canvas.height(); ++Y)
        for (int X = 0; X < Canvas.width(); ++X)
            Lightest = std::max(Lightest, qGray(Canvas.pixel(X, Y)));
    EXPECT_GT(Lightest, 180) << "the name under the cell is not light";

    EXPECT_EQ(List.ItemTextColor(Pic), QColor(Qt::black)); // on the highlight itself
    EXPECT_EQ(List.ItemTextColor(Node("sub")), QColor(Qt::white)); // dark grey on the dark list
    EXPECT_EQ(List.ItemTextColor(Pic, TColorToQColor(Panel)), TColorToQColor(Light));
}

TEST_F(ThumbPaint, CellsShowPictureBorderSelectionAndDetails)
{
    List.ThumbsOptions().SetBorder(tbFramed);
    List.Colors.UnfocusedSelectionColor = clLime;
    TExplorerNode *Pic = Node("pic.png");
    GiveThumbnail(Pic, Qt::blue);
    QPoint O;
    QImage C = PaintCell(Pic, false, O);
    const QSize Cell = List.ThumbCellSize();
    EXPECT_EQ(C.pixelColor(O), TColorToQColor(clBtnFace)); // one framing line
    EXPECT_EQ(C.pixelColor(O + QPoint(Cell.width() - 1, Cell.height() - 1)), TColorToQColor(clBtnFace));
    const QColor Centre = C.pixelColor(O + QPoint(Cell.width() / 2, Cell.height() / 2));
    EXPECT_TRUE(Centre.blue() > 200 && Centre.red() < 60) << Centre.name().toStdString();

    // Selected in an unfocused list: the unfocused colour, framed, no focus mark.
    C = PaintCell(Pic, true, O);
    EXPECT_EQ(C.pixelColor(O + QPoint(3, 3)), QColor(Qt::green));
    EXPECT_EQ(C.pixelColor(O), TColorToQColor(clBtnFace));

    // Without a thumbnail and without BorderOnFiles: no fill and no border.
    TExplorerNode *Notes = Node("notes.txt");
    C = PaintCell(Notes, false, O);
    EXPECT_EQ(C.pixelColor(O), TColorToQColor(List.Color()));

    // The detail strip carries text below the picture area.
    List.ThumbsOptions().SetDetails(true);
    List.ThumbsOptions().SetDetailsHeight(30);
    C = PaintCell(Pic, false, O);
    const QSize Big = List.ThumbCellSize();
    int Dark = 0;
    for (int y = Big.height() - 30; y < Big.height() - 1; ++y)
        for (int x = 1; x < Big.width() - 1; ++x)
            if (C.pixelColor(O + QPoint(x, y)).lightness() < 100)
                ++Dark;
    EXPECT_GT(Dark, 20);
}

TEST_F(ThumbPaint, PictureHintsShowTheFramedPictureOnlyOverPictures)
{
    List.ThumbsOptions().SetDetailedHints(true);
    List.show();
    ASSERT_TRUE(WaitFor([&] { return List.ListView()->isVisible(); }));
    auto Pos = [&](const QString &Name) {
        return List.ListView()->visualRect(List.ListView()->OwnerData()->index(List.IndexOfNode(Node(Name)))).center();
    };
    ASSERT_TRUE(List.DoPictureHint(Pos("pic.png"), QPoint(10, 10)));
    const QImage &H = List.HintBitmap();
    ASSERT_EQ(H.size(), QSize(110, 86));
    EXPECT_EQ(H.pixelColor(0, 0), QColor(80, 90, 96));
    EXPECT_EQ(H.pixelColor(3, 3), QColor(Qt::red));
    ASSERT_NE(List.PictureHintWindow(), nullptr);
    EXPECT_EQ(List.PictureHintWindow()->size(), QSize(108, 84));
    EXPECT_TRUE(List.DoPictureHint(Pos("sub"), QPoint(10, 10)));       // folders: no hint at all
    EXPECT_FALSE(List.DoPictureHint(Pos("notes.txt"), QPoint(10, 10))); // the normal hint
    // A picture that cannot be read falls back to the normal hint.
    WriteFile(Dir.filePath("broken.png"), "no picture");
    List.RefreshFolder();
    EXPECT_FALSE(List.DoPictureHint(Pos("broken.png"), QPoint(10, 10)));
    List.ThumbsOptions().SetDetailedHints(false);
    EXPECT_FALSE(List.DoPictureHint(Pos("pic.png"), QPoint(10, 10)));
}

} // namespace browser_test_thumbpaint

// The frame window's material list: thumbnails decoded in the background and
// put in place on the GUI thread, damaged items leaving the list, and loads
// cancelled when the items change or the list goes away.
#include "decorate/ui/uMaterialThumbView.h"
#include "decorate/ui/uAddFrame.h"
#include "frame_fixtures.h"

#include <QLabel>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

namespace decorate_test_material_view {

using namespace frametest;

namespace {

class MaterialView : public FrameTest {
protected:
    QString Folder() const { return Root + "PhotoFrm/ImgFrm/01a/"; }
    // A frame package of one colour in the class folder.
    void Package(const QString &Name, QRgb Colour, int W = 40, int H = 30)
    {
        QDir().mkpath(Folder());
        const QString Ini = MakeMaterial(Root + "src/" + Name, Name, Filled(W, H, Colour), NinePatchLines(""));
        ASSERT_TRUE(PackMaterial(Ini, pkPhotoFrame, Folder() + Name + ".ovpet"));
    }
    // A package whose header reads but whose picture is Bytes.
    void DamagedPackage(const QString &Name, const std::string &Bytes)
    {
        QDir().mkpath(Folder());
        const QString Src = Root + "src/" + Name;
        const QString Ini = MakeMaterial(Src, Name, Filled(4, 4, Red), NinePatchLines(""));
        WriteText(Src + "/" + Name + ".png", Bytes);
        ASSERT_TRUE(PackMaterial(Ini, pkPhotoFrame, Folder() + Name + ".ovpet"));
    }
    static void WaitLoaded(TMaterialThumbView &View)
    {
        while (View.Loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    static QRgb IconColour(const TMaterialThumbView &View, int Row)
    {
        const QIcon Icon = View.item(Row)->icon();
        if (Icon.isNull())
            return 0x1000000;
        const QImage I = Icon.pixmap(FrameThumbSize).toImage();
        return I.pixel(I.width() / 2, I.height() / 2) & 0xFFFFFF;
    }
    std::vector<TCatalogueEntry> Entries() { return ListFrameEntries(fkPhotoFrame, "01a"); }
};

} // namespace

TEST_F(MaterialView, FillsInTheBackgroundWithEachItemsPicture)
{
    Package("a", Red);
    Package("b", Blue);
    MakeMaterial(Folder(), "c", Filled(30, 20, Green), NinePatchLines(""));

    TMaterialThumbView View(FrameThumbSize);
    int Loaded = 0;
    View.OnLoaded = [&] { ++Loaded; };
    View.SetItems(Entries());
    // The items are there at once, their pictures not yet.
    ASSERT_EQ(View.count(), 3);
    EXPECT_TRUE(View.Loading());
    EXPECT_EQ(View.FileName(0), Folder() + "a.ovpet");
    EXPECT_EQ(View.FileName(2), Folder() + "c.ini");
    EXPECT_TRUE(View.item(0)->icon().isNull());

    WaitLoaded(View);
    EXPECT_EQ(Loaded, 1);
    const QRgb Expected[] = {Red, Blue, Green};
    for (int Row = 0; Row < 3; ++Row) {
        SCOPED_TRACE(Row);
        EXPECT_TRUE(NearColour(IconColour(View, Row), Expected[Row], 8));
        EXPECT_TRUE(QFileInfo::exists(ThumbnailFileOf(View.FileName(Row))));
    }
    // One parameter record per item, filled by its reader.
    ASSERT_EQ(View.ItemParams().ParamsCount(), 3);
    EXPECT_EQ(View.ItemParams().GetParams(2)->Width, 30);
    EXPECT_NE(View.ItemParams().GetParams(0)->FileType, 0);

    // A second listing shows the cached thumbnails.
    View.SetItems(Entries());
    WaitLoaded(View);
    EXPECT_TRUE(NearColour(IconColour(View, 1), Blue, 8));
    EXPECT_EQ(View.ItemParams().GetParams(1)->FileType, fcJpeg);
}

TEST_F(MaterialView, ADamagedItemLeavesAndTheOthersLoad)
{
    Package("a", Red);
    // A picture cut short after its JPEG start: it fails in its reader.
    DamagedPackage("b", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(200, '\x55'));
    Package("c", Blue);
    Package("d", Green);
    DamagedPackage("e", "this is not a picture at all");
    // A cache that is not a picture is made again from the item.
    WriteText(Folder() + "c_vs.jpg", "garbage");

    TMaterialThumbView View(FrameThumbSize);
    QStringList Dropped;
    QString Current;
    View.OnItemDropped = [&](int, bool WasCurrent) {
        Dropped << QString::number(WasCurrent);
        Current = View.FileName(View.currentRow());
    };
    View.SetItems(Entries());
    for (int Row = 0; Row < View.count(); ++Row)
        if (View.FileName(Row).endsWith("b.ovpet"))
            View.setCurrentRow(Row);
    ASSERT_TRUE(View.FileName(View.currentRow()).endsWith("b.ovpet"));
    WaitLoaded(View);

    QStringList Names;
    for (int Row = 0; Row < View.count(); ++Row)
        Names << QFileInfo(View.FileName(Row)).fileName();
    EXPECT_EQ(Names, QStringList({"a.ovpet", "c.ovpet", "d.ovpet"}));
    Dropped.sort();
    EXPECT_EQ(Dropped, QStringList({"0", "1"}));
    EXPECT_FALSE(Current.endsWith("b.ovpet")) << "the current row moved on";
    EXPECT_TRUE(NearColour(IconColour(View, 1), Blue, 8));
    EXPECT_TRUE(NearColour(IconColour(View, 2), Green, 8));
    EXPECT_EQ(View.ItemParams().ParamsCount(), 3);
    EXPECT_FALSE(QImage(Folder() + "c_vs.jpg").isNull());
    EXPECT_FALSE(QFileInfo::exists(Folder() + "b_vs.jpg"));
}

TEST_F(MaterialView, ChangingOrClosingWhileLoadingIsSafe)
{
    for (int I = 0; I < 12; ++I)
        Package(QString("p%1").arg(I, 2, 10, QChar('0')), I % 2 ? Red : Blue, 900, 700);
    {
        TMaterialThumbView View(FrameThumbSize);
        View.SetItems(Entries());
        EXPECT_TRUE(View.Loading());
    } // destroyed with readers at work

    TMaterialThumbView View(FrameThumbSize);
    View.SetItems(Entries());
    QCoreApplication::processEvents();
    // The new items get their own pictures, none of the cancelled ones.
    QDir(Folder()).removeRecursively();
    QDir().mkpath(Folder());
    Package("z", Green);
    View.SetItems(Entries());
    WaitLoaded(View);
    ASSERT_EQ(View.count(), 1);
    EXPECT_TRUE(NearColour(IconColour(View, 0), Green, 8));
    EXPECT_EQ(View.ItemParams().ParamsCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(View.count(), 1);
}

// The frame window's lists load this way; the window can close at any time.
TEST_F(MaterialView, FrameWindowClosesWhileItsListLoads)
{
    for (int I = 0; I < 8; ++I)
        Package(QString("p%1").arg(I), Red, 900, 700);
    WriteText(Root + "Ovix.ini", "[AddFrame]\r\nLocal=1\r\nFrameType=0\r\n");
    const auto SavedScreen = FrameScreenSize;
    FrameScreenSize = [] { return QSize(1280, 1024); };
    TBitmap Photo;
    MakePhoto(Photo, 40, 30);
    auto F = std::make_unique<TfmAddFrame>(Photo, fkPhotoFrame, false, true, false);
    F->show();
    F->FormActivate();
    EXPECT_EQ(F->lvFrames->count(), 8);
    EXPECT_EQ(F->stPanel2->text(), "8 个相框");
    EXPECT_TRUE(F->lvFrames->Loading());
    F.reset();
    QCoreApplication::processEvents();
    FrameScreenSize = SavedScreen;
    CloseFrameHolidays();
}

} // namespace decorate_test_material_view

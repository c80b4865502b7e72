// Each window's load of a picture, and the thumbnail list's, opens the file
// once (the kernel counts the opens: an inotify watch on the file), and a file
// that cannot hold a picture (empty, a named pipe, a device) is named for what
// it is in every window and fails its thumbnail without holding up the list.
#include "tests/startup/OvixStartFixture.h"

#include "batch/uBatchRunner.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "controls/VirtualExplorerTree.h"
#include "core/uZyFileLib.h"
#include "decorate/ui/uAddStamp.h"
#include "platform/files/FileErrors.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewMain.h"
#include "tests/codecs/test_raw_support.h"
#include "tests/common/ToolRun.h"
#include "tests/common/SettleEvents.h"
#include "tests/common/OpenCounter.h"
#include "tests/common/OpenWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace startup_test_load_source_routes {

namespace {

class LoadSourceRoutes : public OvixStart {
protected:
    void SetUp() override
    {
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        Pics = Dir.path() + "/pics";
        QDir().mkpath(Pics);
    }
    void TearDown() override
    {
        QView.reset();
        OvixStart::TearDown();
    }
    // The main window on the picture folder with Name selected and its thumbnail answered.
    void Select(const QString &Name)
    {
        SelectInList(Pics, Name);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(QTest::qWaitFor([&] { return Node(Name)->Thumb.State >= 2; }, 60000));
        Settle();
    }
    // The list makes the thumbnail of File anew; whether it was made.
    bool RemakeThumbnail(const QString &File)
    {
        bool Answered = false, Made = false;
        const auto C = QObject::connect(Main->MyFileLB, &TCustomVirtualExplorerListviewEx::ThumbnailDone, Main.get(),
                                        [&](const QString &Of, bool M) {
                                            if (Of == File) {
                                                Answered = true;
                                                Made = M;
                                            }
                                        });
        Main->MyFileLB->ThumbsOptions().CacheOptions().RefreshThumbnail(File);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Answered; }, 60000));
        QObject::disconnect(C);
        return Made;
    }
    // The view window's stamp window takes File as a picture layer; whether it took it.
    bool TakeAsStamp(const QString &File)
    {
        bool Taken = false;
        QTimer::singleShot(0, [&] {
            TfmAddStamp *Form = OpenWindow<TfmAddStamp>();
            ASSERT_NE(Form, nullptr);
            Form->FirstActivate();
            Taken = Form->Composer.AddPictureLayer(File, QString());
            // Closed with the layer dropped: the picture shown stays unedited.
            Form->CloseWithTag(0);
        });
        View->MenuStampClick(0);
        return Taken;
    }
    void ShowInView(const QString &File)
    {
        View->ShowViewWindow(-1, File);
        View->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !View->FullPicturePending(); }, 120000));
        Settle();
    }

    QString Pics;
};

} // namespace

TEST_F(LoadSourceRoutes, EachWindowsLoadOpensThePictureOnce)
{
    const struct {
        const char *Name;
        QStringList Make;
    } Pictures[] = {
        {"photo.jpg", {"-size", "900x700", "gradient:red-blue"}},
        {"plain.png", {"-size", "900x700", "gradient:red-green"}},
        {"deep.tif", {"-size", "300x200", "gradient:red-blue", "-depth", "16"}},
        {"pages.tif", {"-size", "120x80", "xc:red", "xc:lime", "xc:blue", "-depth", "8"}},
        {"moving.gif", {"-delay", "10", "-size", "40x30", "xc:red", "xc:lime", "xc:blue"}},
        // A camera RAW with its stored preview (made below, not converted).
        {"shot.nef", {}},
    };
    const QString Out = Dir.path() + "/out";
    QDir().mkpath(Out);
    // The picture a stamp goes on, in a folder of its own.
    const QString Base = Dir.path() + "/base/base.bmp";
    QDir().mkpath(Dir.path() + "/base");
    RunTool(QStringLiteral("convert"), {"-size", "300x200", "xc:white", Base});
    for (const auto &P : Pictures) {
        const QString File = Pics + "/" + P.Name;
        if (P.Make.isEmpty())
            rawtest::WriteFile(File, rawtest::MakeDng(rawtest::TDngSpec()));
        else
            RunTool(QStringLiteral("convert"), QStringList(P.Make) << File);
        ASSERT_TRUE(QFile::exists(File)) << P.Name;
        TOpenCounter Opens(File);
        ASSERT_TRUE(Opens.Valid());
        const std::pair<const char *, std::function<void()>> Routes[] = {
            {"thumbnail", [&] { EXPECT_TRUE(RemakeThumbnail(File)); }},
            {"view window", [&] { ShowInView(File); }},
            {"OvixQView", [&] { OpenInQView(File); }},
            {"browser preview",
             [&] {
                 Main->ClearPreview();
                 Main->MyFileLBChange(Main->MyFileLB, Node(P.Name));
                 EXPECT_EQ(Main->FrameImageView1->FileName, File);
             }},
            {"batch",
             [&] {
                 TBatchRunner Batch;
                 Batch.Info.SaveToSelf = 0;
                 Batch.Info.SaveTo = Out;
                 Batch.Files = {File};
                 Batch.Actions = {QStringLiteral("t=3,Type=2,UnLoss=0")};
                 Batch.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
                 Batch.Run();
             }},
        };
        // The browser's own listing and thumbnail are not the preview's load.
        Select(P.Name);
        for (const auto &[Route, Load] : Routes) {
            SCOPED_TRACE(std::string(P.Name) + " / " + Route);
            Opens.Take();
            Load();
            Settle();
            EXPECT_EQ(Opens.Take(), 1);
            View->close();
            QView.reset();
            Settle();
        }
        {
            SCOPED_TRACE(std::string(P.Name) + " / stamp layer");
            // The picture the stamp goes on is shown outside the count.
            ShowInView(Base);
            Opens.Take();
            EXPECT_TRUE(TakeAsStamp(File));
            Settle();
            EXPECT_EQ(Opens.Take(), 1);
            View->close();
            Settle();
        }
        QFile::remove(File);
    }
}

TEST_F(LoadSourceRoutes, AFileThatHoldsNoPictureIsNamedInEachWindow)
{
    const QString Empty = Pics + "/zero.jpg";
    const QString Pipe = Pics + "/pipe.jpg";
    {
        QFile F(Empty);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0644), 0);
    // A device that never ends, under a picture's name.
    const QString Device = Pics + "/device.jpg";
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Device));
    // Their thumbnails are answered (not made) while the folder is browsed.
    QStringList Failed;
    QObject::connect(Main->MyFileLB, &TCustomVirtualExplorerListviewEx::ThumbnailDone, Main.get(),
                     [&](const QString &Of, bool Made) {
                         if (!Made)
                             Failed << QFileInfo(Of).fileName();
                     });
    // A picture shown first: its size and date must not stay beside the next.
    const QString Shown = Pics + "/shown.png";
    RunTool(QStringLiteral("convert"), {"-size", "40x30", "xc:red", Shown});
    const struct {
        QString File;
        QString Words;
    } Cases[] = {
        {Empty, FileErrorText(EEmptyFile)},
        {Pipe, FileErrorText(ENotCopyable)},
        {Device, FileErrorText(ENotCopyable)},
    };
    for (const auto &C : Cases) {
        const QString Name = QFileInfo(C.File).fileName();
        SCOPED_TRACE(Name.toStdString());
        ShowInView(Shown);
        ShowInView(C.File);
        EXPECT_TRUE(View->Panel_7->text().contains(C.Words)) << View->Panel_7->text().toStdString();
        EXPECT_FALSE(View->Panel_7->text().contains(QStringLiteral("损坏")));
        if (C.File != Empty) {
            EXPECT_TRUE(View->Panel_2->text().isEmpty()) << View->Panel_2->text().toStdString();
            EXPECT_TRUE(View->Panel_4->text().isEmpty()) << View->Panel_4->text().toStdString();
        } else {
            EXPECT_EQ(View->Panel_2->text(), FormatSizeText(0));
        }
        View->close();
        Settle();

        OpenInQView(C.File);
        const QLabel *Note = QView->LblNote;
        EXPECT_TRUE(Note->text().contains(C.Words)) << Note->text().toStdString();
        EXPECT_FALSE(Note->text().contains(QStringLiteral("损坏")));
        QView.reset();

        Select(QFileInfo(Shown).fileName());
        Main->ClearPreview();
        Main->MyFileLBChange(Main->MyFileLB, Node(Name));
        EXPECT_TRUE(Main->Panel_3->text().contains(C.Words)) << Main->Panel_3->text().toStdString();
        if (C.File != Empty)
            EXPECT_TRUE(Main->Panel_2->text().isEmpty()) << Main->Panel_2->text().toStdString();
        else
            EXPECT_EQ(Main->Panel_2->text(), FormatSizeText(0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Failed.contains(Name); }, 60000)) << Failed.join(' ').toStdString();
    }
}

} // namespace startup_test_load_source_routes

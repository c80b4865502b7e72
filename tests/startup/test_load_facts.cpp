// What a load learned travels with the picture: every road that writes a
// picture back over the file it read (the view window's saves, the browser's
// turn, OvixQView's turn and 覆盖原图, the batch into the source folder) and
// 冲印导出 leave a cut-short or many-framed file byte for byte as it was and
// say why; the view window's 另存为 writes the part that was read and says so.
#include "tests/startup/OvixStartFixture.h"

#include "batch/uBatchRunner.h"
#include "batch/uPhotoLab.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/ThumbThread.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "controls/VirtualExplorerTree.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewMain.h"
#include "tests/common/AllocWatch.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/IncompleteFiles.h"
#include "tests/common/ToolRun.h"
#include "tests/common/TestFiles.h"
#include "viewer/uUndoList.h"
#include "core/uZyConfig.h"
#include "core/ui/MyZyImage.h"
#include "tests/common/SettleEvents.h"

#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <functional>
#include <map>

namespace startup_test_load_facts {

using testfiles::FileMd5;

namespace {

QByteArray ReadBytes(const QString &File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteBytes(const QString &File, const QByteArray &Bytes)
{
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

// A source file of the table: what makes it, and what the loader must learn.
struct TSource {
    QString Name;
    std::function<void(const QString &Folder, const QString &File)> Make;
    bool Incomplete = false;
    int Frames = 1;
    bool MayNotLoad = false; // so little is left that no reader takes it: then nothing may change either
};

const QStringList GifFrames{"-size", "40x30", "xc:red", "xc:lime", "xc:blue", "gif:"};
const QStringList TiffPages{"-size", "40x30", "xc:red", "xc:lime", "xc:blue", "tiff:"};
const QStringList IconImages{"-size", "16x16", "xc:red", "-size", "32x32", "xc:blue", "ico:"};

// The sources, one maker a line: a format joins the table with its cut and
// short files here.
std::vector<TSource> Sources()
{
    std::vector<TSource> List;
    // A 4:4:4 photo cut to a third of its bytes (the lossless turn could take it whole).
    List.push_back({"cut.jpg",
                    [](const QString &Folder, const QString &File) {
                        RunTool("convert", {"-size", "320x240", "plasma:fractal", "-sampling-factor", "1x1",
                                            "jpeg:" + File});
                        QFile F(File);
                        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
                        ASSERT_TRUE(F.resize(F.size() / 3));
                        Q_UNUSED(Folder);
                    },
                    true, 1});
    // An icon whose file ends halfway through its AND mask, and a Dr. Halo
    // picture whose file ends inside its last row.
    List.push_back({"mask-cut.ico",
                    [](const QString &, const QString &File) {
                        RunTool("convert", {"-size", "32x32", "xc:none", "-fill", "red", "-draw", "circle 16,16 16,4",
                                            "-depth", "8", "ico:" + File});
                        QFile F(File);
                        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
                        ASSERT_TRUE(F.resize(F.size() - 64)); // the mask holds 4 bytes a row
                    },
                    true, 1});
    List.push_back({"last-row-cut.cut",
                    [](const QString &, const QString &File) {
                        QByteArray B("\x10\x00\x08\x00\x00\x00", 6);
                        for (int Row = 0; Row < 8; ++Row)
                            B += QByteArray("\x03\x00\x90", 3) + char(Row * 30) + '\0';
                        WriteBytes(File, B.left(B.size() - 2));
                    },
                    true, 1});
    // A 3-frame GIF, a 3-page TIFF and a 2-image icon, under their own and each other's names.
    const struct {
        const char *Tag;
        QStringList Args;
        int Frames;
        QStringList Names;
    } Multi[] = {
        {"anim.gif", GifFrames, 3, {"anim.gif", "anim-gif.tif", "anim-gif.ico"}},
        {"pages.tif", TiffPages, 3, {"pages.tif", "pages-tif.gif", "pages-tif.ico"}},
        {"icon.ico", IconImages, 2, {"icon.ico", "icon-ico.gif", "icon-ico.tif"}},
    };
    // Every reader's file cut to a third and its file whose data ends cleanly at half its rows.
    for (const incompletefiles::TIncompleteMaker &M : incompletefiles::IncompleteMakers()) {
        const QString Format = QString::fromLatin1(M.Format), Ext = QString::fromLatin1(M.Extension);
        const auto Pick = [Format, Make = M.Make](bool Cut) {
            return [Format, Make, Cut](const QString &Folder, const QString &File) {
                // Made once a folder.
                static std::map<QString, incompletefiles::TIncompleteSet> Sets;
                const QString Set = Folder + "/.incomplete-" + Format;
                if (!Sets.count(Set)) {
                    QDir().mkpath(Set);
                    Sets[Set] = Make(Set);
                }
                const incompletefiles::TIncompleteSet &Files = Sets[Set];
                WriteBytes(File, ReadBytes(Cut ? Files.Cut : Files.Short));
            };
        };
        List.push_back({"cut-" + Format + "." + Ext, Pick(true), true, 1, true});
        List.push_back({"short-" + Format + "." + Ext, Pick(false), true, 1, true});
    }
    for (const auto &M : Multi) {
        QStringList Args = M.Args;
        const QString Prefix = Args.takeLast();
        const QString Tag = QString::fromLatin1(M.Tag);
        // Made by ImageMagick once a folder, then copied under each name.
        for (const QString &Name : M.Names)
            List.push_back({Name,
                            [Tag, Args, Prefix](const QString &Folder, const QString &File) {
                                const QString Made = Folder + "/.made-" + Tag;
                                if (!QFile::exists(Made))
                                    RunTool("convert", Args + QStringList{Prefix + Made});
                                WriteBytes(File, ReadBytes(Made));
                            },
                            false, M.Frames});
    }
    return List;
}

struct TRewriteCase;

// The words a road must show for a source it refuses; empty where the road
// has nothing to refuse (a picture of several frames cannot be edited in the
// view windows, and 冲印导出 writes no source).
struct TRoad {
    const char *Name;
    QString IncompleteWords;
    QString FramesWords; // "%1" is the frame count
};

class LoadFacts : public OvixStart {
protected:
    void SetUp() override
    {
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        Pics = Dir.path() + "/pics";
        Made = Dir.path() + "/made";
        QDir().mkpath(Pics);
        QDir().mkpath(Made);
        // No scanner back ends: the windows made here must not load the machine's.
        SavedSane = qgetenv("SANE_CONFIG_DIR");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(Dir.path() + "/sane"));
    }
    void TearDown() override
    {
        QView.reset();
        OvixStart::TearDown();
        if (SavedSane.isNull())
            qunsetenv("SANE_CONFIG_DIR");
        else
            qputenv("SANE_CONFIG_DIR", SavedSane);
    }
    QByteArray SavedSane;
    // Source made afresh in the picture folder; its path.
    QString Fresh(const TSource &S)
    {
        for (const QString &Old : QDir(Pics).entryList(QDir::Files))
            QFile::remove(Pics + "/" + Old);
        const QString File = Pics + "/" + S.Name;
        S.Make(Made, File);
        return File;
    }
    void Select(const QString &Name) { SelectInList(Pics, Name); }
    // The view window on File; the save dialog records its caption and answers
    // from Answers (spCancel once they are used up).
    void ShowInView(const QString &File, QList<int> Answers)
    {
        ASSERT_TRUE(View->ShowViewWindow(-1, File));
        View->show();
        View->activateWindow();
        // A picture shown reduced first is taken whole (or refused) on a thread.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !View->FullPicturePending(); }, 120000));
        auto Queue = std::make_shared<QList<int>>(Answers);
        View->SaveDialog = [this, Queue](const TBitmap *, const QString &Caption, const QString &, const QString &,
                                         const QString &, bool, bool, int, QString &Chosen, int &, bool &) {
            Asked << Caption;
            Chosen = SaveAsName;
            return Queue->isEmpty() ? int(spCancel) : Queue->takeFirst();
        };
    }
    // Runs Road on the source file; the words the user was shown.
    QString Run(const char *Road, const QString &File, const TSource &S)
    {
        Boxes.clear();
        Asked.clear();
        const QString Name = QFileInfo(File).fileName();
        const std::string R = Road;
        if (R == "view: 右旋, Ctrl+Shift+S") {
            ShowInView(File, {});
            View->tBtnRotate->trigger();
            FakeLibraryAnswer(1);
            EXPECT_TRUE(QTest::qWaitForWindowActive(View));
            QTest::keyClick(View, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            Settle();
            // A type the window cannot write goes to 另存为, which offers other names only.
            OfferedSaveAs = !Asked.isEmpty();
        } else if (R == "view: edit, 覆盖保存 in the leave question") {
            ShowInView(File, {spOverwrite});
            if (View->HasStillPicture()) {
                TBitmap &Shown = View->Image1->Picture().Bitmap();
                Shown.Canvas().Brush.Color = clBlack;
                Shown.Canvas().FillRect(QRect(0, 0, 4, 4));
                PushUndoStep(View->UndoList, Shown, 0);
            }
            View->close();
            Settle();
        } else if (R == "view: 右旋, tool bar 保存 as 覆盖保存") {
            ShowInView(File, {spOverwrite});
            View->tBtnRotate->trigger();
            View->tBtnSave->trigger();
            Settle();
        } else if (R == "view: 左右翻转, tool bar 保存 as 覆盖保存") {
            ShowInView(File, {spOverwrite});
            View->MenuRotateH->trigger();
            View->tBtnSave->trigger();
            Settle();
        } else if (R == "view: 变暗") {
            ShowInView(File, {});
            QAction *Darken = View->findChild<QAction *>(QStringLiteral("tBtnDarken"));
            EXPECT_NE(Darken, nullptr);
            if (Darken)
                Darken->trigger();
            Settle();
        } else if (R == "view: 右旋, 另存为 under its own name") {
            SaveAsName = File;
            ShowInView(File, {spSaveAs});
            View->tBtnRotate->trigger();
            View->tBtnSave->trigger();
            Settle();
        } else if (R == "view: 右旋, 另存为") {
            SaveAsName = Dir.path() + "/saved-" + Name + ".png";
            QFile::remove(SaveAsName);
            ShowInView(File, {spSaveAs});
            View->tBtnRotate->trigger();
            View->tBtnSave->trigger();
            Settle();
            SavedAs = QFileInfo::exists(SaveAsName);
        } else if (R == "browser: 右旋") {
            Select(Name);
            Main->NRotate270Click(Main->ToolButton6);
        } else if (R == "browser: 左右翻转") {
            Select(Name);
            Main->NRotate270Click(Main->NRotateH);
        } else if (R == "OvixQView: turn, 另存为") {
            SaveAsName = Dir.path() + "/saved-" + Name + ".png";
            QFile::remove(SaveAsName);
            OpenInQView(File);
            QView->AskSaveName = [this](QString &Chosen, int &Index, int &) {
                Chosen = SaveAsName;
                Index = 7; // PNG
                return true;
            };
            QView->NRotate270Click(3);
            QView->MenuSaveAsClick();
            QView.reset();
            SavedAs = QFileInfo::exists(SaveAsName);
        } else if (R == "OvixQView: turn, 覆盖原图" || R == "OvixQView: flip, 覆盖原图") {
            OpenInQView(File);
            QView->NRotate270Click(R == "OvixQView: turn, 覆盖原图" ? 3 : 4);
            FakeLibraryAnswer(1);
            // A type the quick viewer cannot write goes to 另存为: a dialog that writes no source.
            // The watch ends with the save, so it never outlives this row.
            QTimer Watch;
            QObject::connect(&Watch, &QTimer::timeout, [this] {
                if (QWidget *Dialog = QApplication::activeModalWidget()) {
                    OfferedSaveAs = true;
                    Dialog->close();
                }
            });
            Watch.start(10);
            QView->MenuSaveClick();
            Watch.stop();
            QView.reset();
        } else if (R == "batch: 右旋 into the source folder" || R == "batch: 左右翻转 into the source folder") {
            TBatchRunner Batch;
            Batch.Info.SaveToSelf = 1;
            Batch.Info.OverSaveType = 1;
            Batch.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
            Batch.Files = {File};
            Batch.Actions = {R == "batch: 右旋 into the source folder" ? QStringLiteral("t=3,Type=2,UnLoss=1")
                                                                      : QStringLiteral("t=3,Type=3,UnLoss=1")};
            const TBatchReport Report = Batch.Run();
            Boxes << Report.Notes;
            // A type the batch cannot write goes to a JPEG beside it: no rewrite.
            WroteElsewhere = !Report.Outputs.value(0).isEmpty() && Report.Outputs.value(0) != File;
        } else if (R == "冲印导出") {
            const QString Out = Dir.path() + "/lab";
            QDir(Out).removeRecursively();
            QDir().mkpath(Out);
            std::vector<TPhotoLabRow> Rows(1);
            Rows[0].FileName = File;
            Rows[0].Offset = QStringLiteral("0, 0");
            QStringList Failed;
            ExportLabPhotos(Rows, Out, {}, &Failed);
            Boxes << Failed;
        }
        Q_UNUSED(S);
        return Boxes.join('\n');
    }

    // Every rewrite road over each case (defined with the table below).
    void RewriteTable(const std::vector<TRewriteCase> &Cases);

    QString Pics, Made, SaveAsName;
    bool SavedAs = false, WroteElsewhere = false, OfferedSaveAs = false;
};

} // namespace

// Every road over every source: the source keeps its md5, and the road says
// why it wrote nothing over it.
TEST_F(LoadFacts, NoRoadRewritesACutOrManyFramedSourceAsLess)
{
    const QString Cut = QStringLiteral("图片文件不完整");
    const QString Frames = QStringLiteral("多帧图片（%1 帧）");
    const TRoad Roads[] = {
        {"view: 右旋, Ctrl+Shift+S", Cut, ""},
        {"view: edit, 覆盖保存 in the leave question", Cut, ""},
        {"view: 右旋, tool bar 保存 as 覆盖保存", Cut, ""},
        {"view: 右旋, 另存为", QStringLiteral("原图文件不完整，已保存其中能读出的部分"), ""},
        {"browser: 右旋", Cut, Frames},
        {"OvixQView: turn, 覆盖原图", Cut, ""},
        {"batch: 右旋 into the source folder", QStringLiteral("文件不完整"), Frames},
        {"冲印导出", QStringLiteral("（文件不完整）"), ""},
    };
    for (const TSource &S : Sources()) {
        for (const TRoad &Road : Roads) {
            SCOPED_TRACE(S.Name.toStdString() + " / " + Road.Name);
            const QString File = Fresh(S);
            ASSERT_FALSE(HasFatalFailure());
            const QByteArray Before = FileMd5(File);
            // The load itself tells what it learned.
            TBitmap Loaded;
            int Index = 0, Count = 0;
            const bool Loads = LoadPictureFrame(Loaded, File, Index, Count, 1);
            if (Loads) {
                EXPECT_EQ(Loaded.LoadFacts.Incomplete, S.Incomplete);
                EXPECT_EQ(Loaded.LoadFacts.FrameCount, S.Frames);
                EXPECT_EQ(Count, S.Frames);
            } else if (!S.MayNotLoad) {
                ADD_FAILURE() << "does not load";
            }
            SavedAs = WroteElsewhere = OfferedSaveAs = false;
            const QString Words = Run(Road.Name, File, S);
            EXPECT_EQ(FileMd5(File), Before);
            const QString Expected =
                S.Incomplete ? Road.IncompleteWords : Road.FramesWords.isEmpty() ? QString() : Road.FramesWords.arg(S.Frames);
            if (!Expected.isEmpty() && !WroteElsewhere && !OfferedSaveAs && Loads) {
                EXPECT_TRUE(Words.contains(Expected)) << Words.toStdString();
            }
            if (std::string(Road.Name) == "view: 右旋, 另存为" && S.Incomplete && Loads) {
                EXPECT_TRUE(SavedAs);
            }
            // The view window says it where the user looks.
            if (std::string(Road.Name).rfind("view:", 0) == 0 && S.Incomplete && !SavedAs && Loads) {
                EXPECT_TRUE(View->windowTitle().contains(Cut)) << View->windowTitle().toStdString();
            }
            View->DiscardEdits();
            MyViewContent.Modified = false;
            View->hide();
        }
    }
}

} // namespace startup_test_load_facts

namespace startup_test_load_facts {

namespace {

quint32 Crc32(const QByteArray &Bytes)
{
    quint32 Crc = 0xFFFFFFFFu;
    for (const char C : Bytes) {
        Crc ^= uint8_t(C);
        for (int k = 0; k < 8; ++k)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

QByteArray BE32(quint32 V)
{
    const char Bytes[] = {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
    return QByteArray(Bytes, 4);
}

QByteArray PngChunk(const QByteArray &Type, const QByteArray &Data)
{
    return BE32(quint32(Data.size())) + Type + Data + BE32(Crc32(Type + Data));
}

// A complete black PNG of W x H at one bit a pixel: a picture over the bitmap
// limit in a few hundred kilobytes.
void WriteBigPng(const QString &File, int W, int H)
{
    const int Row = 1 + (W + 7) / 8;
    const QByteArray Raw(qsizetype(Row) * H, '\0');
    const QByteArray Packed = qCompress(Raw, 9).mid(4); // the zlib stream without Qt's length
    QByteArray Head = BE32(quint32(W)) + BE32(quint32(H));
    Head += QByteArray("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, no interlace
    WriteBytes(File, "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", Head) + PngChunk("IDAT", Packed) + PngChunk("IEND", {}));
}

// A complete black JPEG of W x H (progressive when asked), coded by cjpeg
// from a sparse PGM.
void WriteBigJpeg(const QString &File, int W, int H, bool Progressive = false)
{
    const QString Pgm = File + ".pgm";
    {
        QFile F(Pgm);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        const QByteArray Head = QStringLiteral("P5\n%1 %2\n255\n").arg(W).arg(H).toLatin1();
        F.write(Head);
        ASSERT_TRUE(F.resize(Head.size() + qint64(W) * H));
    }
    QProcess P;
    QStringList Args{"-grayscale", "-quality", "50", "-outfile", File, Pgm};
    if (Progressive)
        Args.prepend("-progressive");
    P.start("cjpeg", Args);
    ASSERT_TRUE(P.waitForFinished(300000));
    QFile::remove(Pgm);
    ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
}

// What a written file holds, read back by Qt's own readers.
struct TReadBack {
    int Width = 0, Height = 0, Frames = 0;
    bool ClearCorner = false; // the top left pixel is transparent
    bool RedMiddle = false;   // the middle pixel is opaque red
    QByteArray Head;
};

TReadBack ReadBack(const QString &File)
{
    TReadBack R;
    QImageReader Reader(File);
    Reader.setDecideFormatFromContent(true);
    R.Frames = Reader.imageCount();
    const QImage Image = Reader.read();
    R.Width = Image.width();
    R.Height = Image.height();
    if (!Image.isNull()) {
        R.ClearCorner = qAlpha(Image.pixel(0, 0)) == 0;
        const QRgb Mid = Image.pixel(Image.width() / 2, Image.height() / 2);
        R.RedMiddle = qAlpha(Mid) == 255 && qRed(Mid) > 200 && qGreen(Mid) < 60 && qBlue(Mid) < 60;
    }
    R.Head = ReadBytes(File).left(6);
    return R;
}

constexpr int BigPngSide = 16400, BigJpegSide = 16401; // over 16384 x 16384 pixels

// A source of the rewrite table: how it is made, and what every road does with it.
struct TRewriteCase {
    QString Name;
    std::function<void(const QString &File)> Make;
    // A road writes the source (true) and it reads back whole with its
    // transparency, or it leaves it and says Words.
    bool Written;
    QString Words;
    // 另存为 under a new name writes the whole picture with its
    // transparency there; else, with CopyWords, it says them and writes
    // nothing, or with CopyPart writes the part that was read and says them.
    bool CopyWritten = false;
    QString CopyWords;
    bool CopyPart = false;
    bool PartTurned = true; // a picture of several pages is written as read, unturned
};

// Turns, flips, saves over and 另存为 in every window over each case: what
// each road writes over its file holds all the file held (size,
// transparency), and a road that cannot says why, in the one text every
// window shows, leaving the file byte for byte.
void LoadFacts::RewriteTable(const std::vector<TRewriteCase> &Cases)
{
    struct TAction {
        const char *Road;
        bool Turns;       // quarter turn (sides swap); else a flip or an edit
        bool NewName;     // writes another file (SaveAsName)
        bool SaysRefusal; // shows the source's words when it refuses
        bool Saves = true;
    };
    const TAction Actions[] = {
        {"browser: 右旋", true, false, true},
        {"browser: 左右翻转", false, false, true},
        {"view: 右旋, tool bar 保存 as 覆盖保存", true, false, true},
        {"view: 左右翻转, tool bar 保存 as 覆盖保存", false, false, true},
        {"view: edit, 覆盖保存 in the leave question", false, false, false},
        {"view: 右旋, 另存为 under its own name", true, false, true},
        // An edit that cannot run says why where the file holds more than the window can edit.
        {"view: 变暗", false, false, false, false},
        {"view: 右旋, 另存为", true, true, true},
        {"OvixQView: turn, 覆盖原图", true, false, true},
        {"OvixQView: flip, 覆盖原图", false, false, true},
        {"OvixQView: turn, 另存为", true, true, true},
        {"batch: 右旋 into the source folder", true, false, true},
        {"batch: 左右翻转 into the source folder", false, false, true},
    };
    for (const TRewriteCase &C : Cases) {
        const QString Master = Made + "/master-" + C.Name;
        C.Make(Master);
        ASSERT_FALSE(HasFatalFailure()) << C.Name.toStdString();
        const TReadBack Before = ReadBack(Master);
        for (const TAction &A : Actions) {
            SCOPED_TRACE(C.Name.toStdString() + " / " + A.Road);
            const TSource S{C.Name, [&Master](const QString &, const QString &File) { WriteBytes(File, ReadBytes(Master)); }};
            const QString File = Fresh(S);
            const QByteArray Md5Before = FileMd5(File);
            SavedAs = WroteElsewhere = OfferedSaveAs = false;
            const QString Words = Run(A.Road, File, S);
            const bool NoteOnly = std::string(A.Road) == "view: edit, 覆盖保存 in the leave question";
            if (!A.Saves) {
                EXPECT_EQ(FileMd5(File), Md5Before);
                if (!C.CopyWords.isEmpty() && !C.CopyPart)
                    EXPECT_TRUE(Words.contains(C.CopyWords)) << Words.toStdString();
            } else if (A.NewName) {
                // The source stays; a new file holds the whole picture where one was written.
                EXPECT_EQ(FileMd5(File), Md5Before);
                if (C.CopyWritten) {
                    ASSERT_TRUE(SavedAs) << Words.toStdString();
                    const TReadBack After = ReadBack(SaveAsName);
                    EXPECT_EQ(After.Width, Before.Height);
                    EXPECT_EQ(After.Height, Before.Width);
                    EXPECT_TRUE(After.ClearCorner);
                    EXPECT_TRUE(After.RedMiddle);
                } else if (C.CopyPart) {
                    // The part read, at the picture's size (turned), and the words that say so.
                    EXPECT_TRUE(SavedAs) << Words.toStdString();
                    EXPECT_TRUE(Words.contains(C.CopyWords)) << Words.toStdString();
                    const TReadBack After = ReadBack(SaveAsName);
                    using namespace incompletefiles;
                    EXPECT_EQ(After.Width, C.PartTurned ? IncompleteHeight : IncompleteWidth);
                    EXPECT_EQ(After.Height, C.PartTurned ? IncompleteWidth : IncompleteHeight);
                } else if (!C.CopyWords.isEmpty()) {
                    EXPECT_TRUE(Words.contains(C.CopyWords)) << Words.toStdString();
                }
            } else if (C.Written && !NoteOnly) {
                const TReadBack After = ReadBack(File);
                EXPECT_NE(FileMd5(File), Md5Before) << Words.toStdString();
                EXPECT_EQ(After.Width, A.Turns ? Before.Height : Before.Width);
                EXPECT_EQ(After.Height, A.Turns ? Before.Width : Before.Height);
                EXPECT_EQ(After.Frames, 1);
                EXPECT_TRUE(After.ClearCorner) << "the transparent ground is kept";
                EXPECT_TRUE(After.RedMiddle);
                EXPECT_EQ(After.Head, Before.Head) << "written in the file's own type and version";
            } else if (!C.Written) {
                EXPECT_EQ(FileMd5(File), Md5Before) << Words.toStdString();
                if (A.SaysRefusal && !C.Words.isEmpty())
                    EXPECT_TRUE(Words.contains(C.Words)) << Words.toStdString();
                if (C.Name == "noise.jpg" && std::string(A.Road).rfind("browser:", 0) == 0)
                    EXPECT_TRUE(Words.contains(QStringLiteral("无法读取图片文件"))) << Words.toStdString();
            }
            // A picture that cannot be read is named as such by OvixQView's 另存为 too.
            if (C.Name == "noise.jpg" && std::string(A.Road) == "OvixQView: turn, 另存为")
                EXPECT_TRUE(Words.contains(QStringLiteral("无法读取图片文件"))) << Words.toStdString();
            View->DiscardEdits();
            MyViewContent.Modified = false;
            View->hide();
        }
    }
}

} // namespace

TEST_F(LoadFacts, EveryRewriteWritesAllTheFileHeldOrSaysWhy)
{
    const QString Clear = QStringLiteral("图片有透明部分，改写后会失去透明");
    const QString Frames = QStringLiteral("多帧图片（%1 帧），改写后只剩一帧");
    const std::vector<TRewriteCase> Cases = {
        {"big.png", [](const QString &F) { WriteBigPng(F, BigPngSide, BigPngSide); }, false,
         PictureTooBigText(BigPngSide, BigPngSide), false, PictureTooBigText(BigPngSide, BigPngSide)},
        {"big.jpg", [](const QString &F) { WriteBigJpeg(F, BigJpegSide, BigJpegSide); }, false,
         PictureTooBigText(BigJpegSide, BigJpegSide), false, PictureTooBigText(BigJpegSide, BigJpegSide)},
        {"clear.gif",
         [](const QString &F) {
             RunTool("convert", {"-size", "120x80", "xc:none", "-fill", "red", "-draw", "circle 60,40 60,10", "gif:" + F});
         },
         true, QString(), true, QString()},
        {"clear.png",
         [](const QString &F) {
             RunTool("convert", {"-size", "120x80", "xc:none", "-fill", "red", "-draw", "circle 60,40 60,10", "png32:" + F});
         },
         true, QString(), true, QString()},
        // A PNG with alpha under a JPEG name: a JPEG written over it would lose the alpha.
        {"clear-png.jpg",
         [](const QString &F) {
             RunTool("convert", {"-size", "120x80", "xc:none", "-fill", "red", "-draw", "circle 60,40 60,10", "png32:" + F});
         },
         false, Clear, true, QString()},
        {"anim3.gif", [](const QString &F) { RunTool("convert", GifFrames.mid(0, 5) + QStringList{"gif:" + F}); }, false,
         Frames.arg(3), false, Frames.arg(3)},
        // A screen 65456 wide with two frames of 1 x 2304.
        {"wide.gif",
         [](const QString &F) {
             RunTool("convert", {"-size", "1x2304", "xc:red", "xc:blue", "-set", "page", "65456x2304+0+0", "gif:" + F});
         },
         false, Frames.arg(2), false, Frames.arg(2)},
        {"noise.jpg",
         [](const QString &F) {
             QByteArray Bytes;
             for (int i = 0; i < 4000; ++i)
                 Bytes += char((i * 7919 + 13) % 251);
             WriteBytes(F, Bytes);
         },
         false, QString(), false, QString()},
    };
    RewriteTable(Cases);
}

// The same roads over a large icon and over files cut where a reader may
// miss it: the icon comes back at its own size with its alpha; every cut
// file is left as it was with "图片文件不完整", and 另存为 writes the part read.
TEST_F(LoadFacts, EveryRewriteOfACutFileOrALargeIconWritesAllOrSaysWhy)
{
    using namespace incompletefiles;
    const QString Cut = QStringLiteral("图片文件不完整");
    const QString Part = QStringLiteral("原图文件不完整，已保存其中能读出的部分");
    // One file of a format's incomplete set.
    const auto From = [this](TIncompleteSet (*Make)(const QString &), std::function<QString(const TIncompleteSet &)> Pick) {
        return [this, Make, Pick](const QString &File) {
            const QString Set = Made + "/set-" + QFileInfo(File).fileName();
            QDir().mkpath(Set);
            WriteBytes(File, ReadBytes(Pick(Make(Set))));
        };
    };
    const std::vector<TRewriteCase> Cases = {
        {"icon256.ico",
         [](const QString &F) {
             RunTool("convert", {"-size", "256x256", "xc:none", "-fill", "red", "-draw", "circle 128,128 128,40", "ico:" + F});
         },
         true, QString(), true, QString()},
        {"cut.jpg", From(detail::MakeJpeg, [](const TIncompleteSet &S) { return S.Cut; }), false, Cut, false, Part, true},
        // A third of the bytes ends inside the image data.
        {"cut-data.png", From(detail::MakePng, [](const TIncompleteSet &S) { return S.Cut; }), false, Cut, false, Part,
         true},
        {"cut-palette.pcx", From(detail::MakePcx, [](const TIncompleteSet &S) { return S.AlsoCut.value(0); }), false, Cut,
         false, Part, true},
        // Cut and of two pages: every window names the pages.
        {"cut-page2.tif", From(detail::MakeTiff, [](const TIncompleteSet &S) { return S.AlsoCut.value(0); }), false,
         QStringLiteral("多帧图片（2 帧），改写后只剩一帧"), false, Part, true, false},
    };
    RewriteTable(Cases);
}

// Bits a sample of a written file as ImageMagick reads it; 0 when it does not.
int StoredDepth(const QString &File)
{
    QProcess P;
    P.start("identify", {"-format", "%z", File + "[0]"});
    if (!P.waitForFinished(60000) || P.exitCode() != 0)
        return 0;
    return QString::fromLatin1(P.readAllStandardOutput()).trimmed().toInt();
}

// 16-bit pictures in every window that writes over its file: whatever road
// loads them (OvixQView's plain load, the batch's, the view window's and the
// browser's that keep alpha) knows the depth, so none writes the file back
// with 8 bits without a word: it keeps 16 bits, or leaves the file and says why,
// or asks first.
TEST_F(LoadFacts, NoRoadWritesADeepPictureBackAsEightBitsSilently)
{
    const QStringList Drawn{"-size", "48x32", "gradient:red-blue", "-fill", "lime", "-draw", "rectangle 4,4 12,12", "-alpha", "off",
                            "-depth", "16"};
    const struct {
        const char *Name;
        QStringList Args;
    } Deep[] = {
        {"deep.tif", Drawn},
        {"deep.ppm", Drawn},
        // Plain (text) maps, grey and colour.
        {"deep.pgm", Drawn + QStringList{"-colorspace", "gray", "-compress", "none"}},
        {"deep-plain.ppm", Drawn + QStringList{"-compress", "none"}},
        {"deep.png", Drawn + QStringList{"-define", "png:bit-depth=16", "-define", "png:color-type=2"}},
        {"deep.psd", Drawn},
    };
    const char *Roads[] = {
        "OvixQView: turn, 覆盖原图", "OvixQView: flip, 覆盖原图", "batch: 右旋 into the source folder",
        "batch: 左右翻转 into the source folder", "browser: 右旋", "view: 右旋, tool bar 保存 as 覆盖保存",
    };
    for (const auto &D : Deep) {
        const QString Name = QString::fromLatin1(D.Name);
        const QString Master = Made + "/master-" + Name;
        RunTool("convert", D.Args + QStringList{Master});
        ASSERT_GE(StoredDepth(Master), 16) << D.Name;
        for (const char *Road : Roads) {
            SCOPED_TRACE(std::string(D.Name) + " / " + Road);
            const TSource S{Name, [&Master](const QString &, const QString &File) { WriteBytes(File, ReadBytes(Master)); }};
            const QString File = Fresh(S);
            TBitmap Loaded;
            int Index = 0, Count = 0;
            ASSERT_TRUE(LoadPictureFrame(Loaded, File, Index, Count, 1));
            EXPECT_EQ(Loaded.LoadFacts.BitsPerSample, 16);
            const QByteArray Before = FileMd5(File);
            SavedAs = WroteElsewhere = OfferedSaveAs = false;
            const QString Words = Run(Road, File, S);
            if (FileMd5(File) == Before) {
                if (!WroteElsewhere && !OfferedSaveAs)
                    EXPECT_FALSE(Words.isEmpty());
            } else {
                EXPECT_TRUE(StoredDepth(File) >= 16 || Words.contains(QStringLiteral("8位"))) << Words.toStdString();
            }
            View->DiscardEdits();
            MyViewContent.Modified = false;
            View->hide();
        }
    }
}

// A 4000 x 3000 JPEG cut to a third: 另存为 under a new name in OvixQView and
// the view window writes the part read at the picture's own size (turned
// where the road turns), and says it is the part read.
TEST_F(LoadFacts, TheSavedPartOfACutPhotoHasItsFullSize)
{
    const TSource S{"cut-4000.jpg", [](const QString &, const QString &File) {
                        RunTool("convert", {"-size", "4000x3000", "gradient:red-blue", "-quality", "80", "jpeg:" + File});
                        QFile F(File);
                        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
                        ASSERT_TRUE(F.resize(F.size() / 3));
                    }};
    const QString Part = QStringLiteral("原图文件不完整，已保存其中能读出的部分");
    const QString File = Fresh(S);
    ASSERT_FALSE(HasFatalFailure());
    {
        TBitmap Loaded;
        ASSERT_TRUE(LoadPictureFile(Loaded, File, 1));
        EXPECT_EQ(Loaded.Width(), 4000);
        EXPECT_TRUE(Loaded.LoadFacts.Incomplete);
    }
    // OvixQView's 另存为 of the picture as shown.
    Boxes.clear();
    SaveAsName = Dir.path() + "/saved-plain.png";
    OpenInQView(File);
    QView->AskSaveName = [this](QString &Chosen, int &Index, int &) {
        Chosen = SaveAsName;
        Index = 7; // PNG
        return true;
    };
    QView->MenuSaveAsClick();
    QView.reset();
    EXPECT_TRUE(Boxes.join('\n').contains(Part)) << Boxes.join('\n').toStdString();
    EXPECT_EQ(QImageReader(SaveAsName).size(), QSize(4000, 3000));
    // The turning roads of both windows.
    for (const char *Road : {"OvixQView: turn, 另存为", "view: 右旋, 另存为"}) {
        SCOPED_TRACE(Road);
        SavedAs = false;
        const QString Words = Run(Road, Fresh(S), S);
        EXPECT_TRUE(SavedAs);
        EXPECT_TRUE(Words.contains(Part)) << Words.toStdString();
        EXPECT_EQ(QImageReader(SaveAsName).size(), QSize(3000, 4000));
        View->DiscardEdits();
        MyViewContent.Modified = false;
        View->hide();
    }
}

// A progressive JPEG over the limit, which no reduced decode shows: OvixQView
// names it by its size, and the browser's double-click says why it opens
// nothing.
TEST_F(LoadFacts, APictureThatCannotBeShownIsNamedByItsSize)
{
    const TSource S{"big-progressive.jpg", [](const QString &, const QString &File) {
                        WriteBigJpeg(File, BigJpegSide, BigJpegSide, true);
                    }};
    const QString File = Fresh(S);
    ASSERT_FALSE(HasFatalFailure());
    const QString Size = QStringLiteral("%1x%1").arg(BigJpegSide);
    OpenInQView(File);
    EXPECT_TRUE(QView->Caption().contains("  " + Size + "  ")) << QView->Caption().toStdString();
    QView.reset();
    Boxes.clear();
    Select(S.Name);
    if (Main->FrameImageView1->FileName.isEmpty()) {
        Main->FileLBDblClick();
        EXPECT_TRUE(Boxes.join('\n').contains(PictureTooBigText(BigJpegSide, BigJpegSide))) << Boxes.join('\n').toStdString();
    } else {
        // Shown reduced: the preview says the size instead.
        EXPECT_EQ(Main->FrameImageView1->GetPictureWidth(), BigJpegSide);
    }
}

// A few bytes that claim a huge picture, shown in each window: the browser's
// preview and thumbnails, the view window and OvixQView make nothing near the
// claimed size.
TEST_F(LoadFacts, AClaimedSizeIsNeverMadeInAnyWindow)
{
    using namespace incompletefiles;
    constexpr size_t Most = size_t(64) << 20;
    for (const TIncompleteMaker &M : IncompleteMakers()) {
        const QString Set = Made + "/claims-" + QString::fromLatin1(M.Format);
        QDir().mkpath(Set);
        for (const QString &Claim : M.Make(Set).Claims) {
            const TSource S{QFileInfo(Claim).fileName(),
                            [Claim](const QString &, const QString &File) { WriteBytes(File, ReadBytes(Claim)); }};
            const QString File = Fresh(S);
            SCOPED_TRACE(S.Name.toStdString());
            EXPECT_LE(LargestAllocation([&] {
                          // The preview, then the thumbnail's answer, made or failed.
                          bool Answered = false;
                          const QMetaObject::Connection Done = QObject::connect(
                              Main->MyFileLB, &TCustomVirtualExplorerListviewEx::ThumbnailDone, Main.get(),
                              [&](const QString &Of, bool) { Answered = Answered || Of == File; });
                          Select(S.Name);
                          EXPECT_TRUE(QTest::qWaitFor([&] { return Answered || Node(S.Name)->Thumb.State >= 2; }, 60000));
                          QObject::disconnect(Done);
                          Settle();
                      }),
                      Most)
                << "browser";
            EXPECT_LE(LargestAllocation([&] {
                          View->ShowViewWindow(-1, File);
                          View->show();
                          QTest::qWaitFor([this] { return !View->FullPicturePending(); }, 60000);
                          Settle();
                      }),
                      Most)
                << "view window";
            View->hide();
            EXPECT_LE(LargestAllocation([&] {
                          TBitmap Thumb;
                          int W = 0, H = 0, Exif = 0;
                          LoadListThumbnail(Thumb, File, 160, 120, true, W, H, Exif);
                      }),
                      Most)
                << "thumbnail";
            EXPECT_LE(LargestAllocation([&] {
                          OpenInQView(File);
                          Settle();
                      }),
                      Most)
                << "OvixQView";
            QView.reset();
        }
    }
}

} // namespace startup_test_load_facts

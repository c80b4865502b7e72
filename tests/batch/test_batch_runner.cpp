// The batch runner over folders made by the tests.
#include "tests/batch/qstring_printer.h"
#include "batch/uBatchRunner.h"
#include "tests/common/TestBitmaps.h"

#include "batch/uBatchAction.h"
#include "batch/uBatchFrameStep.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "pictures/gif/GifPicture.h"
#include "platform/files/TempFiles.h"
#include "tests/common/CameraTiff.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/FuseVolume.h"
#include "tests/common/HeldLibrary.h"
#include "tests/common/StoredSamples.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

using testbitmaps::FillSolid;

// A picture with a pattern that differs per Seed.
void Pattern(TBitmap &Bmp, int W, int H, int Seed)
{
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *P = Bmp.ScanLine(y) + x * 3;
            P[0] = uint8_t(x * 4 + Seed * 31);
            P[1] = uint8_t(y * 5 + Seed * 17);
            P[2] = uint8_t((x + y) * 3);
        }
}

void MakePicture(const QString &Name, int W, int H, int Seed = 0)
{
    const bool Jpeg = Name.endsWith(QStringLiteral(".jpg"));
    TBitmap Bmp;
    Pattern(Bmp, W, H, Seed);
    ASSERT_TRUE(SavePictureFile(Bmp, Name, Jpeg ? 90 : 6, QString(), 5, 0, 0)) << qPrintable(Name);
}

QByteArray Digest(const QString &Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256);
}

// Every file under the folder with its digest.
QMap<QString, QByteArray> Snapshot(const QString &Folder)
{
    QMap<QString, QByteArray> Result;
    QDirIterator It(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Name = It.next();
        Result.insert(QDir(Folder).relativeFilePath(Name), Digest(Name));
    }
    return Result;
}

QSize PictureSize(const QString &Name)
{
    TBitmap B;
    return LoadPictureFile(B, Name, 1) ? QSize(B.Width(), B.Height()) : QSize();
}

class BatchRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        Src = Dir.filePath(QStringLiteral("src"));
        Out = Dir.filePath(QStringLiteral("out"));
        QDir().mkpath(Src);
        QDir().mkpath(Out);
        Runner.Info.SaveToSelf = 0;
        Runner.Info.SaveTo = Out;
    }

    QString InSrc(const QString &Name) const { return Src + QLatin1Char('/') + Name; }
    QString InOut(const QString &Name) const { return Out + QLatin1Char('/') + Name; }

    QTemporaryDir Dir;
    QString Src, Out;
    TBatchRunner Runner;
};

} // namespace

TEST_F(BatchRunner, ResizeSizes)
{
    const struct {
        const char *Action;
        int W, H, NW, NH;
    } Cases[] = {
        {"t=1,Size=0,px=800/1", 400, 300, 1067, 800},  // shorter side, enlarged
        {"t=1,Size=1,px=50", 1001, 601, 500, 300},     // halves to even
        {"t=1,Size=0,px=100/0", 300, 200, 100, 67},    // longer side
        {"t=1,Size=0,px=100/0", 60, 40, 60, 40},       // never enlarged
        {"t=1,Size=0,px=50/3", 200, 100, 100, 50},     // height
        {"t=1,Size=2,px=30/70", 200, 100, 30, 70},     // exact
    };
    int I = 0;
    for (const auto &C : Cases) {
        const QString Name = InSrc(QStringLiteral("p%1.png").arg(I++));
        MakePicture(Name, C.W, C.H);
        Runner.Files = {Name};
        Runner.Actions = {QString::fromLatin1(C.Action)};
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << C.Action;
        EXPECT_EQ(PictureSize(R.Outputs[0]), QSize(C.NW, C.NH)) << C.Action;
    }
}

TEST_F(BatchRunner, PresetKeepsSizeAtQuality85AndLargeJpegsShrinkOnLoad)
{
    const QString Small = InSrc(QStringLiteral("s.jpg")), Large = InSrc(QStringLiteral("l.jpg"));
    MakePicture(Small, 400, 100);
    MakePicture(Large, 1700, 1000, 3);
    Runner.Files = {Small, Large};
    Runner.SetActionText(QStringLiteral("宽度500$#,t=101,Size=0,px=500/2,SaveQty=85,SaveExif=0"));
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 2);
    EXPECT_EQ(R.Outputs[0], InOut(QStringLiteral("s.jpg")));
    EXPECT_EQ(PictureSize(R.Outputs[0]), QSize(400, 100));
    // The same bytes as the decoded source saved at quality 85 without EXIF.
    TBitmap Decoded;
    ASSERT_TRUE(LoadPictureFile(Decoded, Small, 1));
    const QString Reference = Dir.filePath(QStringLiteral("ref.jpg"));
    ASSERT_TRUE(SavePictureFile(Decoded, Reference, 85, QString(), 5, 0, 0));
    EXPECT_EQ(Digest(R.Outputs[0]), Digest(Reference));
    EXPECT_EQ(PictureSize(R.Outputs[1]), QSize(500, 294));
}

TEST_F(BatchRunner, NumberedNamesLeaveExistingFiles)
{
    const QString A = InSrc(QStringLiteral("a.jpg"));
    MakePicture(A, 40, 30);
    MakePicture(InOut(QStringLiteral("a.jpg")), 10, 10, 1);
    MakePicture(InOut(QStringLiteral("a_1.jpg")), 10, 10, 2);
    const auto Before = Snapshot(Out);
    Runner.Files = {A};
    Runner.Actions = {QStringLiteral("t=38")};
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 1);
    EXPECT_EQ(R.Outputs[0], InOut(QStringLiteral("a_2.jpg")));
    for (auto It = Before.begin(); It != Before.end(); ++It)
        EXPECT_EQ(Digest(InOut(It.key())), It.value()) << qPrintable(It.key());
}

TEST_F(BatchRunner, PromptAnswers)
{
    QStringList Files;
    for (int i = 0; i < 4; ++i) {
        Files << InSrc(QStringLiteral("p%1.png").arg(i));
        MakePicture(Files.last(), 20, 20, i);
        MakePicture(InOut(QStringLiteral("p%1.png").arg(i)), 8, 8, 9);
    }
    const auto Before = Snapshot(Out);
    Runner.Files = Files;
    Runner.Actions = {QStringLiteral("t=38")};
    Runner.Info.OverSaveType = 1;

    // "全部略过": asked once, every existing file skipped.
    {
        int Asked = 0;
        Runner.OnExistPrompt = [&](const QString &Source, const QString &Target, bool AllowAll) {
            EXPECT_TRUE(Source.isEmpty());
            EXPECT_TRUE(AllowAll);
            EXPECT_EQ(Target, InOut(QStringLiteral("p0.png")));
            ++Asked;
            return int(eaSkipAll);
        };
        const TBatchReport R = Runner.Run();
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(R.Skipped, 4);
        EXPECT_EQ(Snapshot(Out), Before);
    }
    // "覆盖" for one file, "备份" for the next, then cancel: the run stops there.
    {
        TBatchRunner Second;
        Second.Files = Files;
        Second.Actions = Runner.Actions;
        Second.Info = Runner.Info;
        Second.Threads = 4;
        const int Answers[] = {eaOverwrite, eaBackup, eaCancel};
        int Asked = 0;
        Second.OnExistPrompt = [&](const QString &, const QString &, bool) { return Answers[Asked++]; };
        const TBatchReport R = Second.Run();
        EXPECT_EQ(Asked, 3);
        EXPECT_TRUE(R.Stopped);
        EXPECT_EQ(R.Saved, 2);
        EXPECT_EQ(R.Outputs[0], InOut(QStringLiteral("p0.png")));
        EXPECT_EQ(R.Outputs[1], InOut(QStringLiteral("p1_1.png")));
        EXPECT_EQ(R.Outcomes[2], TBatchOutcome::NotProcessed);
        EXPECT_EQ(R.Outcomes[3], TBatchOutcome::NotProcessed);
        EXPECT_NE(Digest(InOut(QStringLiteral("p0.png"))), Before[QStringLiteral("p0.png")]);
        EXPECT_EQ(Digest(InOut(QStringLiteral("p2.png"))), Before[QStringLiteral("p2.png")]);
        EXPECT_FALSE(QFile::exists(InOut(QStringLiteral("p2_1.png"))));
        EXPECT_EQ(Second.PromptAnswer(), int(eaCancel));
    }
}

TEST_F(BatchRunner, SourcesAreReplacedOnlyWhenResultsGoBesideThem)
{
    const QString A = InSrc(QStringLiteral("a.png")), B = InSrc(QStringLiteral("b.jpg")), C = InSrc(QStringLiteral("b.png"));
    MakePicture(A, 20, 20, 1);
    MakePicture(B, 20, 20, 2);
    MakePicture(C, 20, 20, 3);
    const auto Before = Snapshot(Src);
    Runner.Files = {A, B, C};
    Runner.Actions = {QStringLiteral("t=38")};
    Runner.Info.OverSaveType = 1;
    Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };

    // The output folder is the sources' folder, results do not go "beside"
    // them, and b.png saved as JPEG would hit b.jpg: all numbered.
    Runner.Info.SaveTo = Src;
    Runner.Info.SaveToJpeg = true;
    TBatchReport R = Runner.Run();
    EXPECT_EQ(R.Saved, 3);
    EXPECT_EQ(R.Outputs[0], InSrc(QStringLiteral("a.jpg")));
    EXPECT_EQ(R.Outputs[1], InSrc(QStringLiteral("b_1.jpg")));
    EXPECT_EQ(R.Outputs[2], InSrc(QStringLiteral("b_2.jpg")));
    for (auto It = Before.begin(); It != Before.end(); ++It)
        EXPECT_EQ(Digest(InSrc(It.key())), It.value()) << qPrintable(It.key());

    // Beside their sources with "全部覆盖": each result replaces its own source.
    TBatchRunner Self;
    Self.Files = {A};
    Self.Actions = {QStringLiteral("t=38")};
    Self.Info.SaveToSelf = 1;
    Self.Info.OverSaveType = 1;
    Self.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
    R = Self.Run();
    EXPECT_EQ(R.Outputs[0], A);
    EXPECT_NE(Digest(A), Before[QStringLiteral("a.png")]);
}

TEST_F(BatchRunner, DamagedPictureBlockedOutputAndCancelAreCountedAndSourcesStay)
{
    QStringList Files;
    for (int i = 0; i < 10; ++i) {
        Files << InSrc(QStringLiteral("p%1.png").arg(i));
        MakePicture(Files.last(), 48, 32, i);
    }
    {
        QFile Bad(Files[1]);
        ASSERT_TRUE(Bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Bad.write("\x89PNG\r\n\x1a\n not a picture at all");
    }
    // An output that cannot be written: a folder holds its name.
    QDir().mkpath(InOut(QStringLiteral("p2.png")));
    const auto Before = Snapshot(Src);
    Runner.Files = Files;
    Runner.Actions = {QStringLiteral("t=1,Size=1,px=50"), QStringLiteral("t=3,Type=2,UnLoss=0")};
    Runner.Info.OverSaveType = 1;
    Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
    Runner.Threads = 1;
    int LastPercent = -1;
    Runner.OnProgress = [&](const TBatchProgress &P) {
        EXPECT_GE(P.Percent, LastPercent);
        LastPercent = P.Percent;
        if (P.Percent >= 50)
            Runner.Stop = true;
    };
    const TBatchReport R = Runner.Run();
    EXPECT_EQ(LastPercent, 100);
    EXPECT_TRUE(R.Stopped);
    EXPECT_EQ(R.Outcomes[0], TBatchOutcome::Saved);
    EXPECT_EQ(R.Outcomes[1], TBatchOutcome::Unreadable);
    EXPECT_EQ(R.Outcomes[2], TBatchOutcome::SaveFailed);
    EXPECT_EQ(R.Unreadable, 1);
    EXPECT_EQ(R.SaveFailed, 1);
    EXPECT_GE(R.NotProcessed, 1);
    EXPECT_EQ(R.Saved + R.Unreadable + R.SaveFailed + R.NotProcessed, 10);
    for (int i = 0; i < 10; ++i) {
        if (R.Outcomes[i] == TBatchOutcome::NotProcessed) {
            EXPECT_FALSE(QFile::exists(InOut(QStringLiteral("p%1.png").arg(i)))) << i;
        } else if (R.Outcomes[i] == TBatchOutcome::Saved) {
            EXPECT_EQ(PictureSize(R.Outputs[i]), QSize(16, 24));
        }
    }
    EXPECT_EQ(Snapshot(Src), Before);
    EXPECT_TRUE(R.Summary().contains(QStringLiteral("失败 2 个"))) << qPrintable(R.Summary());
    EXPECT_EQ(R.Notes.size(), 2);
}

TEST_F(BatchRunner, CutShortJpegIsAFailureNotAGreyPicture)
{
    const QString Whole = InSrc(QStringLiteral("whole.jpg")), Cut = InSrc(QStringLiteral("cut.jpg"));
    MakePicture(Whole, 64, 64, 1);
    MakePicture(Cut, 64, 64, 2);
    {
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() / 2));
    }
    Runner.Files = {Cut, Whole};
    Runner.Actions = {QStringLiteral("t=2,Type=3")};
    const TBatchReport R = Runner.Run();
    EXPECT_EQ(R.Outcomes[0], TBatchOutcome::Unreadable);
    EXPECT_EQ(R.Outcomes[1], TBatchOutcome::Saved);
    EXPECT_FALSE(QFile::exists(InOut(QStringLiteral("cut.png"))));
    EXPECT_TRUE(QFile::exists(InOut(QStringLiteral("whole.png"))));
    EXPECT_TRUE(R.Summary().contains(QStringLiteral("成功 1 个"))) << qPrintable(R.Summary());
    EXPECT_TRUE(R.Summary().contains(QStringLiteral("不完整"))) << qPrintable(R.Summary());

    // The lossless turn of a cut-short file written over itself: refused, the
    // file as it was.
    const QByteArray Before = Digest(Cut);
    TBatchRunner Self;
    Self.Info = Runner.Info;
    Self.Info.SaveToSelf = 1;
    Self.Info.OverSaveType = 1;
    Self.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
    Self.Files = {Cut};
    Self.SetActionText(QStringLiteral("左旋90°$#,t=3,Type=0,UnLoss=1"));
    const TBatchReport T = Self.Run();
    EXPECT_EQ(T.Outcomes.value(0), TBatchOutcome::Unreadable);
    EXPECT_EQ(Digest(Cut), Before);
}

TEST_F(BatchRunner, ParallelRunEqualsSerialRun)
{
    const QString Stamp = Dir.filePath(QStringLiteral("stamp.png"));
    MakePicture(Stamp, 12, 8, 5);
    QStringList Files;
    QDir().mkpath(InSrc(QStringLiteral("more")));
    for (int i = 0; i < 12; ++i) {
        Files << InSrc(QStringLiteral("p%1.%2").arg(i % 6).arg(i < 6 ? QStringLiteral("png") : QStringLiteral("jpg")));
        MakePicture(Files.last(), 60 + i, 40 + i, i);
    }
    // The same name in two folders.
    Files << InSrc(QStringLiteral("more/p0.png"));
    MakePicture(Files.last(), 50, 50, 20);

    TTextAction Text;
    Text.Word = QStringLiteral("<序号>\r\n<原文件名>");
    Text.Cell = 8;
    Text.SrcW = 60;
    Text.FontName = QStringLiteral("DejaVu Sans");
    Text.FontSize = 9;
    TWatermarkAction Mark;
    Mark.File = Stamp;
    Mark.SrcW = 60;
    Mark.Percent = 150;
    Mark.Cell = 0;
    Mark.OffsetX = Mark.OffsetY = 3;
    Mark.Transparency = 30;
    Mark.ShadowOn = true;
    Mark.ShadowDx = Mark.ShadowDy = 2;
    const QStringList Actions = {QStringLiteral("t=1,Size=1,px=150"), Text.Format(), Mark.Format(),
                                 QStringLiteral("t=3,Type=0,UnLoss=0"), QStringLiteral("t=55")};
    Runner.Info.SaveToJpeg = true;  // p0.png and p0.jpg meet in one name
    QMap<QString, QByteArray> Results[2];
    for (int Pass = 0; Pass < 2; ++Pass) {
        const QString Folder = Dir.filePath(QStringLiteral("out%1").arg(Pass));
        QDir().mkpath(Folder);
        TBatchRunner R;
        R.Files = Files;
        R.Actions = Actions;
        R.Info = Runner.Info;
        R.Info.SaveTo = Folder;
        R.Threads = Pass == 0 ? 1 : 6;
        const TBatchReport Report = R.Run();
        ASSERT_EQ(Report.Saved, Files.size());
        Results[Pass] = Snapshot(Folder);
    }
    EXPECT_EQ(Results[0].size(), Files.size());
    EXPECT_EQ(Results[0], Results[1]);
    EXPECT_TRUE(Results[0].contains(QStringLiteral("p0_2.jpg")));
}

TEST_F(BatchRunner, SequenceNumberCountsPerPicture)
{
    // Two identical pictures: "<序号>" makes their results differ, a fixed text does not.
    for (const char *Name : {"a.png", "b.png"})
        MakePicture(InSrc(QString::fromLatin1(Name)), 40, 20);
    for (const QString &Word : {QStringLiteral("<序号>"), QStringLiteral("07")}) {
        TTextAction Text;
        Text.Word = Word;
        Text.Cell = 4;
        Text.SrcW = 40;
        Text.FontName = QStringLiteral("DejaVu Sans");
        Text.FontSize = 10;
        TBatchRunner R;
        R.Files = {InSrc(QStringLiteral("a.png")), InSrc(QStringLiteral("b.png"))};
        R.Actions = {Text.Format()};
        R.Info.SaveToSelf = 0;
        R.Info.SaveTo = Dir.filePath(Word == QStringLiteral("07") ? QStringLiteral("fixed") : QStringLiteral("seq"));
        QDir().mkpath(R.Info.SaveTo);
        const TBatchReport Report = R.Run();
        ASSERT_EQ(Report.Saved, 2);
        const bool Same = Digest(Report.Outputs[0]) == Digest(Report.Outputs[1]);
        EXPECT_EQ(Same, Word == QStringLiteral("07"));
    }
}

// Half-transparent red converted to JPEG, alone or after a resize: the JPEG
// holds the pink the windows show on white.
TEST_F(BatchRunner, JpegOfHalfTransparentPixelsHoldsThemAsShownOnWhite)
{
    TBitmap Half;
    Half.SetPixelFormat(pf32bit);
    Half.SetSize(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t *P = Half.ScanLine(y) + x * 4;
            P[0] = y < 20 ? 0 : 255, P[1] = 0, P[2] = 255, P[3] = 128; // red, and magenta below
        }
    Half.SetAlphaFormat(afDefined);
    const QString A = InSrc(QStringLiteral("half.png"));
    ASSERT_TRUE(SavePictureWithAlpha(Half, A, 6));
    for (const QStringList &Actions : {QStringList{"t=2,Type=1"}, QStringList{"t=1,Size=1,px=50", "t=2,Type=1"}}) {
        SCOPED_TRACE(Actions.join('|').toStdString());
        Runner.Files = {A};
        Runner.Actions = Actions;
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1);
        ASSERT_TRUE(R.Outputs[0].endsWith(".jpg"));
        TBitmap Back;
        ASSERT_TRUE(LoadPictureFile(Back, R.Outputs[0], 1));
        Back.SetPixelFormat(pf24bit);
        const uint8_t *P = Back.ScanLine(5) + 10 * 3;
        EXPECT_GT(P[2], 240);
        EXPECT_NEAR(P[1], 127, 10) << "pink, not red";
        EXPECT_NEAR(P[0], 127, 10);
    }
    QFile::remove(A);
}

TEST_F(BatchRunner, AlphaRunsAndActionsThatSaveNothing)
{
    // A PNG with transparency through resize and convert to PNG stays 32-bit.
    TBitmap Alpha;
    Pattern(Alpha, 40, 40, 1);
    Alpha.SetPixelFormat(pf32bit);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            Alpha.ScanLine(y)[x * 4 + 3] = x < 20 ? 0 : 255;
    Alpha.SetAlphaFormat(afDefined);
    const QString A = InSrc(QStringLiteral("a.png"));
    ASSERT_TRUE(SavePictureWithAlpha(Alpha, A, 6));
    Runner.Files = {A};
    Runner.Actions = {QStringLiteral("t=1,Size=1,px=50"), QStringLiteral("t=2,Type=3")};
    TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 1);
    TBitmap Back;
    ASSERT_TRUE(LoadPictureWithAlpha(Back, R.Outputs[0]));
    ASSERT_EQ(Back.PixelFormat(), pf32bit);
    EXPECT_EQ(Back.Width(), 20);
    EXPECT_LT(Back.ScanLine(10)[1 * 4 + 3], 20);
    EXPECT_GT(Back.ScanLine(10)[18 * 4 + 3], 235);

    // A convert that is not last converts nothing; the last action saves
    // under the source's extension.
    Runner.Actions = {QStringLiteral("t=2,Type=1"), QStringLiteral("t=38")};
    R = Runner.Run();
    EXPECT_EQ(R.Outputs[0], InOut(QStringLiteral("a_1.png")));

    // Unknown and untyped lines do nothing, also as the last line.
    for (const QString &Line : {QStringLiteral("t=99"), QStringLiteral("Size=1"), QStringLiteral("t=2,Type=40")}) {
        Runner.Actions = {Line};
        R = Runner.Run();
        EXPECT_EQ(R.Skipped, 1) << qPrintable(Line);
        EXPECT_TRUE(R.Outputs[0].isEmpty());
    }
    // An unreadable number where the run needs one: nothing is done.
    Runner.Actions = {QStringLiteral("t=38"), QStringLiteral("t=3,Type=x,UnLoss=0")};
    R = Runner.Run();
    EXPECT_FALSE(R.Error.isEmpty());
    EXPECT_EQ(R.NotProcessed, 1);
}

TEST_F(BatchRunner, LosslessRotationInPlace)
{
    const QString A = InSrc(QStringLiteral("a.jpg"));
    MakePicture(A, 64, 32);
    Runner.Files = {A};
    Runner.Info.SaveToSelf = 1;
    Runner.Info.OverSaveType = 1;
    Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwrite); };
    Runner.SetActionText(QStringLiteral("右旋90°$#,t=3,Type=2,UnLoss=1"));
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 1);
    EXPECT_EQ(R.Outputs[0], A);
    EXPECT_EQ(PictureSize(A), QSize(32, 64));
}

// A turn or mirror of a PNG, TIFF or PNM, the one step that changes pixels
// (the lossless box is a JPEG's: here it is off, as in a scheme), turns the
// file through the one turn road, into another folder and over the source
// alike: the outside readers find the same size turned, bits, kind of
// samples, compression and resolution (swapped by a quarter turn),
// ImageMagick the same pixels turned. A 16-bit source keeps its 16 bits in
// place too. Nothing is said of a re-encoding.
TEST_F(BatchRunner, LosslessRotationKeepsTheStoredSamples)
{
    using namespace storedsamples;
    const QStringList Names{"g4.tif", "pal.png", "rgb16.png", "rgb16.ppm"};
    const QString Made = Dir.filePath(QStringLiteral("made"));
    QDir().mkpath(Made);
    const struct {
        int Type, Kind; // the action's type, TurnPictureFile's kind
    } Turns[] = {{2, 3}, {3, 4}};
    Runner.Info.OverSaveType = 1;
    Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwrite); };
    int Seen = 0;
    for (const TStoredSource &S : StoredSources()) {
        const QString Name = QString::fromLatin1(S.Name);
        if (!Names.contains(Name))
            continue;
        ++Seen;
        const QString Original = Made + QLatin1Char('/') + Name;
        MakeStoredSource(S, Original);
        const TStoredFacts Before = ReadStoredFacts(Original);
        ASSERT_GT(Before.W, 0) << S.Name;
        const QString Class = Output(QStringLiteral("identify"), {"-format", "%z %r", Original});
        for (const auto &T : Turns)
            for (const bool InPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << S.Name << " type " << T.Type << (InPlace ? " in place" : ""));
                const QString F = InSrc(Name);
                QFile::remove(F);
                ASSERT_TRUE(QFile::copy(Original, F));
                QDir(Out).removeRecursively();
                QDir().mkpath(Out);
                Runner.Files = {F};
                Runner.Info.SaveToSelf = InPlace;
                Runner.Actions = {QStringLiteral("t=3,Type=%1,UnLoss=0").arg(T.Type)};
                const TBatchReport R = Runner.Run();
                ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
                const QString Result = InPlace ? F : InOut(Name);
                EXPECT_EQ(R.Outputs[0], Result);
                EXPECT_TRUE(R.Notes.isEmpty()) << qPrintable(R.Notes.join('|'));
                if (!InPlace) {
                    EXPECT_EQ(Digest(F), Digest(Original));
                }
                EXPECT_EQ(ReadStoredFacts(Result), TurnedFacts(Before, T.Kind));
                EXPECT_EQ(Output(QStringLiteral("identify"), {"-format", "%z %r", Result}).toStdString(),
                          Class.toStdString());
                EXPECT_EQ(PixelsDiffering(Original, T.Kind, Result, Dir.filePath(QStringLiteral("expected.tif")), S.Fuzz)
                              .toStdString(),
                          "0");
            }
    }
    EXPECT_EQ(Seen, Names.size());

    // 16 bits with alpha keep their 16 bits, over the source and into another folder.
    const QString Deep = InSrc(QStringLiteral("rgba16.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "20x12", "gradient:orange-navy", "-alpha", "set",
                                                            "-channel", "A", "-evaluate", "set", "50%", "+channel",
                                                            "-depth", "16", Deep}),
              0);
    Runner.Files = {Deep};
    Runner.Actions = {QStringLiteral("t=3,Type=2,UnLoss=0")};
    Runner.Info.SaveToSelf = 0;
    TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
    EXPECT_EQ(PictureSize(R.Outputs[0]), QSize(12, 20));
    EXPECT_EQ(Output(QStringLiteral("identify"), {"-format", "%z %A", R.Outputs[0]}).toStdString(), "16 True");
    Runner.Info.SaveToSelf = 1;
    R = Runner.Run();
    ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
    EXPECT_EQ(PictureSize(Deep), QSize(12, 20));
    EXPECT_EQ(Output(QStringLiteral("identify"), {"-format", "%z %A", Deep}).toStdString(), "16 True");

    // Over the source, a file of several pages and one cut short are refused
    // as before, and stay as they were.
    const QString Pages = InSrc(QStringLiteral("pages.tif")), Cut = InSrc(QStringLiteral("cut.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "20x12", "xc:red", "xc:blue", Pages}), 0);
    ASSERT_TRUE(QFile::copy(Made + QStringLiteral("/rgb16.png"), Cut));
    ASSERT_TRUE(QFile::resize(Cut, QFileInfo(Cut).size() * 2 / 3));
    const QByteArray PagesHeld = Digest(Pages), CutHeld = Digest(Cut);
    Runner.Files = {Pages, Cut};
    Runner.Info.SaveToSelf = 1;
    R = Runner.Run();
    EXPECT_EQ(R.Saved, 0);
    EXPECT_EQ(Digest(Pages), PagesHeld);
    EXPECT_EQ(Digest(Cut), CutHeld);
    ASSERT_EQ(R.Notes.size(), 2);
    EXPECT_TRUE(R.Notes[0].startsWith(QStringLiteral("pages.tif：多帧图片（2 帧）"))) << qPrintable(R.Notes[0]);
    EXPECT_TRUE(R.Notes[1].startsWith(QStringLiteral("cut.png：图片文件不完整"))) << qPrintable(R.Notes[1]);
}

namespace {

// Bytes this process has read through system calls so far (every thread's).
int64_t BytesRead()
{
    QFile F(QStringLiteral("/proc/self/io"));
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &Line : F.readAll().split('\n'))
        if (Line.startsWith("rchar:"))
            return Line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

// The batch's turn of a PNG's file reads the picture once, into another
// folder and over the source: the bytes read stay well below twice the file.
TEST_F(BatchRunner, FileTurnReadsThePictureOnce)
{
    using namespace storedsamples;
    const QString Original = Dir.filePath(QStringLiteral("noise16.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "300x200", "-seed", "3", "xc:", "+noise", "Random",
                                                            "-depth", "16", Original}),
              0);
    const int64_t Size = QFileInfo(Original).size();
    ASSERT_GT(Size, 300 * 200 * 5);
    Runner.Actions = {QStringLiteral("t=3,Type=2,UnLoss=0")};
    Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwrite); };
    for (const bool InPlace : {false, true}) {
        SCOPED_TRACE(InPlace ? "in place" : "into another folder");
        const QString F = InSrc(QStringLiteral("noise16.png"));
        QFile::remove(F);
        ASSERT_TRUE(QFile::copy(Original, F));
        Runner.Files = {F};
        Runner.Info.SaveToSelf = InPlace;
        const int64_t Before = BytesRead();
        const TBatchReport R = Runner.Run();
        const int64_t Read = BytesRead() - Before;
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
        ASSERT_GE(Before, 0);
        EXPECT_LT(Read, Size * 3 / 2);
        EXPECT_EQ(PixelsDiffering(Original, 3, R.Outputs[0], Dir.filePath(QStringLiteral("expected.tif"))).toStdString(),
                  "0");
    }
}

// A step before the turn changes the picture: the turn is then of the
// pixels, never of the file, which would drop the step.
TEST_F(BatchRunner, LosslessRotationAfterAStepTurnsTheStepsPicture)
{
    using namespace storedsamples;
    const QString Jpeg = InSrc(QStringLiteral("a.jpg")), Png = InSrc(QStringLiteral("pal.png"));
    MakePicture(Jpeg, 64, 32);
    for (const TStoredSource &S : StoredSources())
        if (QString::fromLatin1(S.Name) == QStringLiteral("pal.png"))
            MakeStoredSource(S, Png);
    const QString Negated = Dir.filePath(QStringLiteral("negated.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {Png, "-negate", Negated}), 0);
    Runner.Files = {Jpeg, Png};
    Runner.Actions = {QStringLiteral("t=38"), QStringLiteral("t=3,Type=2,UnLoss=1")};
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 2) << qPrintable(R.Summary());
    EXPECT_EQ(PixelsDiffering(Negated, 3, R.Outputs[1], Dir.filePath(QStringLiteral("expected.tif"))).toStdString(),
              "0");
    // The JPEG's dark top-left corner, inverted, is now at the top right.
    TBitmap B;
    ASSERT_TRUE(LoadPictureFile(B, R.Outputs[0], 1));
    ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(32, 64));
    const QColor C = B.ToQImage().pixelColor(29, 2);
    EXPECT_GT(std::min({C.red(), C.green(), C.blue()}), 200);
}

// 左旋 with "JPEG图片使用无损旋转算法" turns each photo as the program shows
// it: one whose pixels another program already turned (tag 6, EXIF size
// crosswise) is not turned upside down. A size that is not whole blocks is
// re-encoded at its own quality (not the batch's), and the report names it;
// the lossless ones say nothing. Into another folder the sources stay.
TEST_F(BatchRunner, LosslessRotationTurnsThePictureAsShownAndNamesReencodedFiles)
{
    struct Case {
        const char *Name;
        int W, H, Orientation, ExifW, ExifH;
        bool Reencoded;
    };
    const Case Cases[] = {
        {"upright.jpg", 240, 320, 6, 320, 240, false}, // pixels already turned
        {"tag6.jpg", 320, 240, 6, 320, 240, false},
        {"odd.jpg", 400, 300, 8, 400, 300, true},      // shown 300x400: left is a half turn of 400x300
    };
    Runner.Files.clear();
    QList<QSize> Shown;
    QList<QByteArray> Digests;
    for (const Case &C : Cases) {
        const QString Name = InSrc(QString::fromLatin1(C.Name));
        TBitmap B;
        Pattern(B, C.W, C.H, 1);
        ASSERT_TRUE(SavePictureFile(B, Name, 97, QString(), 5, 0, 0));
        exiftoolrun::Tag(Name, C.Orientation, C.ExifW, C.ExifH);
        Shown << PictureSize(Name);
        Digests << Digest(Name);
        Runner.Files << Name;
    }
    Runner.Info.SaveQuality = 0; // quality 50 for a re-encoded save of the batch's own
    Runner.SetActionText(QStringLiteral("左旋90°$#,t=3,Type=0,UnLoss=1"));
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, int(std::size(Cases)));
    for (size_t i = 0; i < std::size(Cases); ++i) {
        const Case &C = Cases[i];
        SCOPED_TRACE(C.Name);
        const QString Out = R.Outputs[int(i)];
        EXPECT_EQ(Digest(Runner.Files[int(i)]), Digests[int(i)]);
        EXPECT_EQ(PictureSize(Out), QSize(Shown[int(i)].height(), Shown[int(i)].width()));
        // The shown top-left corner (pattern: dark) is now at the bottom left.
        TBitmap Before, After;
        ASSERT_TRUE(LoadPictureFile(Before, Runner.Files[int(i)], 1));
        ASSERT_TRUE(LoadPictureFile(After, Out, 1));
        RotateLeftBitmap(Before);
        const QImage A = Before.ToQImage(), B = After.ToQImage();
        for (const QPoint &P : {QPoint(4, 4), QPoint(A.width() - 5, 4), QPoint(4, A.height() - 5)}) {
            const QColor a = A.pixelColor(P), b = B.pixelColor(P);
            EXPECT_LT(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()),
                      30);
        }
        EXPECT_EQ(exiftoolrun::Read(Out).value("Orientation").toInt(), 1);
        EXPECT_NEAR(GetJpegQuality(Out), 97, 2);
        const bool Named = R.Notes.join('|').contains(QString::fromLatin1(C.Name) + QStringLiteral("：无法无损旋转"));
        EXPECT_EQ(Named, C.Reencoded) << R.Notes.join('|').toStdString();
    }
}

// The supplied scheme 网络分享 (width 800, auto contrast, at most 200 KB) on
// portrait photos tagged by exiftool: the results are stored upright with
// orientation 1, read back by Qt (which ignores the tag) and exiftool. A
// photo only scaled by other software (EXIF size of the stored shape) is
// turned; one whose pixels other software turned already (EXIF size
// crosswise) stays as it is, and says orientation 1 as well.
TEST_F(BatchRunner, NetworkShareSchemeStoresPortraitPhotosUpright)
{
    const QString Actions =
        LoadSchemeActions(QStringLiteral(OVIX_SOURCE_DIR "/batch/data/Batch/网络分享.ovcbat"));
    ASSERT_FALSE(Actions.isEmpty());
    // Stored landscape, blue with a red top-left corner.
    TBitmap Stored;
    Stored.SetPixelFormat(pf24bit);
    Stored.SetSize(1200, 900);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x) {
            uint8_t *P = Stored.ScanLine(y) + x * 3;
            const bool Red = x < 300 && y < 225;
            P[0] = Red ? 20 : 200;
            P[1] = 30;
            P[2] = Red ? 220 : 40;
        }
    struct Case {
        const char *Name;
        int Orientation, ExifWidth, ExifHeight;
        QPoint Red;    // where the red corner is stored in the result (800 wide)
        bool Sideways; // the result is stored portrait
    };
    const Case Cases[] = {
        {"o6.jpg", 6, 0, 0, {790, 10}, true},          {"o6size.jpg", 6, 1200, 900, {790, 10}, true},
        {"o8.jpg", 8, 0, 0, {10, 1056}, true},         {"o8size.jpg", 8, 1200, 900, {10, 1056}, true},
        {"o3.jpg", 3, 0, 0, {790, 590}, false},        {"o6turned.jpg", 6, 900, 1200, {10, 10}, false},
        {"o6scaled.jpg", 6, 4000, 3000, {790, 10}, true},
    };
    Runner.Files.clear();
    for (const Case &C : Cases) {
        const QString Name = InSrc(QString::fromLatin1(C.Name));
        ASSERT_TRUE(SavePictureFile(Stored, Name, 92, QString(), 5, 0, 0));
        exiftoolrun::Tag(Name, C.Orientation, C.ExifWidth, C.ExifHeight);
        Runner.Files << Name;
    }
    Runner.Actions = Actions.split(QStringLiteral("\r\n"));
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, int(std::size(Cases)));
    for (size_t i = 0; i < std::size(Cases); ++i) {
        const Case &C = Cases[i];
        SCOPED_TRACE(C.Name);
        const QImage Out(R.Outputs[int(i)]);
        ASSERT_FALSE(Out.isNull());
        EXPECT_EQ(Out.size(), C.Sideways ? QSize(800, 1067) : QSize(800, 600));
        const QColor Corner = Out.pixelColor(C.Red);
        EXPECT_TRUE(Corner.red() > 150 && Corner.blue() < 100) << Corner.name().toStdString();
        const QJsonObject Tags = exiftoolrun::Read(R.Outputs[int(i)]);
        EXPECT_EQ(Tags.value("Orientation").toInt(), 1);
        EXPECT_LE(QFileInfo(R.Outputs[int(i)]).size(), 200 * 1024);
        // A size the photo stated is the size written.
        if (C.ExifWidth > 0) {
            EXPECT_EQ(QSize(Tags.value("ExifImageWidth").toInt(), Tags.value("ExifImageHeight").toInt()), Out.size());
        }
    }
}

// 网络分享 on a photo with seven camera fields gives exactly those fields back.
TEST_F(BatchRunner, NetworkShareSchemeKeepsExactlyTheCameraFields)
{
    TBitmap Photo;
    Photo.SetPixelFormat(pf24bit);
    Photo.SetSize(1200, 900);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x) {
            uint8_t *P = Photo.ScanLine(y) + x * 3;
            P[0] = uint8_t(x / 5);
            P[1] = uint8_t(y / 4);
            P[2] = 90;
        }
    const QString Name = InSrc(QStringLiteral("camera.jpg"));
    ASSERT_TRUE(SavePictureFile(Photo, Name, 92, QString(), 5, 0, 0));
    exiftoolrun::TagCamera(Name);
    const QJsonObject Source = exiftoolrun::ReadGrouped(Name);
    Runner.Files = {Name};
    Runner.Actions = LoadSchemeActions(QStringLiteral(OVIX_SOURCE_DIR "/batch/data/Batch/网络分享.ovcbat"))
                         .split(QStringLiteral("\r\n"));
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 1);
    exiftoolrun::ExpectCameraFieldsOnly(Source, R.Outputs[0]);
}

// 网络分享 on camera photos of both byte orders, with maker notes, an
// interoperability directory and GPS: their EXIF comes back whole.
TEST_F(BatchRunner, NetworkShareSchemeKeepsCameraExifWhole)
{
    Runner.Files.clear();
    for (const char *Name : {"camera-le.jpg", "camera-be.jpg"}) {
        const QString Copy = InSrc(QString::fromLatin1(Name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_TESTDATA_DIR "/exif/") + Name, Copy));
        Runner.Files << Copy;
    }
    Runner.Actions = LoadSchemeActions(QStringLiteral(OVIX_SOURCE_DIR "/batch/data/Batch/网络分享.ovcbat"))
                         .split(QStringLiteral("\r\n"));
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(R.Outputs[i].toStdString());
        exiftoolrun::ExpectExifWhole(Runner.Files[i], R.Outputs[i]);
    }
}

TEST_F(BatchRunner, FrameStepRunsOneAtATimeAndReportsMissingMaterial)
{
    QStringList Files;
    for (int i = 0; i < 6; ++i) {
        Files << InSrc(QStringLiteral("p%1.png").arg(i));
        MakePicture(Files.last(), 30, 20, i);
    }
    const QString Action = QStringLiteral("t=6,\"Name=金色\",\"ini=07/none.ovpet\",frmType=0,frmCls=1,FrmIdx=2,"
                                          "KeepS=-1,KeepFrm=0,Trans=0,Du=30,fClr=clWhite,Filter=0");
    Runner.Files = Files;
    Runner.Actions = {Action};
    Runner.Threads = 4;

    // A frame that is not there: each picture is saved as it is and the
    // report carries the composer's message instead of a message box.
    TBatchReport R = Runner.Run();
    EXPECT_EQ(R.Saved, 6);
    ASSERT_EQ(R.Notes.size(), 6);
    EXPECT_TRUE(R.Notes[0].contains(QStringLiteral("该相框插件不存在"))) << qPrintable(R.Notes[0]);
    EXPECT_EQ(PictureSize(R.Outputs[0]), QSize(30, 20));

    std::atomic<int> Inside{0}, Most{0};
    SetBatchFrameHandler([&](TBitmap &Picture, const TBatchActionLine &Line, QString &) {
        Most = std::max(Most.load(), ++Inside);
        TFrameProperty F;
        ReadFrameLine(Line, F);
        EXPECT_EQ(F.FrameFile, QStringLiteral("07/none.ovpet"));
        EXPECT_EQ(F.ItemIndex, 2);
        Picture.SetSize(Picture.Width() + 2 * F.Transparency, Picture.Height());
        --Inside;
        return true;
    });
    R = Runner.Run();
    SetBatchFrameHandler(nullptr);
    EXPECT_EQ(R.Saved, 6);
    EXPECT_TRUE(R.Notes.isEmpty());
    EXPECT_EQ(PictureSize(R.Outputs[5]), QSize(90, 20));
    EXPECT_EQ(Most.load(), 1);
}

namespace {

// What a program writes to its standard output; empty when it fails.
QByteArray ToolOutput(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        return QByteArray();
    return P.readAllStandardOutput();
}

} // namespace

// Converting to the portable formats writes each format's own kind of picture,
// and an icon keeps the picture's shape, as other programs read them.
TEST_F(BatchRunner, ConvertWritesBitmapsGreymapsAndIconsOfTheRightShape)
{
    // Left half red, right half white, 60 x 30.
    TBitmap Bmp;
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(60, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            uint8_t *P = Bmp.ScanLine(y) + x * 3;
            P[0] = P[1] = x < 30 ? 0 : 255;
            P[2] = 255;
        }
    const QString A = InSrc(QStringLiteral("a.png"));
    ASSERT_TRUE(SavePictureFile(Bmp, A, 6, QString(), 5, 0, 0));
    const struct {
        int Type;
        const char *Name;
        const char *Kind;          // pnmfile's words
        const char *Left, *Right;  // the plain form's first and last sample of a row ("grey": a mid value)
    } Cases[] = {
        {7, "a.pbm", "PBM raw, 60 by 30", "1", "0"},
        {8, "a.pgm", "PGM raw, 60 by 30  maxval 255", "grey", "255"},
        {9, "a.ppm", "PPM raw, 60 by 30  maxval 255", "255", "255"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Runner.Files = {A};
        Runner.Actions = {QStringLiteral("t=2,Type=%1").arg(C.Type)};
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1);
        const QString Out = InOut(QString::fromLatin1(C.Name));
        ASSERT_EQ(R.Outputs[0], Out);
        EXPECT_EQ(ToolOutput(QStringLiteral("pnmfile"), {Out}).trimmed(), QByteArray(Out.toUtf8() + ":\t" + C.Kind));
        // The first row of the plain form: samples separated by blanks.
        const QList<QByteArray> Lines = ToolOutput(QStringLiteral("pnmtoplainpnm"), {Out}).split('\n');
        ASSERT_GT(Lines.size(), 3);
        // Plain PBM digits may run together without blanks.
        const QByteArray Body = Lines.mid(C.Type == 7 ? 2 : 3).join(' ').simplified();
        QList<QByteArray> Row;
        if (C.Type == 7) {
            for (char D : Body)
                if (D != ' ')
                    Row << QByteArray(1, D);
        } else {
            Row = Body.split(' ');
        }
        const int PerPixel = C.Type == 9 ? 3 : 1;
        ASSERT_GE(Row.size(), 60 * PerPixel);
        // Red becomes a dark grey, neither black nor white.
        if (QByteArray(C.Left) == "grey")
            EXPECT_TRUE(Row[0].toInt() > 30 && Row[0].toInt() < 100) << Row[0].toStdString();
        else
            EXPECT_EQ(Row[0], C.Left);
        EXPECT_EQ(Row[60 * PerPixel - 1], C.Right);
    }

    // The icon is square; the wide picture sits in its middle, the rest transparent.
    Runner.Files = {A};
    Runner.Actions = {QStringLiteral("t=2,Type=10")};
    ASSERT_EQ(Runner.Run().Saved, 1);
    const QString Ico = InOut(QStringLiteral("a.ico"));
    EXPECT_EQ(ToolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), Ico}),
              QByteArray("24 24"));
    const QByteArray Rgba =
        ToolOutput(QStringLiteral("convert"), {Ico, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    ASSERT_EQ(Rgba.size(), 24 * 24 * 4);
    auto Pixel = [&](int X, int Y) {
        const auto *P = reinterpret_cast<const uint8_t *>(Rgba.constData()) + (Y * 24 + X) * 4;
        return QColor(P[0], P[1], P[2], P[3]);
    };
    for (int Y : {0, 5, 18, 23})
        EXPECT_EQ(Pixel(12, Y).alpha(), 0) << Y;
    for (int Y : {6, 12, 17}) {
        EXPECT_EQ(Pixel(2, Y), QColor(255, 0, 0)) << Y;
        EXPECT_EQ(Pixel(21, Y), QColor(255, 255, 255)) << Y;
    }
}

namespace {

// The file's pixels as ImageMagick reads them (frame 0), RGBA.
QImage ReadBackRgba(const QString &Name)
{
    QProcess P;
    P.start(QStringLiteral("convert"), {Name + QStringLiteral("[0]"), QStringLiteral("-depth"), QStringLiteral("8"),
                                        QStringLiteral("-format"), QStringLiteral("%w %h\n"), QStringLiteral("-write"),
                                        QStringLiteral("info:-"), QStringLiteral("rgba:-")});
    if (!P.waitForFinished(60000))
        return QImage();
    const QByteArray Out = P.readAllStandardOutput();
    const int Eol = Out.indexOf('\n');
    const QList<QByteArray> Size = Out.left(Eol).split(' ');
    if (Size.size() != 2)
        return QImage();
    const int W = Size[0].toInt(), H = Size[1].toInt();
    if (Out.size() - Eol - 1 != W * H * 4)
        return QImage();
    return QImage(reinterpret_cast<const uchar *>(Out.constData() + Eol + 1), W, H, W * 4, QImage::Format_RGBA8888)
        .copy();
}

} // namespace

TEST_F(BatchRunner, MultiFrameGifsKeepTheirFramesOrAreNotWritten)
{
    // Three frames, red, green, blue.
    TGifPicture Gif;
    const uint8_t Colours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    for (const auto &C : Colours) {
        TBitmap Frame;
        FillSolid(Frame, 30, 20, C[0], C[1], C[2]);
        ASSERT_TRUE(AddGifFrame(Frame, Gif, 20, false, clBlack, 1));
    }
    const QString Anim = InSrc(QStringLiteral("anim.gif"));
    Gif.SaveToFile(Anim);
    ASSERT_EQ(GetGifFrameCount(Anim), 3);
    const QByteArray Before = Digest(Anim);
    TBitmap Stamp;
    FillSolid(Stamp, 6, 6, 255, 255, 255);
    const QString StampFile = InSrc(QStringLiteral("stamp.bmp"));
    ASSERT_TRUE(SavePictureFile(Stamp, StampFile, 0, QString(), 5, 0, 0));
    const QString Watermark = QStringLiteral("t=5,\"File=%1\",SrcW=30,Attr=1/100/4/0/0").arg(StampFile);

    // Turned in place and watermarked: a GIF would keep one frame of three,
    // so nothing is written, the count says so and the note says why.
    Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
    Runner.Info.OverSaveType = 1;
    for (const bool InPlace : {true, false}) {
        SCOPED_TRACE(InPlace ? "rotate in place" : "watermark");
        Runner.Info.SaveToSelf = InPlace;
        Runner.Files = {Anim};
        Runner.Actions = {InPlace ? QStringLiteral("t=3,Type=2,UnLoss=1") : Watermark};
        const TBatchReport R = Runner.Run();
        EXPECT_EQ(R.Saved, 0);
        EXPECT_EQ(R.Outcomes[0], TBatchOutcome::Refused);
        EXPECT_TRUE(R.Summary().contains(QStringLiteral("成功 0 个，略过 0 个，失败 1 个"))) << qPrintable(R.Summary());
        ASSERT_EQ(R.Notes.size(), 1);
        EXPECT_TRUE(R.Notes[0].startsWith(QStringLiteral("anim.gif：多帧图片（3 帧）"))) << qPrintable(R.Notes[0]);
        EXPECT_EQ(Digest(Anim), Before);
        EXPECT_FALSE(QFile::exists(InOut(QStringLiteral("anim.gif"))));
    }

    // A JPEG holds one frame: the first is written, turned, and the note says
    // what was left out.
    Runner.Info.SaveToSelf = 0;
    Runner.Actions = {QStringLiteral("t=3,Type=2,UnLoss=0"), QStringLiteral("t=2,Type=1")};
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 1);
    EXPECT_EQ(PictureSize(R.Outputs[0]), QSize(20, 30));
    TBitmap Back;
    ASSERT_TRUE(LoadPictureFile(Back, R.Outputs[0], 1));
    Back.SetPixelFormat(pf24bit);
    EXPECT_GT(Back.ScanLine(10)[10 * 3 + 2], 200);  // red: frame 0
    EXPECT_LT(Back.ScanLine(10)[10 * 3 + 1], 60);
    ASSERT_EQ(R.Notes.size(), 1);
    EXPECT_TRUE(R.Notes[0].contains(QStringLiteral("只保存了第一帧"))) << qPrintable(R.Notes[0]);
}

TEST_F(BatchRunner, EveryStepKeepsTheAlphaTheTargetTypeHolds)
{
    // 40 x 40: the left half transparent, the right half opaque red; a white
    // 10 x 10 watermark goes in the middle, half over each.
    TBitmap Picture;
    FillSolid(Picture, 40, 40, 0, 0, 255);
    Picture.SetPixelFormat(pf32bit);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            Picture.ScanLine(y)[x * 4 + 3] = x < 20 ? 0 : 255;
    Picture.SetAlphaFormat(afDefined);
    const QString Source = InSrc(QStringLiteral("half.png"));
    ASSERT_TRUE(SavePictureWithAlpha(Picture, Source, 6));
    TBitmap Stamp;
    FillSolid(Stamp, 10, 10, 255, 0, 0);  // blue
    const QString StampFile = InSrc(QStringLiteral("stamp.bmp"));
    ASSERT_TRUE(SavePictureFile(Stamp, StampFile, 0, QString(), 5, 0, 0));
    const QString Watermark = QStringLiteral("t=5,\"File=%1\",SrcW=40,Attr=1/100/4/0/0").arg(StampFile);

    // Icons come in a standard size (32 x 32 here): places are scaled to it.
    const struct {
        QStringList Actions;
        const char *Output;
        QSize Size;
        bool Stamped;
    } Cases[] = {
        {{Watermark}, "half.png", {40, 40}, true},
        {{Watermark, QStringLiteral("t=2,Type=10")}, "half.ico", {32, 32}, true},
        {{QStringLiteral("t=2,Type=10")}, "half.ico", {32, 32}, false},
        {{QStringLiteral("t=2,Type=4")}, "half.tif", {40, 40}, false},
        {{QStringLiteral("t=2,Type=2")}, "half.gif", {40, 40}, false},
        {{Watermark, QStringLiteral("t=2,Type=2")}, "half.gif", {40, 40}, true},
        {{QStringLiteral("t=37"), QStringLiteral("t=56,WB=0,Clr=clWhite")}, "half.png", {40, 40}, false},
        {{QStringLiteral("t=8,w=1,h=2")}, "half.png", {20, 40}, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Actions.join('|').toStdString());
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        Runner.Files = {Source};
        Runner.Actions = C.Actions;
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
        ASSERT_EQ(R.Outputs[0], InOut(QString::fromLatin1(C.Output)));
        const QImage Back = ReadBackRgba(R.Outputs[0]);
        ASSERT_EQ(Back.size(), C.Size);
        // A transparent pixel stays transparent, an opaque one opaque (the
        // crop keeps the middle half: transparent on its left too).
        EXPECT_EQ(qAlpha(Back.pixel(2, 3)), 0);
        EXPECT_EQ(qAlpha(Back.pixel(C.Size.width() - 3, 3)), 255);
        if (C.Stamped) {
            // The stamp over the transparent half is opaque blue; over red too.
            const double F = C.Size.width() / 40.0;
            for (int X : {17, 22}) {
                const QRgb P = Back.pixel(int(X * F), int(20 * F));
                EXPECT_EQ(qAlpha(P), 255) << X;
                EXPECT_GT(qBlue(P), 200) << X;
                EXPECT_LT(qRed(P), 60) << X;
            }
        }
    }
}

// The colour steps change the colours of a picture with alpha and keep its
// alpha byte for byte (read back by an outside reader).
TEST_F(BatchRunner, ColourStepsChangeAPictureWithAlphaAndKeepTheAlpha)
{
    TBitmap Picture;
    Pattern(Picture, 40, 40, 2);
    Picture.SetPixelFormat(pf32bit);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            Picture.ScanLine(y)[x * 4 + 3] = x < 10 ? 0 : x < 20 ? 128 : 255;
    Picture.SetAlphaFormat(afDefined);
    const QString Source = InSrc(QStringLiteral("alpha.png"));
    ASSERT_TRUE(SavePictureWithAlpha(Picture, Source, 6));
    const QImage Before = ReadBackRgba(Source);
    ASSERT_EQ(Before.size(), QSize(40, 40));
    for (const char *Step : {"t=36", "t=51", "t=34", "t=37", "t=38"}) {
        SCOPED_TRACE(Step);
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        Runner.Files = {Source};
        Runner.Actions = {QString::fromLatin1(Step)};
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
        const QImage Back = ReadBackRgba(R.Outputs[0]);
        ASSERT_EQ(Back.size(), Before.size());
        int Changed = 0, AlphaMoved = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb A = Before.pixel(x, y), B = Back.pixel(x, y);
                AlphaMoved += qAlpha(A) != qAlpha(B);
                if (x >= 20 && std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) +
                                       std::abs(qBlue(A) - qBlue(B)) > 12)
                    ++Changed;
            }
        EXPECT_EQ(AlphaMoved, 0);
        EXPECT_GT(Changed, 200) << "the opaque half keeps its colours";
    }
}

// A GIF's transparent colour is alpha for the types that hold alpha: the
// left half (the GIF's transparent index) comes out transparent, the right
// half opaque red, converted alone or resized on the way.
TEST_F(BatchRunner, GifTransparencyBecomesAlpha)
{
    const QString Source = InSrc(QStringLiteral("clear.gif"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "20x40", "xc:none", "-size", "20x40", "xc:red",
                                                             "+append", Source}),
              0);
    ASSERT_EQ(qAlpha(ReadBackRgba(Source).pixel(2, 3)), 0);
    const struct {
        QStringList Actions;
        const char *Output;
        QSize Size;
    } Cases[] = {
        {{QStringLiteral("t=2,Type=3")}, "clear.png", {40, 40}},
        {{QStringLiteral("t=2,Type=4")}, "clear.tif", {40, 40}},
        {{QStringLiteral("t=2,Type=10")}, "clear.ico", {32, 32}},
        {{QStringLiteral("t=1,Size=1,px=50"), QStringLiteral("t=2,Type=3")}, "clear.png", {20, 20}},
        {{QStringLiteral("t=1,Size=1,px=50")}, "clear.gif", {20, 20}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Actions.join('|').toStdString());
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        Runner.Files = {Source};
        Runner.Actions = C.Actions;
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary() + R.Notes.join('|'));
        ASSERT_EQ(R.Outputs[0], InOut(QString::fromLatin1(C.Output)));
        const QImage Back = ReadBackRgba(R.Outputs[0]);
        ASSERT_EQ(Back.size(), C.Size);
        EXPECT_EQ(qAlpha(Back.pixel(1, 3)), 0);
        EXPECT_EQ(Back.pixel(C.Size.width() - 2, 3), qRgba(255, 0, 0, 255));
    }
}

// Frames are counted by what a file holds: a PNG under an icon name (as web
// icons often are) and a real icon whose one picture is a PNG both go
// through as one picture, their transparency kept.
TEST_F(BatchRunner, IconNamesAreCountedByContent)
{
    QImage Picture(32, 32, QImage::Format_ARGB32);
    Picture.fill(qRgba(255, 0, 0, 255));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            Picture.setPixel(x, y, qRgba(0, 0, 0, 0));
    QByteArray Png;
    {
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Picture.save(&B, "PNG"));
    }
    QByteArray Icon("\0\0\1\0\1\0", 6);
    const auto LE = [&Icon](quint32 V, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            Icon.append(char((V >> (8 * i)) & 0xFF));
    };
    Icon.append(char(32)).append(char(32)).append(char(0)).append(char(0));
    LE(1, 2);
    LE(32, 2);
    LE(quint32(Png.size()), 4);
    LE(22, 4);
    Icon.append(Png);
    const QString Web = InSrc(QStringLiteral("web.ico")), Real = InSrc(QStringLiteral("real.ico"));
    for (const auto &[Name, Bytes] : {std::pair{Web, Png}, std::pair{Real, Icon}}) {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    for (const QString &Name : {Web, Real}) {
        TBitmap B;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(B, Name, Frame, Frames, 1)) << qPrintable(Name);
        EXPECT_EQ(Frames, 1) << qPrintable(Name);
    }
    Runner.Files = {Web, Real};
    Runner.Actions = {QStringLiteral("t=2,Type=10")};
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 2) << qPrintable(R.Summary() + R.Notes.join('|'));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(R.Outputs[i].toStdString());
        const QImage Back = ReadBackRgba(R.Outputs[i]);
        ASSERT_EQ(Back.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(Back.pixel(4, 4)), 0);
        EXPECT_EQ(Back.pixel(28, 4), qRgba(255, 0, 0, 255));
    }
}

TEST_F(BatchRunner, FailedSavesSayWhy)
{
    const QString A = InSrc(QStringLiteral("big.bmp"));
    MakePicture(A, 300, 200);
    const QString B = InSrc(QStringLiteral("big.jpg"));
    MakePicture(B, 300, 200, 1);
    Runner.Files = {A, B};
    Runner.Actions = {QStringLiteral("t=38")};
    Runner.Threads = 1;
    TBatchReport R;
    {
        const TFileSizeLimit Limit(256);
        R = Runner.Run();
    }
    EXPECT_EQ(R.SaveFailed, 2) << qPrintable(R.Summary());
    ASSERT_EQ(R.Notes.size(), 2);
    for (int I = 0; I < 2; ++I) {
        const QString Name = QFileInfo(Runner.Files[I]).fileName();
        // The saver's own words, as every save says them.
        EXPECT_EQ(R.Notes[I], QStringLiteral("%1：无法保存到 %2：文件超出了允许的大小").arg(Name, InOut(Name)));
    }
    EXPECT_TRUE(QDir(Out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A metafile without its renderer library is no black picture: the batch
// counts it as failed and names the missing component.
TEST_F(BatchRunner, MetafileWithoutItsRendererFailsWithTheComponentNamed)
{
    const QString Wmf = InSrc(QStringLiteral("plain.wmf")), Bmp = InSrc(QStringLiteral("other.bmp"));
    {
        // A plain WMF with no record but its end.
        QFile F(Wmf);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray::fromHex("010009000003" "0c000000" "0000" "03000000" "0000" "030000000000"));
    }
    MakePicture(Bmp, 32, 32);
    const THeldLibrary Held({"libwmf-0.2.so.7"});
    Runner.Files = {Wmf, Bmp};
    Runner.Actions = {QStringLiteral("t=2,Type=3")};
    const TBatchReport R = Runner.Run();
    EXPECT_EQ(R.Outcomes.value(0), TBatchOutcome::Unreadable);
    EXPECT_EQ(R.Outcomes.value(1), TBatchOutcome::Saved);
    EXPECT_EQ(R.Unreadable, 1);
    EXPECT_FALSE(QFile::exists(InOut(QStringLiteral("plain.png"))));
    EXPECT_EQ(QImage(InOut(QStringLiteral("other.png"))).size(), QSize(32, 32));
    ASSERT_EQ(R.Notes.size(), 1);
    EXPECT_TRUE(R.Notes[0].contains(QStringLiteral("缺少组件 libwmf-0.2（libwmf-0.2.so.7）"))) << qPrintable(R.Notes[0]);
    EXPECT_TRUE(R.Summary().contains(QStringLiteral("成功 1 个"))) << qPrintable(R.Summary());
}

TEST_F(BatchRunner, OverallProgressNeverTrailsThePictureItNames)
{
    QStringList Files;
    for (int i = 0; i < 8; ++i) {
        Files << InSrc(QStringLiteral("p%1.png").arg(i));
        MakePicture(Files.last(), 400, 300, i);
    }
    Runner.Files = Files;
    Runner.Actions = {QStringLiteral("t=38")};
    Runner.Threads = 8;
    int Last = -1;
    QStringList Low;
    Runner.OnProgress = [&](const TBatchProgress &P) {
        EXPECT_GE(P.Percent, Last);
        Last = P.Percent;
        // The q-th picture (from 0) is named once q of 8 are done at least.
        const QString Head = QStringLiteral("当前正在处理：p");
        if (!P.FileName.startsWith(Head))
            return;
        const int Q = P.FileName.mid(Head.size(), 1).toInt();
        if (P.Percent < Q * 100 / 8)
            Low << QStringLiteral("%1 at %2%").arg(P.FileName).arg(P.Percent);
    };
    const TBatchReport R = Runner.Run();
    EXPECT_EQ(R.Saved, 8);
    EXPECT_EQ(Last, 100);
    EXPECT_TRUE(Low.isEmpty()) << qPrintable(Low.join(QStringLiteral(", ")));
}

namespace {

// A wide-gamut RGB profile (the 1998 primaries, gamma 2.2) named Description.
QByteArray WideProfile(const char *Description)
{
    const cmsCIExyY White = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE Primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *Gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *Curves[3] = {Gamma, Gamma, Gamma};
    cmsHPROFILE Profile = cmsCreateRGBProfile(&White, &Primaries, Curves);
    cmsMLU *Text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(Text, "en", "US", Description);
    cmsWriteTag(Profile, cmsSigProfileDescriptionTag, Text);
    cmsUInt32Number Size = 0;
    cmsSaveProfileToMem(Profile, nullptr, &Size);
    QByteArray Bytes(int(Size), '\0');
    cmsSaveProfileToMem(Profile, Bytes.data(), &Size);
    cmsMLUfree(Text);
    cmsFreeToneCurve(Gamma);
    cmsCloseProfile(Profile);
    return Bytes;
}

// exiftool's tags of these groups (-a -G1 -n), by "Group:Tag".
QJsonObject TagsOfGroups(const QString &File, const QStringList &Prefixes)
{
    QJsonObject Tags = exiftoolrun::ReadGrouped(File);
    for (const QString &Key : Tags.keys())
        if (std::none_of(Prefixes.begin(), Prefixes.end(), [&](const QString &P) { return Key.startsWith(P); }))
            Tags.remove(Key);
    return Tags;
}

// pngcheck's verdict on a PNG ("OK: ..." when sound).
QByteArray PngCheck(const QString &File)
{
    QProcess P;
    P.start(QStringLiteral("pngcheck"), {File});
    P.waitForFinished(60000);
    return P.readAllStandardOutput() + P.readAllStandardError();
}

} // namespace

// A camera photo with a profile, EXIF (maker note, GPS), XMP and IPTC
// converted with 转格式 keeps what each type holds: PNG the profile, EXIF and
// XMP; TIFF all four; and a PNG so made converted on keeps them too. The
// orientation is 1 and the EXIF size the one written; pngcheck finds the PNG sound.
TEST_F(BatchRunner, ConversionKeepsProfileExifXmpAndIptcWhereTheTypeHoldsThem)
{
    const QString Photo = InSrc(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_TESTDATA_DIR "/exif/camera-le.jpg"), Photo));
    QFile::setPermissions(Photo, QFile::ReadOwner | QFile::WriteOwner);
    const QString Icc = Dir.filePath(QStringLiteral("wide.icc"));
    {
        QFile F(Icc);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(WideProfile("Ovix Wide Test"));
    }
    exiftoolrun::Run({"-overwrite_original", "-ICC_Profile<=" + Icc, "-XMP-xmp:Rating=4", "-XMP-dc:Subject=harbour",
                      "-XMP-dc:Subject=boats", "-XMP-dc:Creator=A. Walker", "-IPTC:Keywords=harbour",
                      "-IPTC:Keywords=boats", "-IPTC:Caption-Abstract=Boats at dawn", Photo});
    const QStringList Exif{"IFD0:Make", "IFD0:Model", "ExifIFD:", "GPS:", "InteropIFD:", "Canon:"};
    const QStringList Xmp{"XMP-xmp:", "XMP-dc:"};
    const QStringList Iptc{"IPTC:Keywords", "IPTC:Caption"};
    const QStringList Profile{"ICC_Profile:ProfileDescription", "ICC-header:ColorSpaceData"};
    const QStringList Sizes{"ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"};
    // The TIFF writer states the EXIF fields from their values: these come back as they were.
    const QStringList TiffExif{"ExifIFD:DateTimeOriginal", "ExifIFD:FNumber", "ExifIFD:ISO", "GPS:GPSLatitude",
                               "GPS:GPSLongitude", "GPS:GPSAltitude"};

    auto Expect = [&](const QString &Source, const QString &Result, const QStringList &Groups) {
        SCOPED_TRACE(Result.toStdString());
        const QJsonObject Before = TagsOfGroups(Source, Groups), After = TagsOfGroups(Result, Groups);
        EXPECT_FALSE(Before.isEmpty());
        for (auto It = Before.begin(); It != Before.end(); ++It)
            if (!Sizes.contains(It.key()))
                EXPECT_EQ(After.value(It.key()).toVariant().toString().toStdString(),
                          It.value().toVariant().toString().toStdString())
                    << It.key().toStdString();
        for (auto It = After.begin(); It != After.end(); ++It)
            EXPECT_TRUE(Before.contains(It.key())) << "added: " << It.key().toStdString();
    };
    auto Convert = [&](const QString &Source, int Type) {
        Runner.Files = {Source};
        Runner.Actions = {QStringLiteral("t=2,Type=%1").arg(Type)};
        const TBatchReport R = Runner.Run();
        EXPECT_EQ(R.Saved, 1) << qPrintable(R.Summary());
        return R.Saved == 1 ? R.Outputs[0] : QString();
    };

    const QString Png = Convert(Photo, 3);
    ASSERT_FALSE(Png.isEmpty());
    const QByteArray Check = PngCheck(Png);
    EXPECT_TRUE(Check.startsWith("OK:")) << Check.toStdString();
    EXPECT_EQ(exiftoolrun::ReadGrouped(Png).value("ICC_Profile:ProfileDescription").toString(),
              QStringLiteral("Ovix Wide Test"));
    Expect(Photo, Png, Exif + Xmp + Iptc + Profile);
    const QJsonObject PngTags = exiftoolrun::ReadGrouped(Png);
    EXPECT_EQ(PngTags.value("IFD0:Orientation").toInt(), 1);
    EXPECT_EQ(PngTags.value("ExifIFD:ExifImageWidth").toInt(), 64);
    EXPECT_EQ(PngTags.value("IFD0:Software").toString(), QStringLiteral("Ovix"));
    // The EXIF panel and rename by EXIF read the PNG's fields.
    QStringList Lines;
    QString Summary;
    GetPictureMetadata(Png, Lines, Summary);
    EXPECT_TRUE(Lines.contains(QStringLiteral("制造商=Canon"))) << qPrintable(Lines.join('|'));
    EXPECT_TRUE(Lines.contains(QStringLiteral("拍摄时间=2021:03:04 05:06:07"))) << qPrintable(Lines.join('|'));

    const QString Tiff = Convert(Photo, 4);
    ASSERT_FALSE(Tiff.isEmpty());
    Expect(Photo, Tiff, TiffExif + Xmp + Iptc + Profile);

    // On from the PNG: to JPEG and to TIFF.
    QDir(Src).remove(QStringLiteral("photo.jpg"));
    const QString Again = InSrc(QStringLiteral("again.png"));
    ASSERT_TRUE(QFile::copy(Png, Again));
    const QString Jpeg = Convert(Again, 1);
    ASSERT_FALSE(Jpeg.isEmpty());
    Expect(Again, Jpeg, Exif + Xmp + Iptc + Profile);
    const QString Tiff2 = Convert(Again, 4);
    ASSERT_FALSE(Tiff2.isEmpty());
    Expect(Again, Tiff2, TiffExif + Xmp + Iptc + Profile);
}

// A PNG states again the gamma, chromaticities and resolution its source
// stated, and no resolution its source left out.
TEST_F(BatchRunner, PngToPngKeepsGammaAndChromaticitiesAndInventsNoResolution)
{
    const QString Plain = InSrc(QStringLiteral("plain.png")), Dense = InSrc(QStringLiteral("dense.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {"-size", "24x16", "gradient:orange-navy", "-define", "png:exclude-chunk=pHYs,bKGD",
                                 "-set", "gamma", "0.45455", "-set", "png:include-chunk", "gAMA,cHRM", Plain}),
              0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {"-size", "24x16", "gradient:orange-navy", "-units", "PixelsPerInch", "-density", "96",
                                 Dense}),
              0);
    const QJsonObject Before = exiftoolrun::ReadGrouped(Plain);
    ASSERT_FALSE(Before.contains("PNG-pHYs:PixelsPerUnitX"));
    ASSERT_TRUE(Before.contains("PNG:Gamma"));
    ASSERT_TRUE(Before.contains("PNG:WhitePointX"));
    Runner.Files = {Plain, Dense};
    Runner.Actions = {QStringLiteral("t=2,Type=3")};
    const TBatchReport R = Runner.Run();
    ASSERT_EQ(R.Saved, 2) << qPrintable(R.Summary());
    const QJsonObject After = exiftoolrun::ReadGrouped(R.Outputs[0]);
    EXPECT_FALSE(After.contains("PNG-pHYs:PixelsPerUnitX"));
    for (const char *Key : {"PNG:Gamma", "PNG:WhitePointX", "PNG:WhitePointY", "PNG:RedX", "PNG:GreenY", "PNG:BlueX"})
        EXPECT_EQ(After.value(Key).toDouble(), Before.value(Key).toDouble()) << Key;
    const QByteArray Check = PngCheck(R.Outputs[0]);
    EXPECT_TRUE(Check.startsWith("OK:")) << Check.toStdString();
    auto Density = [](const QString &File) {
        return ToolOutput(QStringLiteral("identify"), {"-units", "PixelsPerInch", "-format", "%x %y", File});
    };
    EXPECT_EQ(Density(R.Outputs[1]), Density(Dense));
    EXPECT_FALSE(Density(Dense).isEmpty());
}

// 转格式 of a 16-bit picture into a type that holds 16 bits writes its 16
// bits and says nothing; after a step, which works with 8, it says that it
// was written with 8. An 8-bit one and a JPEG target get no such note.
TEST_F(BatchRunner, SixteenBitSourcesKeepSixteenBitsUnlessEdited)
{
    const QString Deep = InSrc(QStringLiteral("deep.png")), DeepTiff = InSrc(QStringLiteral("deep.tif")),
                  Flat = InSrc(QStringLiteral("flat.png"));
    for (const QString &F : {Deep, DeepTiff})
        ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "20x12", "gradient:orange-navy", "-depth", "16", F}), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {"-size", "20x12", "gradient:orange-navy", "-depth", "8", Flat}), 0);
    const QString Resize = QStringLiteral("t=1,Size=1,px=10");
    const struct {
        int Type;
        QString Source;
        bool Step, Noted;
        const char *Depth;
    } Cases[] = {{3, Deep, false, false, "16"}, {4, Deep, false, false, "16"}, {3, DeepTiff, false, false, "16"},
                 {3, Deep, true, true, "8"},    {3, Flat, false, false, "8"}, {1, Deep, false, false, "8"}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Source.toStdString() << " " << C.Type << (C.Step ? " resized" : ""));
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        Runner.Files = {C.Source};
        Runner.Actions = {QStringLiteral("t=2,Type=%1").arg(C.Type)};
        if (C.Step)
            Runner.Actions.prepend(Resize);
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
        EXPECT_EQ(R.Notes.join('|').contains(QStringLiteral("16位")), C.Noted) << qPrintable(R.Notes.join('|'));
        EXPECT_EQ(ToolOutput(QStringLiteral("identify"), {"-format", "%z", R.Outputs[0]}), QByteArray(C.Depth));
    }
}

// A maker note the written type cannot keep valid is named in the picture's
// line of the log; one it keeps is not.
TEST_F(BatchRunner, AMakerNoteLeftOutIsNamedInTheLog)
{
    using cameratiff::TNoteKind;
    const struct {
        const char *Name;
        TNoteKind Kind;
        bool LeftOut;
    } Cases[] = {{"subdir.tif", TNoteKind::SubDirectory, true}, {"plain.tif", TNoteKind::Plain, false}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        {
            QFile F(InSrc(QString::fromLatin1(C.Name)));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(cameratiff::CameraTiff(true, C.Kind));
        }
        Runner.Info.SaveExif = true;
        Runner.Files = {InSrc(QString::fromLatin1(C.Name))};
        Runner.Actions = {QStringLiteral("t=2,Type=1")};
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary() + R.Notes.join('|'));
        EXPECT_EQ(R.Notes.join('|').contains(QStringLiteral("MakerNote")), C.LeftOut) << qPrintable(R.Notes.join('|'));
    }
}

namespace {

// What outside readers say of File: width, height and resolution (ImageMagick),
// then a bitmap's bits a pixel or a TIFF's bits a sample.
QString OutsideFacts(const QString &File)
{
    QProcess P;
    P.start(QStringLiteral("identify"), {"-units", "PixelsPerInch", "-format",
                                         "%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]", File + "[0]"});
    P.waitForFinished(60000);
    QString Text = QString::fromLatin1(P.readAllStandardOutput()).trimmed();
    QFile F(File);
    if (File.endsWith(QStringLiteral(".bmp")) && F.open(QIODevice::ReadOnly) && F.seek(28))
        Text += QStringLiteral(" %1-bit").arg(int(uint8_t(F.read(1).at(0))));
    if (File.endsWith(QStringLiteral(".tif"))) {
        QProcess T;
        T.start(QStringLiteral("tiffinfo"), {File});
        T.waitForFinished(60000);
        const QString Info = QString::fromLatin1(T.readAllStandardOutput());
        const int At = int(Info.indexOf(QStringLiteral("Bits/Sample:")));
        if (At >= 0)
            Text += QStringLiteral(" %1-bit").arg(Info.mid(At + 12).section(QLatin1Char('\n'), 0, 0).trimmed());
    }
    return Text;
}

} // namespace

// A fax page (408x196 at 204x98 dpi) converted with "保存EXIF" on or off is
// written from its own samples into every type: its size, resolution and one
// bit where the type keeps them; off, its description stays out.
TEST_F(BatchRunner, AFaxConvertedWithOrWithoutItsMetadataKeepsItsSamples)
{
    const QString Fax = InSrc(QStringLiteral("fax.tif"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {"-size", "408x196", "pattern:checkerboard", "-monochrome", "-compress", "group4",
                                 "-units", "PixelsPerInch", "-density", "204x98", "-set", "comment", "Harbour fax",
                                 Fax}),
              0);
    const struct {
        int Type;
        const char *Ext, *Facts;
    } Types[] = {{0, "bmp", "408 196 204 98 1-bit"},
                 {3, "png", "408 196 204 98"},
                 {4, "tif", "408 196 204 98 1-bit"},
                 {1, "jpg", "408 196"},
                 {2, "gif", "408 196"}};
    for (const bool Exif : {false, true})
        for (const auto &T : Types) {
            SCOPED_TRACE(QStringLiteral("%1 exif %2").arg(T.Ext).arg(Exif).toStdString());
            QFile::remove(InOut(QStringLiteral("fax.") + T.Ext));
            Runner.Info.SaveExif = Exif;
            Runner.Files = {Fax};
            Runner.Actions = {QStringLiteral("t=2,Type=%1").arg(T.Type)};
            const TBatchReport R = Runner.Run();
            ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
            const QString Out = R.Outputs[0];
            EXPECT_TRUE(OutsideFacts(Out).startsWith(QString::fromLatin1(T.Facts))) << qPrintable(OutsideFacts(Out));
            if (QLatin1String(T.Ext) == QLatin1String("tif") || QLatin1String(T.Ext) == QLatin1String("png")) {
                const QByteArray Tags = exiftoolrun::Run({QStringLiteral("-s"), QStringLiteral("-ImageDescription"),
                                                          QStringLiteral("-Comment"), Out});
                EXPECT_EQ(Tags.contains("Harbour fax"), Exif) << Tags.toStdString();
            }
        }
}

// A save lands on its source when the target is the same file, whatever its
// name says: through a link to the folder, "..", a second (hard) name, or the
// name in other case on a card that ignores case. Results not meant to go
// beside their sources are then numbered, and the source stays as it was.
TEST_F(BatchRunner, ATargetThatIsTheSourceByAnotherNameLeavesTheSource)
{
    TFuseVolume Card(TFuseVolume::Fat, Dir.filePath(QStringLiteral("card")));
    const struct {
        const char *Way;
        QString Source, SaveTo, Numbered;
    } Rows[] = {
        {"folder link", InSrc(QStringLiteral("a.png")), Dir.filePath(QStringLiteral("link")),
         Dir.filePath(QStringLiteral("link/a_1.png"))},
        {"dot dot", InSrc(QStringLiteral("a.png")), Src + QStringLiteral("/../src"),
         Src + QStringLiteral("/../src/a_1.png")},
        {"hard link", InSrc(QStringLiteral("a.png")), Out, InOut(QStringLiteral("a_1.png"))},
        {"card case", Card.Path() + QStringLiteral("/IMG.PNG"), Card.Path(), Card.Path() + QStringLiteral("/IMG_1.png")},
    };
    ASSERT_TRUE(QFile::link(Src, Dir.filePath(QStringLiteral("link"))));
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Way);
        if (QLatin1String(Row.Way) == QLatin1String("card case") && !Card.Mounted()) {
            std::printf("card case skipped: %s\n", qPrintable(Card.SkipReason()));
            continue;
        }
        QFile::remove(Row.Source);
        QFile::remove(Row.Numbered);
        QFile::remove(InOut(QStringLiteral("a.png")));
        MakePicture(Row.Source, 20, 16, 4);
        if (QLatin1String(Row.Way) == QLatin1String("hard link"))
            ASSERT_EQ(::link(QFile::encodeName(Row.Source).constData(),
                             QFile::encodeName(InOut(QStringLiteral("a.png"))).constData()),
                      0);
        const QByteArray Before = Digest(Row.Source);
        Runner.Files = {Row.Source};
        Runner.Actions = {QStringLiteral("t=38")};
        Runner.Info.SaveTo = Row.SaveTo;
        Runner.Info.SaveToSelf = 0;
        Runner.Info.OverSaveType = 1;
        Runner.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
        if (QLatin1String(Row.Way) == QLatin1String("card case"))
            Runner.Actions = {QStringLiteral("t=38"), QStringLiteral("t=2,Type=3")};
        const TBatchReport R = Runner.Run();
        ASSERT_EQ(R.Saved, 1) << qPrintable(R.Summary());
        EXPECT_EQ(R.Outputs[0], Row.Numbered);
        EXPECT_EQ(Digest(Row.Source), Before);
        // The result is the picture inverted.
        TBitmap Source, Result;
        ASSERT_TRUE(LoadPictureFile(Source, Row.Source, 1) && LoadPictureFile(Result, R.Outputs[0], 1));
        Source.SetPixelFormat(pf24bit);
        Result.SetPixelFormat(pf24bit);
        ASSERT_EQ(Result.Width(), 20);
        EXPECT_EQ(uint8_t(Result.ScanLine(3)[6]), uint8_t(255 - Source.ScanLine(3)[6]));
    }
}

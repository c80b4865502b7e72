// Every reader says when its data ended before the picture did: for each
// format a file cut to a third of its bytes, one whose data ends cleanly at
// half of its rows and the files cut where a reader may miss it (in a
// palette after the rows, inside the last number, in a later page) are
// marked incomplete (loaded with the rest filled in, or refused), through the
// codec dispatcher and through the picture classes that read the format
// themselves, and a page the cut reaches is counted; whole files, also in the
// other shapes readers accept, are read whole and never marked. A few bytes
// claiming a huge picture are refused or marked, never allocated at that
// size. One component reads the files one after another, so a mark never
// outlives its load.
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "pictures/wbmp/WBMPImage.h"
#include "readers/SimpleReaders.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/AllocWatch.h"
#include "tests/common/IncompleteFiles.h"
#include "tests/common/ToolRun.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

using namespace incompletefiles;

struct TRead {
    bool Loaded = false; // a picture of the file's size came
    bool Incomplete = false;
};

// The dispatcher, the format found by content as the programs load, into a
// platform bitmap: the mark must reach the bitmap too.
TRead ThroughDispatcher(TPixKitIO &IO, TBitmap &Bitmap, const QString &Name)
{
    TRead R;
    try {
        IO.LoadFromFileByContent(Name);
    } catch (...) {
        IO.Aborting = true;
    }
    R.Loaded = !IO.Aborting && Bitmap.Width() == IncompleteWidth && Bitmap.Height() == IncompleteHeight;
    R.Incomplete = IO.Params().DataIncomplete;
    EXPECT_EQ(Bitmap.LoadFacts.Incomplete, R.Incomplete) << "the mark did not reach the bitmap";
    return R;
}

// A picture class's own reading; a raised error is a refusal.
TRead ThroughClass(TGraphic &Picture, const QString &Name)
{
    TRead R;
    try {
        Picture.LoadFromFile(Name);
        R.Loaded = Picture.Width() == IncompleteWidth && Picture.Height() == IncompleteHeight;
    } catch (...) {
        R.Loaded = false;
    }
    R.Incomplete = Picture.LoadFacts.Incomplete;
    return R;
}

// The picture classes of the formats they read.
std::vector<std::unique_ptr<TGraphic>> ClassesFor(const std::string &Format)
{
    std::vector<std::unique_ptr<TGraphic>> Classes;
    if (Format == "png")
        Classes.push_back(std::make_unique<TPngPicture>());
    if (Format == "gif") {
        Classes.push_back(std::make_unique<TGifPicture>());
        Classes.push_back(std::make_unique<TAnimGifImage>());
    }
    if (Format == "wbmp")
        Classes.push_back(std::make_unique<TWBMPImage>());
    if (Format == "sgi")
        Classes.push_back(std::make_unique<TSGIGraphic>());
    return Classes;
}

// The PNG class's rows straight into a bitmap, as the program's loader reads.
TRead PngRowsToBitmap(const QString &Name)
{
    TRead R;
    TBitmap B;
    B.LoadFacts.Incomplete = true; // nothing of an earlier load stays
    try {
        TPngPicture Png;
        TFileStream Stream(Name, fmOpenRead | fmShareDenyNone);
        R.Loaded = Png.LoadToBitmap(Stream, B) && B.Width() == IncompleteWidth && B.Height() == IncompleteHeight;
    } catch (...) {
    }
    R.Incomplete = B.LoadFacts.Incomplete;
    return R;
}

// The most a load of a claim may allocate at once: a small picture's worth,
// far below the claims (77 Mpx and more).
constexpr size_t ClaimBytes = size_t(8) << 20;

TEST(LoadIncomplete, EveryReaderMarksDataThatEndsBeforeThePicture)
{
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    for (const TIncompleteMaker &M : IncompleteMakers()) {
        SCOPED_TRACE(M.Format);
        const QString Dir = Root.filePath(QString::fromLatin1(M.Format));
        ASSERT_TRUE(QDir().mkpath(Dir));
        const TIncompleteSet S = M.Make(Dir);

        TBitmap Bitmap;
        TPixKitIO IO;
        IO.AttachVclBitmap(&Bitmap);
        const bool Dispatcher = FindFileFormat(S.Whole, false) != 0;
        const std::vector<std::unique_ptr<TGraphic>> Pictures = ClassesFor(M.Format);
        const bool Png = std::string(M.Format) == "png";
        ASSERT_TRUE(Dispatcher || !Pictures.empty()) << "no reader for the format";
        // Claims first: nothing of them may pass for a picture.
        for (const QString &Name : S.Claims) {
            SCOPED_TRACE(QFileInfo(Name).fileName().toStdString());
            if (Dispatcher) {
                TRead D;
                size_t Most = LargestAllocation([&] { D = ThroughDispatcher(IO, Bitmap, Name); });
                EXPECT_LE(Most, ClaimBytes) << "dispatcher";
                EXPECT_TRUE(IO.Aborting || D.Incomplete) << "dispatcher";
                // By the name, where the content names no format.
                Most = LargestAllocation([&] {
                    try {
                        IO.LoadFromFile(Name);
                    } catch (...) {
                        IO.Aborting = true;
                    }
                });
                EXPECT_LE(Most, ClaimBytes) << "dispatcher by name";
                EXPECT_TRUE(IO.Aborting || IO.Params().DataIncomplete) << "dispatcher by name";
            }
            for (const auto &Picture : Pictures) {
                bool Refused = false;
                const size_t Most = LargestAllocation([&] {
                    try {
                        Picture->LoadFromFile(Name);
                        TBitmap Shown; // as the windows take it
                        Shown.Assign(*Picture);
                    } catch (...) {
                        Refused = true;
                    }
                });
                EXPECT_LE(Most, ClaimBytes) << typeid(*Picture).name();
                EXPECT_TRUE(Refused || Picture->LoadFacts.Incomplete) << typeid(*Picture).name();
            }
            if (Png) {
                TRead P;
                const size_t Most = LargestAllocation([&] { P = PngRowsToBitmap(Name); });
                EXPECT_LE(Most, ClaimBytes) << "rows into a bitmap";
                EXPECT_TRUE(P.Incomplete) << "rows into a bitmap";
            }
        }
        // Incomplete next, whole last: a mark left over shows on the whole file.
        for (const QString &Name : QStringList{S.Cut, S.Short} + S.AlsoCut) {
            SCOPED_TRACE(QFileInfo(Name).fileName().toStdString());
            // A cut file whose rows show must show them; another may be refused.
            const bool MustLoad = (S.CutShows && Name == S.Cut) || S.AlsoCut.contains(Name);
            if (Dispatcher) {
                const TRead D = ThroughDispatcher(IO, Bitmap, Name);
                EXPECT_TRUE(D.Incomplete) << "dispatcher, loaded " << D.Loaded;
                EXPECT_TRUE(D.Loaded || !MustLoad) << "dispatcher";
            }
            if (Dispatcher && S.AlsoCut.contains(Name)) {
                TPixKitIO Facts;
                TFileStream Stream(Name, fmOpenRead | fmShareDenyNone);
                Facts.ReadParamsFromStream(Stream);
                EXPECT_EQ(std::max(1, Facts.Params().ImageCount), S.Frames) << "frames counted";
            }
            for (const auto &Picture : Pictures) {
                const TRead C = ThroughClass(*Picture, Name);
                EXPECT_TRUE(C.Incomplete) << typeid(*Picture).name() << ", loaded " << C.Loaded;
                EXPECT_TRUE(C.Loaded || !MustLoad) << typeid(*Picture).name();
            }
            if (Png) {
                const TRead P = PngRowsToBitmap(Name);
                EXPECT_TRUE(P.Incomplete) << "rows into a bitmap";
                EXPECT_TRUE(P.Loaded || !MustLoad) << "rows into a bitmap";
            }
        }
        for (const QString &Name : QStringList{S.Whole} + S.AlsoWhole) {
            SCOPED_TRACE(QFileInfo(Name).fileName().toStdString());
            if (Dispatcher) {
                const TRead D = ThroughDispatcher(IO, Bitmap, Name);
                EXPECT_TRUE(D.Loaded) << "dispatcher";
                EXPECT_FALSE(D.Incomplete) << "dispatcher";
            }
            if (Png) {
                const TRead P = PngRowsToBitmap(Name);
                EXPECT_TRUE(P.Loaded) << "rows into a bitmap";
                EXPECT_FALSE(P.Incomplete) << "rows into a bitmap";
            }
            for (const auto &Picture : Pictures) {
                const TRead C = ThroughClass(*Picture, Name);
                EXPECT_TRUE(C.Loaded) << typeid(*Picture).name();
                EXPECT_FALSE(C.Incomplete) << typeid(*Picture).name();
            }
        }
    }
}

// The fixtures themselves, held against outside readers: ImageMagick reads
// the whole PNGs and refuses the cut and the short one (pngcheck the cut one
// too); jpeginfo finds the JPEGs whole, or cut and damaged.
int ExitCode(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    EXPECT_TRUE(P.waitForFinished(60000)) << Program.toStdString();
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

TEST(LoadIncomplete, FixturesAreWhatOutsideReadersSay)
{
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    for (const TIncompleteMaker &M : IncompleteMakers()) {
        const std::string Format = M.Format;
        if (Format != "png" && Format != "jpeg")
            continue;
        const QString Dir = Root.filePath(QString::fromLatin1(M.Format));
        ASSERT_TRUE(QDir().mkpath(Dir));
        const TIncompleteSet S = M.Make(Dir);
        const auto Magick = [](const QString &Name) {
            return ExitCode(QStringLiteral("convert"), {QStringLiteral("-regard-warnings"), Name, QStringLiteral("null:")});
        };
        if (Format == "png") {
            EXPECT_NE(ExitCode(QStringLiteral("pngcheck"), {S.Cut}), 0);
            EXPECT_EQ(ExitCode(QStringLiteral("pngcheck"), {S.Whole}), 0);
            for (const QString &Name : {S.Cut, S.Short})
                EXPECT_NE(Magick(Name), 0) << Name.toStdString();
            for (const QString &Name : QStringList{S.Whole} + S.AlsoWhole)
                EXPECT_EQ(Magick(Name), 0) << Name.toStdString();
        } else {
            const std::string Report = RunTool(QStringLiteral("jpeginfo"), {QStringLiteral("-c"), S.Whole});
            EXPECT_NE(Report.find(" OK"), std::string::npos) << Report;
            for (const QString &Name : {S.Cut, S.Short}) {
                QProcess P;
                P.start(QStringLiteral("jpeginfo"), {QStringLiteral("-c"), Name});
                ASSERT_TRUE(P.waitForFinished(60000));
                const std::string Out = P.readAllStandardOutput().toStdString();
                EXPECT_TRUE(Out.find("WARNING") != std::string::npos || Out.find("ERROR") != std::string::npos) << Out;
            }
        }
    }
}

} // namespace

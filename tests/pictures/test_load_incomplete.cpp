// Every reader says when its data ended before the picture did: for each
// format a file cut to a third of its bytes and one whose data ends cleanly
// at half of its rows are marked incomplete (loaded with the rest filled in,
// or refused), through the codec dispatcher and through the picture classes
// that read the format themselves; whole files, also in the other shapes
// readers accept, are read whole and never marked. One component reads the
// files one after another, so a mark never outlives its load.
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "pictures/wbmp/WBMPImage.h"
#include "readers/SimpleReaders.h"
#include "platform/graphics/Bitmap.h"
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
        // Incomplete first, whole last: a mark left over shows on the whole file.
        for (const QString &Name : {S.Cut, S.Short}) {
            SCOPED_TRACE(QFileInfo(Name).fileName().toStdString());
            if (Dispatcher) {
                const TRead D = ThroughDispatcher(IO, Bitmap, Name);
                EXPECT_TRUE(D.Incomplete) << "dispatcher, loaded " << D.Loaded;
            }
            for (const auto &Picture : Pictures) {
                const TRead C = ThroughClass(*Picture, Name);
                EXPECT_TRUE(C.Incomplete) << typeid(*Picture).name() << ", loaded " << C.Loaded;
            }
            if (Png)
                EXPECT_TRUE(PngRowsToBitmap(Name).Incomplete) << "rows into a bitmap";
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

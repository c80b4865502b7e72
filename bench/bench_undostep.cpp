// The view window's undo store: writing one step of a large picture and
// loading it back (undo and redo go through the same files).
//   ovixbench undostep [--width W] [--height H] [--alpha] [--repeat N] [--dir FOLDER]
// Default: a 6000 x 4000 (24-megapixel) 24-bit picture in a temporary folder.
#include "bench/ovixbench.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "viewer/uUndoList.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

int RunUndoStep(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "5").toInt();
    const int Width = ovixbench::TakeOption(Args, "--width", "6000").toInt();
    const int Height = ovixbench::TakeOption(Args, "--height", "4000").toInt();
    const bool Alpha = Args.removeAll(QStringLiteral("--alpha")) > 0;
    const QString Folder = ovixbench::TakeOption(Args, "--dir");
    if (!Args.isEmpty() || Width <= 0 || Height <= 0) {
        std::fprintf(stderr, "usage: ovixbench undostep [--width W] [--height H] [--alpha] [--repeat N] [--dir FOLDER]\n");
        return 2;
    }
    QTemporaryDir Temp(Folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/undostep") : Folder + QStringLiteral("/undostep"));
    if (!Temp.isValid())
        return 1;
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Temp.path() + QLatin1Char('/')));

    TBitmap Picture;
    Picture.SetPixelFormat(Alpha ? pf32bit : pf24bit);
    Picture.SetSize(Width, Height);
    for (int y = 0; y < Height; ++y)
        std::memset(Picture.ScanLine(y), (y * 7) & 0xFF, size_t(Picture.ScanLineSize()));
    if (Alpha)
        Picture.SetAlphaFormat(afDefined);

    TUndoList Store;
    ResetUndoList(Store);
    MyViewContent.ViewInfo.FileName.clear();
    bool Ok = true;
    ovixbench::TimeIt("undostep write " + std::to_string(Width) + "x" + std::to_string(Height), Repeat, [&] {
        ResetUndoList(Store);
        PushUndoStep(Store, Picture, 0);
        Ok = Ok && Store.StepCount == 1;
    });
    PushUndoStep(Store, Picture, 0);
    TBitmap Back;
    ovixbench::TimeIt("undostep load", Repeat, [&] {
        Store.StepCount = 2;
        Ok = Ok && UndoStep(Store, Back);
    });
    std::printf("steps %s, %dx%d\n", Ok ? "written and loaded" : "FAILED", Back.Width(), Back.Height());
    return Ok ? 0 : 1;
}

} // namespace

OVIXBENCH_COMMAND("undostep", "[--width W] [--height H] [--alpha] [--repeat N]  (one undo step written and loaded)",
                  RunUndoStep);

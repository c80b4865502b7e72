#include "decorate/ui/uBatchFrameDialog.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "decorate/uBatchFrame.h"
#include "decorate/uFrameCompose.h"
#include "decorate/ui/uAddFrame.h"

#include <QFileInfo>
#include <QImage>

namespace {

const char *const BatchFrameSection = "BatchFrame";

QString ProgramFolder() { return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))); }
QString Ovix2IniFile() { return ProgramFolder() + QStringLiteral("Ovix2.ini"); }

} // namespace

void ReadBatchFrameChoice(TmhQuickIni &Ini)
{
    TFrameProperty &P = FrameProperty;
    const QString File = Ini.ReadWideString(BatchFrameSection, "FrameIniFile", QString()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int Kind = Ini.ReadInteger(BatchFrameSection, "FrameType", fkBigHeadFrame);
    if (!File.isEmpty() && QFileInfo(ProgramFolder() + FrameMaterialFolder(Kind) + File).isFile()) {
        P.FrameFile = File;
        P.FrameKind = Kind;
        P.FrameName = Ini.ReadWideString(BatchFrameSection, "FrameName", QString()).left(TFrameProperty::FrameNameMax);
        P.ClassIndex = Ini.ReadInteger(BatchFrameSection, "FrameClassIndex", 0);
        P.ItemIndex = Ini.ReadInteger(BatchFrameSection, "FrameIndex", 0);
        P.KeepSize = Ini.ReadBool(BatchFrameSection, "KeepSize", true);
        P.TransparentFrame = Ini.ReadBool(BatchFrameSection, "Transfer", false);
        P.Transparency = Ini.ReadInteger(BatchFrameSection, "TransferDegree", 50);
        try {
            P.FillColor = StringToColor(Ini.ReadString(BatchFrameSection, "FillColor", "clWhite"));
        } catch (...) {
            P.FillColor = clWhite;
        }
        P.FillMode = Ini.ReadInteger(BatchFrameSection, "FillFilter", 0);
        return;
    }
    P.FrameFile.clear();
    P.FrameName.clear();
    P.FrameKind = fkBigHeadFrame;
    P.ClassIndex = 0;
    P.ItemIndex = 0;
    P.KeepSize = true;
    P.TransparentFrame = false;
    P.Transparency = 50;
    P.FillColor = clWhite;
    P.FillMode = 0;
}

void WriteBatchFrameChoice(TmhQuickIni &Ini)
{
    const TFrameProperty &P = FrameProperty;
    Ini.WriteWideString(BatchFrameSection, "FrameName", P.FrameName);
    // The whole relative path: a shortened one names no frame.
    Ini.WriteWideString(BatchFrameSection, "FrameIniFile", P.FrameFile);
    Ini.WriteInteger(BatchFrameSection, "FrameClassIndex", P.ClassIndex);
    Ini.WriteInteger(BatchFrameSection, "FrameIndex", P.ItemIndex);
    Ini.WriteBool(BatchFrameSection, "KeepSize", P.KeepSize);
    Ini.WriteBool(BatchFrameSection, "Transfer", P.TransparentFrame);
    Ini.WriteInteger(BatchFrameSection, "TransferDegree", P.Transparency);
    Ini.WriteInteger(BatchFrameSection, "FrameType", P.FrameKind);
    Ini.WriteString(BatchFrameSection, "FillColor", ColorToString(P.FillColor));
    Ini.WriteInteger(BatchFrameSection, "FillFilter", P.FillMode);
}

bool ShowBatchFrameDialog(const QString &SampleFile, AnsiString &Action)
{
    Action.clear();
    {
        TmhQuickIni Ini(Ovix2IniFile());
        ReadBatchFrameChoice(Ini);
    }
    TBitmap Sample;
    bool Loaded = false;
    try {
        Loaded = !SampleFile.isEmpty() && LoadPictureFile(Sample, SampleFile, 1) && !Sample.Empty();
    } catch (...) {
        Loaded = false;
    }
    if (!Loaded) {
        QImage White(640, 480, QImage::Format_RGB32);
        White.fill(Qt::white);
        Sample.FromQImage(White);
    }
    Sample.SetPixelFormat(pf24bit);
    if (!ShowAddFrameDialog(Sample, -1, true, false, false))
        return false;
    Action = FormatFrameAction(FrameProperty);
    TmhQuickIni Ini(Ovix2IniFile());
    WriteBatchFrameChoice(Ini);
    return true;
}

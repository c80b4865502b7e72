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

const char *const Section = "BatchFrame";

QString ProgramFolder() { return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))); }
QString Ovix2IniFile() { return ProgramFolder() + QStringLiteral("Ovix2.ini"); }

} // namespace

void ReadBatchFrameChoice(TmhQuickIni &Ini)
{
    TFrameProperty &P = FrameProperty;
    const QString File = AnsiToWide(Ini.ReadString(Section, "FrameIniFile", "")).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int Kind = Ini.ReadInteger(Section, "FrameType", fkBigHeadFrame);
    if (!File.isEmpty() && QFileInfo(ProgramFolder() + FrameMaterialFolder(Kind) + File).isFile()) {
        P.FrameFile = File;
        P.FrameKind = Kind;
        P.FrameName = AnsiToWide(Ini.ReadString(Section, "FrameName", "")).left(TFrameProperty::FrameNameMax);
        P.ClassIndex = Ini.ReadInteger(Section, "FrameClassIndex", 0);
        P.ItemIndex = Ini.ReadInteger(Section, "FrameIndex", 0);
        P.KeepSize = Ini.ReadBool(Section, "KeepSize", true);
        P.TransparentFrame = Ini.ReadBool(Section, "Transfer", false);
        P.Transparency = Ini.ReadInteger(Section, "TransferDegree", 50);
        try {
            P.FillColor = StringToColor(Ini.ReadString(Section, "FillColor", "clWhite"));
        } catch (...) {
            P.FillColor = clWhite;
        }
        P.FillMode = Ini.ReadInteger(Section, "FillFilter", 0);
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
    Ini.WriteString(Section, "FrameName", WideToAnsi(P.FrameName));
    // The whole relative path: a shortened one names no frame.
    Ini.WriteString(Section, "FrameIniFile", WideToAnsi(P.FrameFile));
    Ini.WriteInteger(Section, "FrameClassIndex", P.ClassIndex);
    Ini.WriteInteger(Section, "FrameIndex", P.ItemIndex);
    Ini.WriteBool(Section, "KeepSize", P.KeepSize);
    Ini.WriteBool(Section, "Transfer", P.TransparentFrame);
    Ini.WriteInteger(Section, "TransferDegree", P.Transparency);
    Ini.WriteInteger(Section, "FrameType", P.FrameKind);
    Ini.WriteString(Section, "FillColor", ColorToString(P.FillColor));
    Ini.WriteInteger(Section, "FillFilter", P.FillMode);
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

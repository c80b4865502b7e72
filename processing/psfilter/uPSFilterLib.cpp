#include "processing/psfilter/uPSFilterLib.h"

#include "core/uZyGlobal.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

std::unique_ptr<TPSPluginList> Catalogue;
bool LastSourceHadAlpha = false;

// Wraps the host for one run: the picture, its mask and the window's hooks.
class TZyPSFilter {
public:
    explicit TZyPSFilter(const TPSFilterUi &Ui) : FUi(Ui)
    {
        Host.SetPlatformWindow(Ui.OwnerWindow);
        Host.OnColorServices = [this](TPSFilterHost *, ColorServicesInfo &Info) { ChooseColor(Info); };
        Host.OnTestAbort = [this](TPSFilterHost *, bool &Abort) { Abort = FUi.EscapePressed && FUi.EscapePressed(); };
        Host.BackColor = 0xFF000000;
        Host.ForeColor = 0xFFFFFFFF;
        Picture.SetPixelFormat(pf32bit);
    }
    bool Execute(int FilterIndex, QRect Rect, bool RepeatLast, QString *Error);

    TPSFilterHost Host;
    TBitmap Picture;
    TByteMap Mask;

private:
    void ChooseColor(ColorServicesInfo &Info)
    {
        int Red = 0, Green = 0, Blue = 0;
        if (Info.selector == 0 && FUi.ChooseColor && FUi.ChooseColor(Red, Green, Blue)) {
            Info.colorComponents[0] = int16_t(Red);
            Info.colorComponents[1] = int16_t(Green);
            Info.colorComponents[2] = int16_t(Blue);
        }
    }
    TPSFilterUi FUi;
};

bool ContainsBytes(const AnsiString &Text, const AnsiString &Part)
{
    return Text.find(Part) != AnsiString::npos;
}

bool SameTextAnsi(AnsiString A, const char *B)
{
    for (char &C : A)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    AnsiString Lower(B);
    for (char &C : Lower)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return A == Lower;
}

} // namespace

TPSPluginList *PSPluginList()
{
    return Catalogue.get();
}

void CreatePSPluginList()
{
    if (!Catalogue)
        Catalogue = std::make_unique<TPSPluginList>();
}

void FreePSFilterGlobals()
{
    Catalogue.reset();
}

bool CheckPSFilterFile(const QString &FileName)
{
    try {
        TPSPluginList List;
        return List.AddPluginFile(FileName);
    } catch (...) {
        return false;
    }
}

std::vector<AnsiString> ReadCutOutRules(const QString &FileName)
{
    std::vector<AnsiString> Lines;
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return Lines;
    for (const QByteArray &Raw : File.readAll().split('\n')) {
        QByteArray Line = Raw;
        if (Line.endsWith('\r'))
            Line.chop(1);
        Lines.emplace_back(Line.constData(), size_t(Line.size()));
    }
    if (!Lines.empty() && Lines.back().empty())
        Lines.pop_back();
    size_t Begin = Lines.size();
    for (size_t I = 0; I < Lines.size(); ++I)
        if (SameTextAnsi(Lines[I], "[bkDel]")) {
            Begin = I;
            break;
        }
    if (Begin == Lines.size())
        return Lines;  // no section: every line is a rule
    Lines.erase(Lines.begin(), Lines.begin() + std::ptrdiff_t(Begin + 1));
    for (size_t I = 0; I < Lines.size(); ++I)
        if (SameTextAnsi(Lines[I], "[/bkDel]")) {
            Lines.resize(I);
            return Lines;
        }
    return {};  // an open section disables every rule
}

void BuildPSFilterMenu(TPSFilterMenu &Menu, const QString &ProgramFolder)
{
    TPSPluginList *List = PSPluginList();
    if (!List)
        return;
    const std::vector<AnsiString> Rules = ReadCutOutRules(ProgramFolder + QStringLiteral("PSFilter/psdef.cfg"));
    TPSFilterCategory *Current = nullptr;
    for (int I = 0; I < List->Count(); ++I) {
        TPIPLManager *Entry = List->GetPlugin(I);
        AnsiString Category = Entry->GetCategory();
        if (Category.compare(0, 2, "**") == 0)
            continue;
        if (Category.size() > 25) {
            Category = Category.substr(0, 24) + "..";
            Entry->SetCategory(Category);
        }
        const QString Caption = AnsiToWide(Category);
        if (!Current || Current->Caption != Caption) {
            Current = nullptr;
            for (TPSFilterCategory &Existing : Menu.Categories)
                if (Existing.Caption.compare(Caption, Qt::CaseInsensitive) == 0) {
                    Current = &Existing;
                    break;
                }
            if (!Current) {
                Menu.Categories.push_back({Caption, QStringLiteral("CategoryItem%1").arg(I), {}});
                Current = &Menu.Categories.back();
            }
        }
        const AnsiString Name = Entry->GetFilterName();
        for (const AnsiString &Rule : Rules) {
            const size_t Comma = Rule.find(',');
            if (Comma == AnsiString::npos)
                continue;
            const AnsiString CategoryPart = Rule.substr(0, Comma), NamePart = Rule.substr(Comma + 1);
            if (CategoryPart == "0" ? NamePart.empty() : !ContainsBytes(Category, CategoryPart))
                continue;
            if (!NamePart.empty() && !ContainsBytes(Name, NamePart))
                continue;
            Entry->Flags = 6;
            Menu.Hint += std::to_string(I) + ",";
        }
        Current->Items.push_back({AnsiToWide(Name), QStringLiteral("FilterItem%1").arg(I), I});
    }
}

void FillMaskFromAlpha(TByteMap &Mask, const TBitmap &Bitmap)
{
    LastSourceHadAlpha = Bitmap.PixelFormat() == pf32bit;
    Mask.SetSize(Bitmap.Width(), Bitmap.Height(), 255);
    if (!LastSourceHadAlpha)
        return;
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        const uint8_t *Row = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X)
            Mask.Bytes[size_t(Y) * size_t(Mask.Width) + size_t(X)] = Row[4 * X + 3];
    }
}

bool SourceHadAlpha()
{
    return LastSourceHadAlpha;
}

void FlattenAlphaOnWhite(TBitmap &Bitmap, bool ContinueOnOpaque)
{
    if (Bitmap.PixelFormat() != pf32bit)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W > 3) {
        for (int Y = 0; Y < H; ++Y) {
            uint8_t *Row = Bitmap.ScanLine(Y);
            const uint8_t A = Row[4 * (W - 4) + 3];
            if (A < 255) {
                if (Row[4 * (W - 1) + 3] != 255)
                    break;
                for (int X = W - 3; X < W; ++X)
                    Row[4 * X + 3] = A;
            } else if (!ContinueOnOpaque) {
                return;
            }
        }
    }
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            uint8_t *P = Row + 4 * X;
            const int Alpha = P[3];
            for (int C = 0; C < 3; ++C)
                P[C] = uint8_t(P[C] * Alpha / 255 + 255 - Alpha);
        }
    }
}

QString LastFilterParametersFile()
{
    const AnsiString Work = FolderText(FolderData.WorkFolder);
    return Work.empty() ? QString() : AnsiToWide(Work) + QStringLiteral("/pscnfg.par");
}

bool TZyPSFilter::Execute(int FilterIndex, QRect Rect, bool RepeatLast, QString *Error)
{
    Host.Target = &Picture;
    Host.Backup.Assign(Picture);
    TPIPLManager *Entry = PSPluginList()->GetPlugin(FilterIndex);
    if (ContainsBytes(Entry->GetFilterName(), "Color Efex") && ContainsBytes(Entry->GetCategory(), "Nik"))
        Entry->Flags = 3;
    Host.Mask = SourceHadAlpha() || (Entry->Flags & 2) ? &Mask : nullptr;
    bool Done = false;
    // A module this system cannot load (a Windows module) runs nothing: that
    // is reported, not taken for a finished run.
    if (!Host.LoadFilter(Entry)) {
        if (Error)
            *Error = QStringLiteral("滤镜“%1”无法在本系统上运行。").arg(AnsiToWide(Entry->GetFilterName()));
        Host.UnloadFilter();
        return false;
    }
    Host.ExecuteLastFilter = RepeatLast;
    try {
        Done = Host.Execute(Rect);
    } catch (const Exception &E) {
        if (Error)
            *Error = E.Message();
        Done = false;
    } catch (...) {
        Done = false;
    }
    Host.UnloadFilter();
    return Done;
}

bool RunPSFilter(const TPSFilterUi &Ui, TBitmap &Bitmap, int FilterIndex, bool RepeatLast, QRect Rect,
                 QString *Error)
{
    if (Error)
        Error->clear();
    try {
        if (!PSPluginList() || FilterIndex < 0 || FilterIndex >= PSPluginList()->Count())
            return false;
        TZyPSFilter Filter(Ui);
        Filter.Host.OnProgress = Ui.OnProgress;
        FillMaskFromAlpha(Filter.Mask, Bitmap);
        const QString ParameterFile = LastFilterParametersFile();
        if (RepeatLast && (ParameterFile.isEmpty() || !Filter.Host.LoadParameters(ParameterFile)))
            return false;
        Filter.Picture.Assign(Bitmap);
        Filter.Picture.SetPixelFormat(pf32bit);
        if (Bitmap.PixelFormat() != pf32bit)
            for (int Y = 0; Y < Filter.Picture.Height(); ++Y) {
                uint8_t *Row = Filter.Picture.ScanLine(Y);
                for (int X = 0; X < Filter.Picture.Width(); ++X)
                    Row[4 * X + 3] = 255;
            }
        if (!Filter.Execute(FilterIndex, Rect, RepeatLast, Error))
            return false;
        const TPixelFormat Format = Bitmap.PixelFormat();
        Bitmap.Assign(Filter.Picture);
        Bitmap.SetPixelFormat(Format);
        Filter.Picture.SetSize(0, 0);
        if (!ParameterFile.isEmpty() && !Filter.Host.SaveParameters(ParameterFile))
            QFile::remove(ParameterFile);
        if (Bitmap.PixelFormat() == pf32bit)
            FlattenAlphaOnWhite(Bitmap, Filter.Host.Manager && (Filter.Host.Manager->Flags & 4));
        return true;
    } catch (const Exception &E) {
        if (Error)
            *Error = E.Message();
        return false;
    } catch (...) {
        return false;
    }
}

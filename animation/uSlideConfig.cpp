#include "animation/uSlideConfig.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/SysUtils.h"

#include "core/uZyConfig.h"
#include "platform/files/FolderPictures.h"

TSlideConfig SlideConfig;
std::atomic<bool> SlideCancelled{false};

TSlideConfig &TSlideConfig::operator=(const TSlideConfig &Other)
{
    if (this == &Other)
        return *this;
    PlayState.store(Other.PlayState.load());
    ShowSubFolder = Other.ShowSubFolder;
    ShowType = Other.ShowType;
    Interval = Other.Interval;
    Order = Other.Order;
    BackColor = Other.BackColor;
    bViewBigImage = Other.bViewBigImage;
    iViewBigImage = Other.iViewBigImage;
    bContinueView = Other.bContinueView;
    SlideEffect = Other.SlideEffect;
    return *this;
}

void ReadSlideConfig(TmhQuickIni &Ini, const AnsiString &Section, TSlideConfig &Config)
{
    try {
        Config.ShowSubFolder = Ini.ReadBool(Section, "ShowSubFolder", false);
        Config.ShowType = Ini.ReadInteger(Section, "ShowType", 0);
        // Seconds in the file; 0 or less reads as one second, and the product
        // is kept within what the timers take.
        const int64_t Ms = int64_t(Ini.ReadInteger(Section, "Interval", 3)) * 1000;
        Config.Interval = Ms < 993 ? 1000 : int(std::min<int64_t>(Ms, MaxSlideInterval));
        Config.Order = Ini.ReadInteger(Section, "Order", 0);
        Config.bViewBigImage = Ini.ReadBool(Section, "bViewBigImage", false);
        Config.iViewBigImage = Ini.ReadInteger(Section, "iViewBigImage", 3);
        Config.bContinueView = Ini.ReadBool(Section, "bContinueView", true);
        Config.SlideEffect = Ini.ReadString(Section, "SlideEffect", DefaultSlideEffect);
    } catch (...) {
    }
}

void WriteSlideConfig(TmhQuickIni &Ini, const AnsiString &Section, const TSlideConfig &Config)
{
    try {
        Ini.WriteBool(Section, "ShowSubFolder", Config.ShowSubFolder);
        Ini.WriteInteger(Section, "ShowType", Config.ShowType);
        Ini.WriteInteger(Section, "Interval", Config.Interval / 1000);
        Ini.WriteInteger(Section, "Order", Config.Order);
        Ini.WriteBool(Section, "bViewBigImage", Config.bViewBigImage);
        Ini.WriteInteger(Section, "iViewBigImage", Config.iViewBigImage);
        Ini.WriteBool(Section, "bContinueView", Config.bContinueView);
        Ini.WriteString(Section, "SlideEffect", Config.SlideEffect);
    } catch (...) {
    }
}

namespace {

QString ProgramIniName()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini");
}

// The folder's pictures as its list shows them, ANSI-safe paths onto List.
void AddFolder(const QString &Folder, TStringList &List, bool Recursive, bool HiddenFiles, const TCollectStep &AfterEntry,
               const TPictureNameTest &IsPicture, QStringList *Unreadable, const std::atomic<bool> *Cancel)
{
    TFolderPictureOptions Options;
    Options.Recursive = Recursive;
    Options.HiddenFiles = HiddenFiles;
    Options.Cancel = Cancel;
    Options.AfterEntry = AfterEntry;
    Options.IsPicture = [&IsPicture](const QString &Name) {
        const AnsiString Ansi = WideToAnsiPath(Name);
        return IsPicture ? IsPicture(Ansi) : IsKnownFileType(Ansi);
    };
    for (const QString &File : CollectFolderPictures(Folder, Options, Unreadable))
        List.Add(WideToAnsiPath(File));
}

} // namespace

void LoadSlideConfig()
{
    try {
        TmhQuickIni Ini(ProgramIniName());
        ReadSlideConfig(Ini, "Slide", SlideConfig);
    } catch (...) {
    }
}

void SaveSlideConfig()
{
    try {
        TmhQuickIni Ini(ProgramIniName());
        WriteSlideConfig(Ini, "Slide", SlideConfig);
    } catch (...) {
    }
}

void CollectFolderPictures(const QString &Folder, TStringList &List, bool Recursive, const TCollectStep &AfterEntry,
                           QStringList *Unreadable)
{
    SlideCancelled.store(false);
    AddFolderPictures(Folder, List, Recursive, OvixConfig.BrowHideFile, AfterEntry, {}, Unreadable);
}

void AddFolderPictures(const QString &Folder, TStringList &List, bool Recursive, bool HiddenFiles,
                       const TCollectStep &AfterEntry, const TPictureNameTest &IsPicture, QStringList *Unreadable)
{
    AddFolder(Folder, List, Recursive, HiddenFiles, AfterEntry, IsPicture, Unreadable, &SlideCancelled);
}

void ListFolderPictures(const QString &Folder, TStringList &List, bool Recursive, const TPictureNameTest &IsPicture,
                        QStringList *Unreadable)
{
    AddFolder(Folder, List, Recursive, OvixConfig.BrowHideFile, {}, IsPicture, Unreadable, nullptr);
}

std::vector<int> SplitEffectList(const AnsiString &List)
{
    std::vector<int> Items;
    const AnsiString Text = List + ",";
    size_t Start = 0;
    for (size_t Comma = Text.find(','); Comma != AnsiString::npos; Comma = Text.find(',', Start)) {
        Items.push_back(StrToIntDef(Text.substr(Start, Comma - Start), -1));
        Start = Comma + 1;
    }
    return Items;
}

void MarkEffectRows(std::vector<bool> &Checked, const AnsiString &List)
{
    for (int Item : SplitEffectList(List)) {
        if (Item == 255) {
            std::fill(Checked.begin(), Checked.end(), true);
            return;
        }
        if (Item >= 0 && Item < int(Checked.size()))
            Checked[size_t(Item)] = true;
    }
}

AnsiString JoinEffectRows(const std::vector<bool> &Checked)
{
    AnsiString Result;
    int Count = 0;
    for (size_t I = 0; I < Checked.size(); ++I)
        if (Checked[I]) {
            Result += std::to_string(I) + ",";
            ++Count;
        }
    if (Count == 0 || Count == int(Checked.size()))
        return "255";
    Result.pop_back();
    return Result;
}

void ParseEffectList(TStringList &Numbers, const AnsiString &List, int Count)
{
    for (int Item : SplitEffectList(List)) {
        if (Item == 255) {
            Numbers.Clear();
            return;
        }
        if (Item >= 0 && Item < Count)
            Numbers.Add(std::to_string(Item));
    }
}

#include "browser/uMainSettings.h"

#include "browser/uFileAssociation.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace {

QString ReadText(TmhQuickIni &Ini, const char *Section, const char *Key, const QString &Default)
{
    return Ini.ReadWideString(Section, Key, Default);
}

void WriteText(TmhQuickIni &Ini, const char *Section, const char *Key, const QString &Value)
{
    Ini.WriteWideString(Section, Key, Value);
}

// "yyyy-m-d" into a date; false for an empty or unreadable text.
bool ParseYmd(const QString &Text, TDateTime &Value)
{
    const QStringList Fields = Text.trimmed().split(QLatin1Char('-'));
    if (Fields.size() != 3)
        return false;
    bool OkY, OkM, OkD;
    const int Y = Fields[0].toInt(&OkY), M = Fields[1].toInt(&OkM), D = Fields[2].toInt(&OkD);
    if (!OkY || !OkM || !OkD)
        return false;
    try {
        Value = EncodeDate(Y, M, D);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

QString YmdText(TDateTime Value)
{
    return FormatDateTime(QStringLiteral("yyyy-m-d"), Value);
}

} // namespace

QString ReadMainSettings(const QString &IniFile)
{
    TmhQuickIni Ini(IniFile);

    WheelAct = Ini.ReadInteger("Common", "WheelAct", 2);
    DblAct = Ini.ReadInteger("Common", "DblAct", 3);
    ClickAct = Ini.ReadInteger("Common", "ClickAct", 0);
    RAWHalfView = Ini.ReadBool("Common", "RAWHalfView", true);
    ExifRotate = Ini.ReadBool("Common", "ExifRotate", true);
    UpdateConfig.AutoUpdate = Ini.ReadBool("Common", "AutoUpdate", true);
    UpdateConfig.UpdateHandled = false;
    UpdateConfig.UpdatePromptVer = ReadText(Ini, "Common", "UpdatePromptVer", QString());
    ParseRectText(Ini.ReadString("Common", "MainRect", ""), MainRect);
    ParseRectText(Ini.ReadString("Common", "ViewRect", ""), ViewRect);

    TOvixConfig &C = OvixConfig;
    C.DirThumb = Ini.ReadInteger("Browser", "DirThumb", 0);
    C.BrowRunFolderType = Ini.ReadInteger("Browser", "BrowRunFolderType", 0);
    C.BrowRunFolderSet = ReadText(Ini, "Browser", "BrowRunFolderSet",
                                  AnsiToWide(FolderText(FolderData.PicturesFolder)));
    C.BrowRunFavorite = ReadText(Ini, "Browser", "BrowRunFavorite", QString());
    C.Skin2 = ReadText(Ini, "Browser", "Skin2", QString());
    MyViewContent.SizeMode = uint8_t(Ini.ReadInteger("Browser", "ImgSizeType", 0));
    BrowseOptions.BrowVPreviewHint = Ini.ReadBool("Browser", "BrowVPreviewHint", false);
    BrowseOptions.BrowFileType = Ini.ReadBool("Browser", "BrowFileType", false);
    BrowseOptions.BrowHist = Ini.ReadBool("Browser", "BrowHist", false);
    BrowseOptions.LeftDir = Ini.ReadBool("Browser", "LeftDir", true);
    BrowseOptions.Cycview = Ini.ReadBool("Browser", "Cycview", true);
    C.BrowHideFile = Ini.ReadBool("Browser", "BrowHideFile", false);

    // The command line may have settled the start folder already.
    if (C.BrowseFolder.isEmpty() || !WideDirectoryExists(C.BrowseFolder)) {
        switch (C.BrowRunFolderType) {
        case 0: C.BrowseFolder = ReadText(Ini, "Browser", "BrowRunFolder", QString()); break;
        case 1: C.BrowseFolder = AnsiToWide(FolderText(FolderData.DesktopFolder)); break;
        case 2: C.BrowseFolder = C.BrowRunFavorite; break;
        default: C.BrowseFolder = C.BrowRunFolderSet; break;
        }
        // A start folder that is not there (a first start too) opens the pictures
        // folder, else home, so the first window is never an empty list.
        if (C.BrowseFolder.isEmpty() || !WideDirectoryExists(C.BrowseFolder))
            C.BrowseFolder = GetSpecialFolderW(CSIDL_MYPICTURES);
    }

    C.HideNav = Ini.ReadBool("Browser", "HideNav", false);
    C.NavIndex = Ini.ReadInteger("Browser", "NavIndex", 1);
    BrowseOptions.EffIndex1 = uint8_t(Ini.ReadInteger("Browser", "EffIndex1", 0));
    BrowseOptions.EffIndex4 = uint8_t(Ini.ReadInteger("Browser", "EffIndex4", 0));
    BrowseOptions.EffIndex5 = uint8_t(Ini.ReadInteger("Browser", "EffIndex5", 0));
    C.PanelLeftWidth = Ini.ReadInteger("Browser", "PanelLeftWidth", 310);
    C.PreviewHeight = Ini.ReadInteger("Browser", "PreviewHeight", 280);
    if (C.PanelLeftWidth < 80)
        C.PanelLeftWidth = 310;
    if (C.PreviewHeight < 50)
        C.PreviewHeight = 280;
    ViewPicture = Ini.ReadInteger("Browser", "ViewPicture", 5);
    C.BrowProperty = Ini.ReadBool("Browser", "BrowProperty", false);
    C.SelMode = Ini.ReadInteger("Edit", "SelMode", 0);
    C.SaveExif = Ini.ReadBool("Save", "SaveExif", true);
    C.SaveQuality = Ini.ReadInteger("Save", "SaveQuality", 3);
    C.SaveWebCacheSize = Ini.ReadInteger("Save", "SaveWebCacheSize", 200);
    C.SaveSearchCacheSize = Ini.ReadInteger("Save", "SaveSearchCacheSize", 300);

    // Association check every 10 days; a file without the key never runs it.
    const TDateTime Today = Date();
    TDateTime Checked = Today;
    if (!ParseYmd(ReadText(Ini, "db", "FileAssDate", QString()), Checked))
        Checked = Today;
    if (std::fabs(double(Today) - double(Checked)) > 10) {
        CheckPictureAssociation();
        WriteText(Ini, "db", "FileAssDate", YmdText(Today));
    }

    ActiveWallPaper.Actived = Ini.ReadBool("ActiveWall", "Actived", false);
    ActiveWallPaper.RestoreOldWP = Ini.ReadBool("ActiveWall", "RestoreOldWP", false);
    if (!Ini.UpdateFile() || !Ini.CheckWritable())
        return SettingsWriteFailureText(Ini, true);
    return QString();
}

void WriteOptionSettings(TmhQuickIni &Ini)
{
    const TOvixConfig &C = OvixConfig;
    Ini.WriteBool("Common", "RAWHalfView", RAWHalfView);
    Ini.WriteBool("Common", "ExifRotate", ExifRotate);
    Ini.WriteBool("Common", "AutoUpdate", UpdateConfig.AutoUpdate);
    Ini.WriteInteger("Browser", "BrowRunFolderType", C.BrowRunFolderType);
    Ini.WriteString("Browser", "BrowRunFolderSet", PathToStoredText(C.BrowRunFolderSet));
    Ini.WriteBool("Browser", "BrowVPreviewHint", BrowseOptions.BrowVPreviewHint);
    Ini.WriteBool("Browser", "BrowHideFile", C.BrowHideFile);
    Ini.WriteBool("Save", "SaveExif", C.SaveExif);
    Ini.WriteInteger("Save", "SaveQuality", C.SaveQuality);
    Ini.WriteInteger("Save", "SaveWebCacheSize", C.SaveWebCacheSize);
    Ini.WriteInteger("Save", "SaveSearchCacheSize", C.SaveSearchCacheSize);
}

QString WriteMainSettings(const QString &IniFile, const TMainWindowState &State)
{
    TmhQuickIni Ini(IniFile);
    const TOvixConfig &C = OvixConfig;

    WriteOptionSettings(Ini);
    WriteText(Ini, "Common", "UpdatePromptVer", UpdateConfig.UpdatePromptVer);
    Ini.WriteString("Common", "MainRect", State.MainBounds.isEmpty() ? AnsiString() : RectToText(State.MainBounds));
    Ini.WriteString("Common", "ViewRect", State.ViewBounds.isEmpty() ? AnsiString() : RectToText(State.ViewBounds));

    Ini.WriteInteger("Browser", "DirThumb", State.DirThumb);
    Ini.WriteString("Browser", "BrowRunFavorite", PathToStoredText(C.BrowRunFavorite));
    Ini.WriteBool("Browser", "BrowFileType", State.ListSmallIcons);
    Ini.WriteBool("Browser", "BrowHist", BrowseOptions.BrowHist);
    Ini.WriteBool("Browser", "LeftDir", BrowseOptions.LeftDir);
    Ini.WriteBool("Browser", "Cycview", BrowseOptions.Cycview);

    // Network shares, the Internet cache and a folder page without a real folder
    // are not kept as the start folder.
    const QString Cache = AnsiToWide(FolderText(FolderData.BrowserCacheFolder));
    const bool Unstorable = C.BrowseFolder.startsWith(QLatin1String("\\\\")) ||
                            C.BrowseFolder.startsWith(QLatin1String("//")) ||
                            (!Cache.isEmpty() && C.BrowseFolder.startsWith(Cache)) ||
                            (State.FolderPageActive && !State.TreeHasSelection);
    Ini.WriteString("Browser", "BrowRunFolder", Unstorable ? AnsiString() : PathToStoredText(C.BrowseFolder));

    Ini.WriteBool("Browser", "HideNav", State.HideNavButton);
    Ini.WriteInteger("Browser", "NavIndex", C.NavIndex);
    Ini.WriteInteger("Browser", "EffIndex1", State.EffIndex1);
    Ini.WriteInteger("Browser", "EffIndex4", State.EffIndex4);
    Ini.WriteInteger("Browser", "EffIndex5", State.EffIndex5);
    Ini.WriteInteger("Browser", "PanelLeftWidth", State.LeftPanelWidth);
    Ini.WriteInteger("Browser", "PreviewHeight", State.PreviewHeight);
    Ini.WriteInteger("Browser", "ViewPicture", ViewPicture);
    Ini.WriteBool("Browser", "BrowProperty", State.PropertyPanelVisible);
    if (MyViewContent.SizeMode < 1 || MyViewContent.SizeMode > 4)
        MyViewContent.SizeMode = 0;
    Ini.WriteInteger("Browser", "ImgSizeType", MyViewContent.SizeMode);

    Ini.WriteInteger("Edit", "SelMode", C.SelMode);
    return Ini.UpdateFile() ? QString() : SettingsWriteFailureText(Ini, false);
}

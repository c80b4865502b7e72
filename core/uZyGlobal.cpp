#include "core/uZyGlobal.h"

#include "core/uProgramFolderValues.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "platform/classes/Registry.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <limits>

TWindowFolder FolderData = {};
std::atomic<bool> ExifRotate{true};
std::atomic<bool> RAWHalfView{true};

namespace {

// Fields of a version text split at '.'. Empty fields are 0; a field that is not a
// decimal number is 0 too and sets Ok false.
QList<quint64> VersionFields(const AnsiString &Text, bool &Ok)
{
    Ok = true;
    QList<quint64> Fields;
    const QStringList Parts = AnsiToWide(Text).split(QLatin1Char('.'));
    for (const QString &Part : Parts) {
        const QString T = Part.trimmed();
        quint64 Value = 0;
        bool Digits = !T.isEmpty();
        for (QChar C : T)
            Digits = Digits && C >= QLatin1Char('0') && C <= QLatin1Char('9');
        if (Digits) {
            bool Converted = false;
            Value = T.toULongLong(&Converted);
            if (!Converted)
                Value = std::numeric_limits<quint64>::max();
        } else if (!T.isEmpty()) {
            Ok = false;
        }
        Fields.append(Value);
    }
    return Fields;
}

// Looks for "OvixFileVersion=a.b.c.d" followed by its terminator.
AnsiString FindVersionMark(const QByteArray &Data)
{
    static const QByteArray Tag = QByteArrayLiteral("OvixFileVersion=");
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Data.indexOf(Tag, From);
        if (At < 0)
            return AnsiString();
        From = At + 1;
        qsizetype P = At + Tag.size();
        int Parts[4] = {};
        bool Ok = true;
        for (int I = 0; I < 4 && Ok; ++I) {
            int Digits = 0;
            long Value = 0;
            while (P < Data.size() && Data[P] >= '0' && Data[P] <= '9' && Digits < 6) {
                Value = Value * 10 + (Data[P] - '0');
                ++P;
                ++Digits;
            }
            Ok = Digits > 0 && Value <= 0xFFFF;
            Parts[I] = int(Value);
            if (Ok && I < 3)
                Ok = P < Data.size() && Data[P++] == '.';
        }
        if (Ok && P < Data.size() && Data[P] == '\0') {
            char Buffer[32];
            std::snprintf(Buffer, sizeof Buffer, "%d.%d.%d.%d", Parts[0], Parts[1], Parts[2], Parts[3]);
            return Buffer;
        }
    }
}

AnsiString FileVersionTextW(const QString &FileName)
{
    if (FileName.isEmpty())
        return AnsiString();
    // A regular file only, never waited on; its size from the same open.
    const TFileSource File(FileName);
    int64_t Size = 0, Modified = 0;
    if (!File.Stat(Size, Modified))
        return AnsiString();
    // Programs and modules are read whole; anything larger is not one of ours.
    constexpr int64_t MaxModuleSize = int64_t(512) << 20;
    if (Size <= 0 || Size > MaxModuleSize)
        return AnsiString();
    // Read a piece at a time, neither copied nor mapped whole: a program with debug
    // information is hundreds of megabytes, and the running program reads its own file
    // at start. Each piece keeps the previous one's tail, longer than any mark.
    constexpr qsizetype Piece = qsizetype(1) << 20, Tail = 64;
    QByteArray Window;
    Window.reserve(Piece + Tail);
    for (int64_t Position = 0;;) {
        const qsizetype Kept = Window.size();
        Window.resize(Kept + Piece);
        const int64_t Got = File.ReadAt(Position, Window.data() + Kept, Piece);
        if (Got <= 0)
            return AnsiString();
        Window.resize(Kept + qsizetype(Got));
        Position += Got;
        const AnsiString Version = FindVersionMark(Window);
        if (!Version.empty())
            return Version;
        Window.remove(0, std::max<qsizetype>(0, Window.size() - Tail));
    }
}

} // namespace

AnsiString AnsiProgramFolder(const QString &ExeName)
{
    return ExtractFilePath(WideToAnsiPath(ExeName));
}

void InitGlobalPaths()
{
    SetDateSeparator(QLatin1Char('-'));
    SetShortDateFormat(QStringLiteral("yyyy-mm-dd"));

    SetFolderText(FolderData.WindowsFolder, AddTrailingBackslash(GetWindowsDir()));
    SetFolderText(FolderData.ProgramFolder, AnsiProgramFolder(WideParamStr(0)));

    const AnsiString Documents = WideToAnsiPath(GetSpecialFolderW(CSIDL_PERSONAL));
    SetFolderText(FolderData.DesktopFolder, WideToAnsiPath(GetSpecialFolderW(CSIDL_DESKTOPDIRECTORY)));
    SetFolderText(FolderData.DocumentsFolder, Documents);
    SetFolderText(FolderData.BrowserCacheFolder, WideToAnsiPath(GetSpecialFolderW(CSIDL_INTERNET_CACHE)));
    // My Pictures is the user's pictures folder, not a folder made up under documents.
    SetFolderText(FolderData.PicturesFolder, WideToAnsiPath(GetSpecialFolderW(CSIDL_MYPICTURES)));
}

namespace {

QString ThisProgramFolder()
{
    return WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.ProgramFolder)));
}

QString BaseValueName(const QString &Name)
{
    return Name + QStringLiteral("Base");
}

} // namespace

QString FollowProgramFolder(const QString &Stored, const QString &Base)
{
    const QString Own = ThisProgramFolder();
    if (Stored.isEmpty() || Own == QStringLiteral("/"))
        return Stored;
    const QString Path = QDir::fromNativeSeparators(Stored);
    QString From = Base.isEmpty() ? QString() : WideAddTrailingBackslash(QDir::fromNativeSeparators(Base));
    if (From.isEmpty()) {
        // Written before the program folder was recorded: the nearest folder
        // above the value that holds a copy of the program is its program folder.
        for (QDir Up(QFileInfo(Path).absolutePath()); !Up.isRoot(); Up.setPath(QFileInfo(Up.path()).path())) {
            if (QFileInfo(Up.filePath(QStringLiteral("Ovix"))).isFile()) {
                From = WideAddTrailingBackslash(Up.absolutePath());
                break;
            }
        }
    }
    if (From.isEmpty() || From == Own || !(Path + QLatin1Char('/')).startsWith(From))
        return Stored;
    return Own + Path.mid(From.size());
}

QString ReadProgramFolderValue(TRegistry &Registry, const QString &Name)
{
    if (!Registry.ValueExists(Name))
        return QString();
    const QString Stored = Registry.ReadString(Name);
    const QString Base =
        Registry.ValueExists(BaseValueName(Name)) ? Registry.ReadString(BaseValueName(Name)) : QString();
    return FollowProgramFolder(Stored, Base);
}

void WriteProgramFolderValue(TRegistry &Registry, const QString &Name, const QString &Folder)
{
    Registry.WriteString(Name, Folder);
    const QString Own = ThisProgramFolder();
    if ((QDir::fromNativeSeparators(Folder) + QLatin1Char('/')).startsWith(Own))
        Registry.WriteString(BaseValueName(Name), Own);
    else if (Registry.ValueExists(BaseValueName(Name)))
        Registry.DeleteValue(BaseValueName(Name));
}

AnsiString GetThumbCacheFolder()
{
    QString Root = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Cache");
    try {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        if (Registry.OpenKeyReadOnly(QStringLiteral("Software\\Varnel\\Ovix"))) {
            const QString Moved = ReadProgramFolderValue(Registry, QStringLiteral("dbCache"));
            if (!Moved.isEmpty())
                Root = Moved;
        }
    } catch (const Exception &) {
    }
    const QString Folder = Root + QStringLiteral("/OvixCache/Folder");
    QDir().mkpath(Folder);
    return WideToAnsiPath(Folder);
}

QString GetCaptureDisplayPath(const QString &Path)
{
    const QString Capture = AnsiToWide(FolderText(FolderData.CaptureFolder));
    if (!Capture.isEmpty() && Path.startsWith(Capture, Qt::CaseSensitive))
        return QStringLiteral("屏幕捕捉区/") + Path.mid(Capture.size());
    return Path;
}

AnsiString GetFileVersionText(const AnsiString &ModuleFileName)
{
    return FileVersionTextW(AnsiToWide(ModuleFileName));
}

AnsiString GetAppVersionText()
{
    // By the wide name, which reaches the program even where GBK lacks its characters.
    // The running program's file does not change under it: read it once.
    static const AnsiString Version = FileVersionTextW(WideParamStr(0));
    return Version;
}

double VersionTextToFloat(const AnsiString &Text)
{
    bool Ok;
    const QList<quint64> Fields = VersionFields(Text, Ok);
    if (Text.empty() || !Ok)
        return 0;
    QString Number = QString::number(Fields[0]) + QLatin1Char('.');
    for (qsizetype I = 1; I < 4; ++I) {
        const quint64 Field = I < Fields.size() ? std::min<quint64>(Fields[I], 999) : 0;
        Number += QStringLiteral("%1").arg(Field, 3, 10, QLatin1Char('0'));
    }
    return StrToFloatDef(Number, 0);
}

int CompareVersionText(const AnsiString &A, const AnsiString &B)
{
    bool OkA, OkB;
    const QList<quint64> FieldsA = VersionFields(A, OkA);
    const QList<quint64> FieldsB = VersionFields(B, OkB);
    const qsizetype Count = std::max(FieldsA.size(), FieldsB.size());
    for (qsizetype I = 0; I < Count; ++I) {
        // Missing and non-numeric fields count 0.
        const quint64 X = I < FieldsA.size() ? FieldsA[I] : 0;
        const quint64 Y = I < FieldsB.size() ? FieldsB[I] : 0;
        if (X != Y)
            return X < Y ? -1 : 1;
    }
    return 0;
}

QString ProgramFolderPath()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder));
}

QString ProgramFolderWithSlash()
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder)));
}

QString WorkFolderWithSlash()
{
    const QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    return Work.isEmpty() ? QDir::tempPath() + QLatin1Char('/') : WideAddTrailingBackslash(Work);
}

#include "core/uZyBaseLib.h"

#include "core/uHandOverReport.h"
#include "core/uServiceConfig.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/Random.h"
#include "platform/desktop/HandOver.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- colour names (the platform's colour-name conversion) ----

struct TColorIdent {
    TColor Color;
    const char *Name;
};

const TColorIdent ColorIdents[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"}, {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"}, {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"}, {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"}, {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuText, "clMenuText"}, {clNone, "clNone"},
    {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};

} // namespace

AnsiString ColorToString(TColor Color)
{
    for (const TColorIdent &Ident : ColorIdents)
        if (Ident.Color == Color)
            return Ident.Name;
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "$%.8X", unsigned(Color));
    return Buffer;
}

// A colour name or an integer text; raises EConvertError for anything else.
TColor StringToColor(const AnsiString &Text)
{
    for (const TColorIdent &Ident : ColorIdents)
        if (SameText(Text, AnsiString(Ident.Name)))
            return Ident.Color;
    return StrToInt(Text);
}

namespace {

// ---- file operations ----

TShellQuestion &ShellQuestion()
{
    static TShellQuestion Question;
    return Question;
}

std::mutex &ShellQuestionLock()
{
    static std::mutex Lock;
    return Lock;
}

bool Ask(const QString &Text)
{
    TShellQuestion Question;
    {
        std::lock_guard<std::mutex> Guard(ShellQuestionLock());
        Question = ShellQuestion();
    }
    return Question && Question(Text);
}

// Clears read-only state the way "archive" attributes would: the owner may write
// (and, for folders, list and enter).
void MakeWritable(const QFileInfo &Info)
{
    if (Info.isSymLink())
        return;
    QFile::Permissions P = QFile::permissions(Info.filePath());
    P |= QFile::WriteOwner | QFile::ReadOwner;
    if (Info.isDir())
        P |= QFile::ExeOwner;
    QFile::setPermissions(Info.filePath(), P);
}

// An empty name would list the current folder, and "/" the whole system: neither is
// ever a folder to walk.
bool IsWalkableFolder(const QString &Folder)
{
    if (Folder.isEmpty() || Folder.contains(QChar(0)))
        return false;
    const QFileInfo Info(Folder);
    return Info.isDir() && !Info.isSymLink() && Info.canonicalFilePath() != QLatin1String("/");
}

// The path as the file routines reach it, without a trailing '/'.
QByteArray PathBytes(const QString &Path)
{
    QByteArray Bytes = QFile::encodeName(Path);
    while (Bytes.size() > 1 && Bytes.endsWith('/'))
        Bytes.chop(1);
    return Bytes;
}

// What a copy walk read, and what it left where it was (shown paths).
struct TCopyLog {
    std::vector<TCopiedEntry> Read;
    QStringList Left;
};

bool CopyEntry(const QByteArray &Source, const QByteArray &Target, bool Silent, TCopyLog &Log);

// errno of the step that made the last copy or move fail and the path it
// failed on; 0 when nothing failed in the system (the user said no, or the
// target is a folder). ShellCopyFiles clears it before each entry and names it
// in its reason.
thread_local TTreeFailure LastTransferFailure;

bool TransferFailed(int Error, const QByteArray &Path)
{
    LastTransferFailure.Error = Error;
    LastTransferFailure.Path = Path;
    return false;
}

bool TransferFailed(const TTreeFailure &Failure)
{
    return TransferFailed(Failure.Error, Failure.Path);
}

// Copies a file (a link as a link) to Target, every name by its bytes, with
// its times and mode. An existing Target is replaced (when allowed) only after
// the new copy is complete beside it.
bool CopyFileTo(const QByteArray &Source, const QByteArray &Target, bool Silent, TCopyLog &Log)
{
    struct stat Existing;
    const bool Replace = ::lstat(Target.constData(), &Existing) == 0;
    if (Replace) {
        if (S_ISDIR(Existing.st_mode))
            return false;
        if (!Silent && !Ask(QStringLiteral("该文件已存在，请确定是否覆盖？") + QStringLiteral("\r\n") + EscapedFileName(Target)))
            return false;
    }
    // Copied whole under a hidden name the journal knows (a kill leaves nothing
    // for the next start but that), then renamed into place.
    const QByteArray Temp = CreateHiddenTempEntry(Target, false);
    if (Temp.isEmpty())
        return TransferFailed(errno, Target);
    const auto Drop = [&Temp](int Error, const QByteArray &Where) {
        ::unlink(Temp.constData());
        ForgetTempEntries({Temp});
        return TransferFailed(Error, Where);
    };
    // The copy makes its file again, exclusively.
    ::unlink(Temp.constData());
    TTreeFailure Failure;
    TCopiedEntry Read;
    if (!CopyEntryBytes(Source, Temp, true, &Failure, &Read))
        return Drop(Failure.Error, Failure.Path == Temp ? Target : Failure.Path);
    // Only the file the user agreed to replace is replaced; a name another
    // program took meanwhile is not.
    if (!(Replace ? ::rename(Temp.constData(), Target.constData()) == 0 : RenameNoReplace(Temp, Target)))
        return Drop(VolumeRefusal(Target, errno), Target);
    ForgetTempEntries({Temp});
    Log.Read.push_back(Read);
    return true;
}

bool CopyFolderTo(const QByteArray &Source, const QByteArray &Target, bool Silent, TCopyLog &Log)
{
    TCopiedEntry Read;
    if (!CopiedEntryOf(Source, Read))
        return TransferFailed(errno, Source);
    struct stat Existing;
    const bool Made = ::lstat(Target.constData(), &Existing) != 0;
    if (Made) {
        if (::mkdir(Target.constData(), 0700) != 0)
            return TransferFailed(VolumeRefusal(Target, errno), Target);
    } else if (!S_ISDIR(Existing.st_mode)) {
        return TransferFailed(EEXIST, Target);
    }
    Log.Read.push_back(Read);
    // Every entry by its bytes: a name that is not text is copied whole too.
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Source, Entries))
        return TransferFailed(errno, Source);
    bool Ok = true;
    for (const TFolderEntry &Entry : Entries) {
        const QByteArray From = Source + '/' + Entry.Name;
        struct stat St;
        // Only files, folders and links are copied: a named pipe would hold the copy.
        if (::lstat(From.constData(), &St) == 0 && !S_ISREG(St.st_mode) && !S_ISDIR(St.st_mode) &&
            !S_ISLNK(St.st_mode)) {
            Log.Left << ShownPath(From);
            continue;
        }
        Ok = CopyEntry(From, Target + '/' + Entry.Name, Silent, Log) && Ok;
    }
    // A folder the copy made takes its source's mode and times; one it merged into keeps its own.
    if (Made)
        KeepFolderState(Target, Read);
    return Ok;
}

bool CopyEntry(const QByteArray &Source, const QByteArray &Target, bool Silent, TCopyLog &Log)
{
    struct stat St;
    if (::lstat(Source.constData(), &St) != 0)
        return TransferFailed(errno, Source);
    if (S_ISDIR(St.st_mode))
        return CopyFolderTo(Source, Target, Silent, Log);
    return CopyFileTo(Source, Target, Silent, Log);
}

bool MoveEntry(const QByteArray &Source, const QByteArray &Target, bool Silent, TCopyLog &Log)
{
    struct stat SourceInfo, TargetInfo;
    if (::lstat(Source.constData(), &SourceInfo) != 0)
        return TransferFailed(errno, Source);
    const bool TargetExists = ::lstat(Target.constData(), &TargetInfo) == 0;
    const bool SourceIsFolder = S_ISDIR(SourceInfo.st_mode);
    if (!TargetExists) {
        // Never over a name another program took meanwhile: that one is asked about.
        const bool Moved = RenameNoReplace(Source, Target);
        const int Error = VolumeRefusal(Target, errno);
        if (Moved)
            return true;
        if (Error == EEXIST)
            return MoveEntry(Source, Target, Silent, Log);
        // Across disks, or where the volume cannot rename the folder whole: copied, then removed.
        if (Error != EXDEV && Error != EFolderRename)
            return TransferFailed(Error, Source);
    } else if (!SourceIsFolder) {
        if (S_ISDIR(TargetInfo.st_mode))
            return false;
        if (!Silent && !Ask(QStringLiteral("该文件已存在，请确定是否覆盖？") + QStringLiteral("\r\n") + EscapedFileName(Target)))
            return false;
        if (::rename(Source.constData(), Target.constData()) == 0)
            return true;
        if (errno != EXDEV)
            return TransferFailed(errno, Source);
        Silent = true; // already agreed
    }
    // Another file system, or a folder merged into an existing one: copy, then
    // remove what was copied, each entry only as it was copied; what was
    // written or added since stays and is named. What cannot be removed whole
    // is not copied at all.
    TTreeFailure Failure;
    if (!TreeRemovable(Source, &Failure))
        return TransferFailed(Failure);
    if (!CopyEntry(Source, Target, Silent, Log))
        return false;
    // What was left out stays in its folder, which names it.
    Log.Left.clear();
    RemoveCopiedEntries(Log.Read, &Log.Left);
    return true;
}

// Scrambler: bytes other than NUL, LF and CR are turned within the 253 values that
// are none of them, by a key that changes after every byte.
constexpr int ScrambleRange = 253;

int ScrambleIndex(uint8_t B) { return B < 10 ? B - 1 : (B < 13 ? B - 2 : B - 3); }
uint8_t ScrambleByte(int Index) { return uint8_t(Index < 9 ? Index + 1 : (Index < 11 ? Index + 2 : Index + 3)); }
bool IsKeptByte(uint8_t B) { return B == 0 || B == '\n' || B == '\r'; }

AnsiString ScrambleBytes(const AnsiString &Text, uint16_t Seed, bool Forward)
{
    AnsiString Result = Text;
    uint32_t Key = uint32_t(Seed) * 7u + 13u;
    for (char &C : Result) {
        const uint8_t B = uint8_t(C);
        if (!IsKeptByte(B)) {
            const int Shift = int(Key % ScrambleRange);
            const int Index = ScrambleIndex(B);
            const int NewIndex = Forward ? (Index + Shift) % ScrambleRange
                                         : (Index - Shift + ScrambleRange) % ScrambleRange;
            C = char(ScrambleByte(NewIndex));
        }
        Key = (Key * 137u + 187u) & 0xFFFFu;
    }
    return Result;
}

} // namespace

// ---- font texts ----

AnsiString FontToString(const TFont &Font, bool WithColour)
{
    static const char *const StyleNames[] = {"Bold", "Italic", "Underline", "Strikeout"};
    static const TFontStyle Styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    AnsiString StyleText;
    for (int I = 0; I < 4; ++I) {
        if (Font.Style.Contains(Styles[I])) {
            if (!StyleText.empty())
                StyleText += '|';
            StyleText += StyleNames[I];
        }
    }
    AnsiString Result = "\"" + WideToAnsi(Font.Name) + "\", " + std::to_string(Font.Size()) + ", [" + StyleText + "]";
    if (WithColour)
        Result += ", [" + ColorToString(Font.Color) + "]";
    return Result;
}

void StringToFont(const AnsiString &Text, TFont &Font, bool WithColour)
{
    try {
        // Name: between the opening quote and the quote before the first comma.
        const size_t Comma1 = Text.find(',');
        if (Comma1 == AnsiString::npos)
            return;
        const size_t Open = Text.find('"');
        const size_t Close = Text.rfind('"', Comma1);
        if (Open == AnsiString::npos || Close == AnsiString::npos || Close <= Open)
            return;
        Font.Name = AnsiToWide(Text.substr(Open + 1, Close - Open - 1));

        // Size: between the first and the second comma.
        const size_t Comma2 = Text.find(',', Comma1 + 1);
        if (Comma2 == AnsiString::npos)
            return;
        Font.SetSize(StrToInt(Trim(Text.substr(Comma1 + 1, Comma2 - Comma1 - 1))));

        // Styles: inside the brackets after the second comma.
        const size_t StyleOpen = Text.find('[', Comma2);
        const size_t StyleClose = StyleOpen == AnsiString::npos ? AnsiString::npos : Text.find(']', StyleOpen);
        if (StyleClose == AnsiString::npos)
            return;
        Font.Style = TFontStyles();
        const AnsiString StyleText = Text.substr(StyleOpen + 1, StyleClose - StyleOpen - 1);
        size_t Start = 0;
        for (;;) {
            const size_t Bar = StyleText.find('|', Start);
            const AnsiString Word = Trim(StyleText.substr(Start, Bar == AnsiString::npos ? AnsiString::npos : Bar - Start));
            if (Word == "Bold")
                Font.Style.Include(fsBold);
            else if (Word == "Italic")
                Font.Style.Include(fsItalic);
            else if (Word == "Underline")
                Font.Style.Include(fsUnderline);
            else if (Word == "Strikeout")
                Font.Style.Include(fsStrikeOut);
            if (Bar == AnsiString::npos)
                break;
            Start = Bar + 1;
        }

        // Colour: inside the brackets after the third comma.
        if (!WithColour)
            return;
        const size_t Comma3 = Text.find(',', StyleClose);
        if (Comma3 == AnsiString::npos)
            return;
        const size_t ColorOpen = Text.find('[', Comma3);
        const size_t ColorClose = ColorOpen == AnsiString::npos ? AnsiString::npos : Text.find(']', ColorOpen);
        if (ColorClose == AnsiString::npos)
            return;
        Font.Color = StringToColor(Trim(Text.substr(ColorOpen + 1, ColorClose - ColorOpen - 1)));
    } catch (const Exception &) {
    }
}

// ---- text ----

QString GetMemoText(const QStringList &Lines)
{
    qsizetype First = 0;
    qsizetype Last = Lines.size() - 1;
    while (First <= Last && Lines[First].trimmed().isEmpty())
        ++First;
    while (Last >= First && Lines[Last].trimmed().isEmpty())
        --Last;
    return First > Last ? QString() : Lines.mid(First, Last - First + 1).join(QStringLiteral("\r\n"));
}

int CeilToInt(double X)
{
    if (std::isnan(X))
        return 0;
    const double C = std::ceil(X);
    if (C >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (C <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(C);
}

QString PadWithZeros(const QString &Text, int Width)
{
    if (Width <= 0)
        return QString();
    if (Text.size() >= Width)
        return Text.left(Width);
    return QString(Width - Text.size(), QLatin1Char('0')) + Text;
}

QString IntToZeroPadded(int64_t Number, int Width)
{
    const QString Digits = QString::number(Number);
    if (Digits.size() >= Width)
        return Digits;
    return QString(Width - Digits.size(), QLatin1Char('0')) + Digits;
}

QString IntToVerticalText(int64_t Number)
{
    const QString Digits = QString::number(Number);
    QString Result;
    for (qsizetype I = 0; I < Digits.size(); ++I) {
        if (I > 0)
            Result += QStringLiteral("\r\n");
        Result += Digits[I];
    }
    return Result;
}

AnsiString ReplaceAll(const AnsiString &Text, const AnsiString &Find, const AnsiString &Replace)
{
    return StringReplace(Text, Find, Replace, rfReplaceAll);
}

QString WideReplaceAll(const QString &Text, const QString &Find, const QString &Replace)
{
    return StringReplace(Text, Find, Replace, rfReplaceAll);
}

QString ExtractUrlTail(const QString &Text)
{
    qsizetype Cut = -1;
    for (QChar C : {u'&', u'/', u'=', u'?', u'\\'})
        Cut = std::max(Cut, Text.lastIndexOf(C));
    return Text.mid(Cut + 1);
}

void SwapInt(int &A, int &B)
{
    std::swap(A, B);
}

// ---- paths and folders ----

AnsiString AddTrailingBackslash(const AnsiString &Path)
{
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + '/';
}

QString WideAddTrailingBackslash(const QString &Path)
{
    if (Path.isEmpty() || Path.endsWith(QLatin1Char('/')))
        return Path;
    return Path + QLatin1Char('/');
}

AnsiString RemoveTrailingBackslash(const AnsiString &Path)
{
    if (!Path.empty() && Path.back() == '/')
        return Path.substr(0, Path.size() - 1);
    return Path;
}

namespace {

// The user's XDG folder of that kind; the home folder when it is unset or missing.
QString UserFolderOrHome(QStandardPaths::StandardLocation Kind)
{
    const QString Folder = QStandardPaths::writableLocation(Kind);
    return !Folder.isEmpty() && QFileInfo(Folder).isDir() ? Folder : QDir::homePath();
}

} // namespace

QString GetSpecialFolderW(int CSIDL)
{
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return UserFolderOrHome(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return UserFolderOrHome(QStandardPaths::DocumentsLocation);
    case CSIDL_MYPICTURES:
        return UserFolderOrHome(QStandardPaths::PicturesLocation);
    case CSIDL_INTERNET_CACHE: {
        const QString Cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        return Cache.isEmpty() ? QString() : Cache + QStringLiteral("/Varnel/InternetCache");
    }
    case CSIDL_WINDOWS:
        return AnsiToWide(GetWindowsDir());
    default:
        return QString();
    }
}

AnsiString GetWindowsDir()
{
    const QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (Data.isEmpty())
        return AnsiString();
    const QString Folder = Data + QStringLiteral("/Varnel");
    QDir().mkpath(Folder);
    return WideToAnsiPath(Folder);
}

QString GetCopyFileName(const QString &FileName)
{
    const QString Ext = WideExtractFileExt(FileName);
    const QString Base = FileName.left(FileName.size() - Ext.size()) + QStringLiteral("_副本");
    QString Result = Base + Ext;
    for (int N = 1; WideFileExists(Result); ++N)
        Result = Base + QString::number(N) + Ext;
    return Result;
}

// ---- starting programs and addresses ----

namespace {

std::mutex &HandOverLock()
{
    static std::mutex Lock;
    return Lock;
}

THandOverReport &HandOverReport()
{
    static THandOverReport Report;
    return Report;
}

} // namespace

void TellHandOverOutcome(const QString &Failure)
{
    if (Failure.isEmpty())
        return;
    THandOverReport Report;
    {
        std::lock_guard<std::mutex> Guard(HandOverLock());
        Report = HandOverReport();
    }
    if (Report)
        Report(Failure);
}

THandOverReport SetHandOverReport(THandOverReport Report)
{
    std::lock_guard<std::mutex> Guard(HandOverLock());
    std::swap(HandOverReport(), Report);
    return Report;
}

int ExecuteFileW(const QString &File, const QString &Operation, const QString &Parameters,
                 const QString &Directory, int ShowCmd)
{
    Q_UNUSED(ShowCmd);
    const QString Verb = Operation.toLower();
    if (!Verb.isEmpty() && Verb != QLatin1String("open") && Verb != QLatin1String("edit"))
        return SE_ERR_NOASSOC;
    if (File.isEmpty() || File.contains(QChar(0)))
        return SE_ERR_FNF;

    // An address rather than a file: only web addresses are opened.
    static const QRegularExpression Scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QString Path = File;
    if (QDir::isRelativePath(Path) && !Directory.isEmpty())
        Path = QDir(Directory).filePath(Path);
    const QFileInfo Info(Path);
    if (!Info.exists() && Scheme.match(File).hasMatch()) {
        const QUrl Url(File, QUrl::StrictMode);
        const QString S = Url.scheme().toLower();
        if (!Url.isValid() || Url.host().isEmpty() || (S != QLatin1String("http") && S != QLatin1String("https")))
            return SE_ERR_ACCESSDENIED;
        return OpenWithDesktopOpener(Url.toString(QUrl::FullyEncoded), TellHandOverOutcome) ? SE_SUCCESS : SE_ERR_NOASSOC;
    }
    if (!Info.exists())
        return SE_ERR_FNF;

    if (Info.isFile() && Info.isExecutable()) {
        const QString WorkDir = Directory.isEmpty() ? Info.absolutePath() : Directory;
        return RunHandOver(Info.absoluteFilePath(), QProcess::splitCommand(Parameters), WorkDir, TellHandOverOutcome)
                   ? SE_SUCCESS
                   : SE_ERR_ACCESSDENIED;
    }
    return OpenWithDesktopOpener(Info.absoluteFilePath(), TellHandOverOutcome) ? SE_SUCCESS : SE_ERR_NOASSOC;
}

bool OpenUrlInBrowser(const AnsiString &Url)
{
    return OpenUrlInBrowser(Url, TellHandOverOutcome);
}

bool OpenUrlInBrowser(const AnsiString &Url, std::function<void(const QString &Failure)> Outcome)
{
    // Passwords and tokens never go into the browser's history.
    QString Address = WithoutSecrets(AnsiToWide(Url).trimmed());
    // An address with a scheme of its own must be a web address; one without (a host
    // name, "host:port") is taken as http.
    static const QRegularExpression Scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
    const QRegularExpressionMatch Match = Scheme.match(Address);
    if (!Match.hasMatch())
        Address = QStringLiteral("http://") + Address;
    const QUrl Target(Address, QUrl::StrictMode);
    const QString S = Target.scheme().toLower();
    if (!Target.isValid() || Target.host().isEmpty() || (S != QLatin1String("http") && S != QLatin1String("https")))
        return false;
    return OpenWithDesktopOpener(Target.toString(QUrl::FullyEncoded), std::move(Outcome));
}

// ---- file operations ----

TShellQuestion SetShellQuestion(TShellQuestion Question)
{
    std::lock_guard<std::mutex> Guard(ShellQuestionLock());
    std::swap(ShellQuestion(), Question);
    return Question;
}

bool ShellCopyFiles(const TStringList &Files, const QString &DestFolder, bool Move, bool Silent,
                    QStringList *Stayed, QString *Why, QStringList *Left)
{
    const auto Keep = [&](int From) {
        if (Stayed)
            for (int I = From; I < Files.Count(); ++I)
                *Stayed << AnsiToWide(Files[I]);
    };
    int At = 0;
    try {
        const QFileInfo Dest(DestFolder);
        if (!Dest.isDir()) {
            Keep(0);
            return false;
        }
        const QString DestPath = Dest.absoluteFilePath();
        bool Ok = true;
        const auto Failed = [&] {
            Ok = false;
            if (Stayed)
                *Stayed << AnsiToWide(Files[At]);
        };
        for (; At < Files.Count(); ++At) {
            const QFileInfo Source(AnsiToWide(Files[At]));
            if (!Source.exists() && !Source.isSymLink()) {
                Failed();
                continue;
            }
            QString Target = DestPath + QLatin1Char('/') + Source.fileName();
            // The file's own folder, by whatever name (a link to it): a move
            // has nothing to do, a copy takes a name of its own.
            if (QFileInfo(Target).absoluteFilePath() == Source.absoluteFilePath() ||
                IsSameEntry(DestPath, Source.fileName(), Source.absoluteFilePath())) {
                if (Move)
                    continue;
                Target = GetCopyFileName(Source.absoluteFilePath());
                if (QFileInfo::exists(Target)) {
                    Failed();
                    continue;
                }
            } else if (Source.isDir() && !Source.isSymLink() &&
                       (DestPath + QLatin1Char('/')).startsWith(Source.absoluteFilePath() + QLatin1Char('/'))) {
                Failed(); // a folder into itself
                continue;
            }
            LastTransferFailure = TTreeFailure();
            const QByteArray From = PathBytes(Source.absoluteFilePath()), To = PathBytes(Target);
            TCopyLog Log;
            if (!(Move ? MoveEntry(From, To, Silent, Log) : CopyEntry(From, To, Silent, Log))) {
                if (Why && Why->isEmpty() && LastTransferFailure.Error != 0)
                    *Why = LastTransferFailure.Text();
                Failed();
            }
            if (Left)
                *Left << Log.Left;
        }
        return Ok;
    } catch (...) {
        Keep(At);
        return false;
    }
}

bool CopyFileAs(const QString &Source, const QString &Target, QString *Why)
{
    if (IsSameFile(Source, Target))
        return true;
    // Through a link, the file it names is replaced.
    const QFileInfo Info(Target);
    const QString Real = Info.isSymLink() && Info.exists() ? Info.canonicalFilePath() : Info.absoluteFilePath();
    LastTransferFailure = TTreeFailure();
    TCopyLog Log;
    const QFileInfo From(Source);
    const QString Read = From.isSymLink() && From.exists() ? From.canonicalFilePath() : From.absoluteFilePath();
    if (CopyFileTo(PathBytes(Read), PathBytes(Real), true, Log))
        return true;
    if (Why)
        *Why = LastTransferFailure.Error != 0 ? LastTransferFailure.Text() : TransferErrorText(EISDIR);
    return false;
}

bool ShellDeleteFile(const QString &Name, bool Silent, bool *Refused, QString *Why)
{
    if (Refused)
        *Refused = false;
    const QFileInfo Info(Name);
    if (Name.isEmpty() || (!Info.exists() && !Info.isSymLink()))
        return false;
    if (!Silent && !Ask(QStringLiteral("确实要把“%1”放入回收站吗？").arg(Info.fileName()))) {
        if (Refused)
            *Refused = true;
        return false;
    }
    // A file goes as it is, so it comes back with its own mode. A folder the
    // owner may not write cannot move to the trash (its ".." entry changes):
    // it is made writable for the move, and set back when the move fails.
    const bool Folder = Info.isDir() && !Info.isSymLink();
    const QFile::Permissions Mode = QFile::permissions(Info.filePath());
    if (Folder)
        MakeWritable(Info);
    bool NoTrash = false;
    QString Failure;
    if (MoveToTrashAs(Name, Name, &Failure, &NoTrash))
        return true;
    if (Folder && QFile::permissions(Info.filePath()) != Mode)
        QFile::setPermissions(Info.filePath(), Mode);
    if (Why)
        *Why = Failure;
    // No trash can take it where it lies (a card or stick): only for good, when asked.
    if (!NoTrash)
        return false;
    if (!Ask(QStringLiteral("“%1”无法放入回收站：%2。\r\n\r\n要彻底删除它吗？删除后将无法恢复。")
                 .arg(Info.fileName(), Failure))) {
        if (Refused)
            *Refused = true;
        return false;
    }
    const QByteArray Path = PathBytes(Info.absoluteFilePath());
    TTreeFailure Removal;
    if (Folder && !TreeRemovable(Path, &Removal)) {
        if (Why)
            *Why = Removal.Text();
        return false;
    }
    if (RemoveTreeBytes(Path, &Removal))
        return true;
    if (Why)
        *Why = Removal.Text();
    return false;
}

bool ForceDeleteFile(const QString &Name, QString *Why)
{
    const QFileInfo Info(Name);
    if (Info.isDir() && !Info.isSymLink()) {
        if (Why)
            *Why = TransferErrorText(EISDIR);
        return false;
    }
    // Removing a name needs no right on the file: its mode stays as it is.
    if (::unlink(QFile::encodeName(Info.filePath()).constData()) == 0)
        return true;
    if (Why)
        *Why = TransferErrorText(errno);
    return false;
}

bool ClearFolder(const QString &Folder, QString *Why)
{
    if (!IsWalkableFolder(Folder))
        return true;
    // Every entry by its bytes: a name that is not text goes too.
    const QByteArray Path = PathBytes(Folder);
    std::vector<TFolderEntry> Entries;
    TTreeFailure First;
    if (!ListFolderBytes(Path, Entries))
        return true;
    bool Ok = true;
    for (const TFolderEntry &Entry : Entries) {
        TTreeFailure Failure;
        if (!RemoveTreeBytes(Path + '/' + Entry.Name, &Failure)) {
            if (Ok)
                First = Failure;
            Ok = false;
        }
    }
    if (!Ok && Why)
        *Why = First.Text();
    return Ok;
}

void RemoveWorkFolders(const QString &WorkFolder, bool OtherInstanceRuns)
{
    const QString Marker = QStringLiteral("/OvixWork/");
    const qsizetype At = WorkFolder.indexOf(Marker);
    if (WorkFolder.isEmpty() || At < 0)
        return;
    if (OtherInstanceRuns)
        DeleteFolderTree(WideAddTrailingBackslash(WorkFolder));
    else
        ClearFolder(WorkFolder.left(At + Marker.size()));
    if (!QFileInfo::exists(WorkFolder))
        ForgetTempFile(WorkFolder);
}

bool DeleteFolderTree(const QString &Folder, QString *Why)
{
    if (!IsWalkableFolder(Folder))
        return false;
    // A tree that cannot go whole is left whole.
    const QByteArray Path = PathBytes(Folder);
    TTreeFailure Failure;
    if (!TreeRemovable(Path, &Failure) || !RemoveTreeBytes(Path, &Failure)) {
        if (Why)
            *Why = Failure.Text();
        return false;
    }
    return true;
}

bool TrimFolderSize(const QString &Folder, int64_t &Count)
{
    const QByteArray Path = PathBytes(Folder);
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Path, Entries))
        return false;
    bool Ok = true;
    for (const TFolderEntry &Entry : Entries) {
        // Only names the program itself writes: text ones.
        if (!IsTextFileName(Entry.Name))
            continue;
        const QString Name = QFile::decodeName(Path + '/' + Entry.Name);
        if (Entry.Folder) {
            MakeWritable(QFileInfo(Name));
            Ok = TrimFolderSize(Name + QLatin1Char('/'), Count) && Ok;
        } else {
            MakeWritable(QFileInfo(Name));
            Count -= Entry.Link ? 0 : Entry.Size;
            Ok = QFile::remove(Name) && Ok;
        }
        if (Count < 0)
            break;
    }
    return Ok;
}

// ---- scrambler ----

AnsiString ScrambleText(const AnsiString &Text, uint16_t Seed)
{
    if (Seed != 0)
        return ScrambleBytes(Text, Seed, true);
    const uint16_t Drawn = uint16_t(Random(9000) + 1000);
    return std::to_string(Drawn) + "-" + ScrambleBytes(Text, Drawn, true);
}

AnsiString UnscrambleText(const AnsiString &Text, uint16_t Seed)
{
    if (Seed != 0)
        return ScrambleBytes(Text, Seed, false);
    const size_t Dash = Text.find('-');
    if (Dash == AnsiString::npos || Dash == 0)
        return AnsiString();
    const AnsiString SeedText = Text.substr(0, Dash);
    for (char C : SeedText)
        if (C < '0' || C > '9')
            return AnsiString();
    const int Value = StrToIntDef(SeedText, 0);
    if (Value <= 0 || Value > 0xFFFF)
        return AnsiString();
    return ScrambleBytes(Text.substr(Dash + 1), uint16_t(Value), false);
}

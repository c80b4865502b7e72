#include "core/mhQuickIni.h"

#include "core/uZyWideLib.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/FileErrors.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path value as the file keeps it: an alias of this program (uZyWideLib.h) is
// stored as the real path it stands for, in "utf8:" form when GBK cannot hold it.
AnsiString AnsiToStored(const AnsiString &Value)
{
    if (Value.empty() || Value[0] != '/')
        return Value;
    const QString Real = AnsiToWide(Value);
    return Real == AnsiToWideRaw(Value) ? Value : PathToStoredText(Real);
}

// A stored "utf8:" path as a byte name that reaches it; any other value as it is.
AnsiString StoredToAnsi(const AnsiString &Value)
{
    return IsUtf8PathText(Value) ? WideToAnsiPath(StoredTextToPath(Value)) : Value;
}

constexpr int64_t IniFileLimit = 16 * 1024 * 1024;

void *IndexToObject(int Index) { return reinterpret_cast<void *>(intptr_t(Index)); }
int ObjectToIndex(void *Object) { return int(reinterpret_cast<intptr_t>(Object)); }

// Keeps a written text on its one line.
AnsiString OneLine(const AnsiString &Text)
{
    AnsiString Result = Text;
    for (char &C : Result)
        if (C == '\r' || C == '\n' || C == '\0')
            C = ' ';
    return Result;
}

} // namespace

TmhQuickIni::TmhQuickIni(const QString &FileName) : FFileName(FileName)
{
    if (WideFileExists(FFileName))
        LoadFromFile();
}

TmhQuickIni::~TmhQuickIni()
{
    if (FModified)
        WriteBack();
}

void TmhQuickIni::LoadFromFile()
{
    // One checked open that never waits on a pipe; an ini is text of a modest size.
    QByteArray Bytes;
    const int Error = ReadSmallFile(FFileName, IniFileLimit, Bytes, true);
    if (Error != 0 && Error != EEmptyFile)
        throw ERangeError(QStringLiteral("Cannot create file %1").arg(FFileName));
    AnsiString Text(Bytes.constData(), size_t(Bytes.size()));
    FLines.Clear();
    FSections.Clear();

    // Lines end at CR, LF (CR LF is one end) or NUL; the first NUL ends the text.
    const size_t Nul = Text.find('\0');
    if (Nul != AnsiString::npos)
        Text.resize(Nul);
    size_t Start = 0;
    while (Start <= Text.size()) {
        size_t End = Text.find_first_of("\r\n", Start);
        if (End == AnsiString::npos)
            End = Text.size();
        const AnsiString Line = Trim(Text.substr(Start, End - Start));
        if (!Line.empty() && Line[0] != ';') {
            const int Index = FLines.Add(Line);
            if (IsSectionLine(Line))
                FSections.AddObject(Line, IndexToObject(Index));
        }
        if (End >= Text.size())
            break;
        Start = End + 1;
        if (Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n')
            ++Start;
    }
}

bool TmhQuickIni::WriteBack(bool Replace)
{
    // Nothing raises from here; a failure keeps the old file as it was.
    FWriteError.clear();
    try {
        const QFileInfo Info(FFileName);
        if (Info.exists() && !Info.isWritable()) {
            // A read-only file is not replaced; why (a read-only disk ...) comes from access().
            const bool Denied = ::access(QFile::encodeName(FFileName).constData(), W_OK) != 0;
            FWriteError = FileErrorText(Denied && errno != 0 ? errno : EACCES);
            return false;
        }
        QByteArray Data;
        for (int I = 0; I < FLines.Count(); ++I) {
            const AnsiString &Line = FLines[I];
            Data.append(Line.data(), qsizetype(Line.size()));
            Data.append("\r\n", 2);
        }
        int Error = 0;
        if (!ReplaceFileContents(FFileName, Data, Error, Replace)) {
            FWriteError = FileErrorText(Error);
            return false;
        }
    } catch (...) {
        FWriteError = FileErrorText(EIO);
        return false;
    }
    return true;
}

bool TmhQuickIni::CheckWritable()
{
    return WriteBack(false);
}

bool TmhQuickIni::UpdateFile()
{
    if (!FModified)
        return true;
    if (!WriteBack())
        return false;
    FModified = false;
    return true;
}

bool TmhQuickIni::IsSectionLine(const AnsiString &Line)
{
    const AnsiString S = Trim(Line);
    return !S.empty() && S.front() == '[' && S.back() == ']';
}

AnsiString TmhQuickIni::GetLineKey(const AnsiString &Line)
{
    const size_t Eq = Line.find('=');
    return Eq == AnsiString::npos ? AnsiString() : Trim(Line.substr(0, Eq));
}

AnsiString TmhQuickIni::GetLineValue(const AnsiString &Line)
{
    const size_t Eq = Line.find('=');
    return Eq == AnsiString::npos ? AnsiString() : Trim(Line.substr(Eq + 1));
}

int TmhQuickIni::FindSection(const AnsiString &Section) const
{
    const int Entry = FSections.IndexOf("[" + Section + "]");
    return Entry < 0 ? -1 : ObjectToIndex(FSections.Objects(Entry));
}

void TmhQuickIni::ShiftSections(int From, int Delta)
{
    for (int I = 0; I < FSections.Count(); ++I) {
        const int Index = ObjectToIndex(FSections.Objects(I));
        if (Index >= From)
            FSections.SetObjects(I, IndexToObject(Index + Delta));
    }
}

bool TmhQuickIni::FindValue(const AnsiString &Section, const AnsiString &Ident, AnsiString &Value) const
{
    if (FLines.Count() == 0)
        return false;
    const int Header = FindSection(Section);
    if (Header < 0)
        return false;
    for (int I = Header + 1; I < FLines.Count() && !IsSectionLine(FLines[I]); ++I) {
        if (GetLineKey(FLines[I]) == Ident) {
            Value = GetLineValue(FLines[I]);
            return true;
        }
    }
    return false;
}

AnsiString TmhQuickIni::ReadString(const AnsiString &Section, const AnsiString &Ident,
                                   const AnsiString &Default)
{
    AnsiString Value;
    if (!FindValue(Section, Ident, Value) || Value.empty())
        return Default;
    return StoredToAnsi(Value);
}

QString TmhQuickIni::ReadWideString(const AnsiString &Section, const AnsiString &Ident, const QString &Default)
{
    AnsiString Value;
    if (!FindValue(Section, Ident, Value) || Value.empty())
        return Default;
    return StoredTextToPath(Value);
}

int32_t TmhQuickIni::ReadInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Default)
{
    AnsiString Text = ReadString(Section, Ident, AnsiString());
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Text = "$" + Text.substr(2);
    return StrToIntDef(Text, Default);
}

bool TmhQuickIni::ReadBool(const AnsiString &Section, const AnsiString &Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TmhQuickIni::ReadFloat(const AnsiString &Section, const AnsiString &Ident, double Default)
{
    const AnsiString Text = ReadString(Section, Ident, AnsiString());
    double Value;
    if (Text.empty() || !TryStrToFloat(Text, Value))
        return Default;
    return Value;
}

TDateTime TmhQuickIni::ReadDateTime(const AnsiString &Section, const AnsiString &Ident, TDateTime Default)
{
    const AnsiString Text = ReadString(Section, Ident, AnsiString());
    TDateTime Value;
    if (Text.empty() || !TryStrToDateTime(AnsiToWide(Text), Value))
        return Default;
    return Value;
}

void TmhQuickIni::ReadSection(const AnsiString &Section, TStringList &Strings)
{
    Strings.Clear();
    if (FLines.Count() == 0)
        return;
    const int Header = FindSection(Section);
    if (Header < 0)
        return;
    for (int I = Header + 1; I < FLines.Count() && !IsSectionLine(FLines[I]); ++I) {
        if (FLines[I].empty())
            continue;
        const AnsiString Value = GetLineValue(FLines[I]);
        if (IsUtf8PathText(Value))
            Strings.Add(GetLineKey(FLines[I]) + "=" + StoredToAnsi(Value));
        else
            Strings.Add(FLines[I]);
    }
}

void TmhQuickIni::WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value)
{
    WriteLine(Section, Ident, AnsiToStored(Value));
}

void TmhQuickIni::WriteWideString(const AnsiString &Section, const AnsiString &Ident, const QString &Value)
{
    WriteLine(Section, Ident, PathToStoredText(Value));
}

void TmhQuickIni::WriteLine(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Stored)
{
    const AnsiString Sec = OneLine(Section);
    const AnsiString Key = OneLine(Ident);
    const AnsiString Line = Key + "=" + OneLine(Stored);
    const int Header = FindSection(Sec);
    if (Header < 0) {
        const AnsiString HeaderLine = "[" + Sec + "]";
        const int Index = FLines.Add(HeaderLine);
        FSections.AddObject(HeaderLine, IndexToObject(Index));
        if (!Key.empty())
            FLines.Add(Line);
    } else {
        int I = Header + 1;
        while (I < FLines.Count() && !IsSectionLine(FLines[I]) && GetLineKey(FLines[I]) != Key)
            ++I;
        if (!Key.empty()) {
            if (I >= FLines.Count()) {
                FLines.Add(Line);
            } else if (IsSectionLine(FLines[I])) {
                FLines.Insert(I, Line);
                ShiftSections(I, 1);
            } else {
                FLines.SetStrings(I, Line);
            }
        }
    }
    SetModified();
}

void TmhQuickIni::WriteInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Value)
{
    WriteString(Section, Ident, std::to_string(Value));
}

void TmhQuickIni::WriteBool(const AnsiString &Section, const AnsiString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

void TmhQuickIni::WriteFloat(const AnsiString &Section, const AnsiString &Ident, double Value)
{
    WriteString(Section, Ident, WideToAnsi(FloatToStr(Value)));
}

void TmhQuickIni::WriteDateTime(const AnsiString &Section, const AnsiString &Ident, TDateTime Value)
{
    WriteString(Section, Ident, WideToAnsi(DateTimeToStr(Value)));
}

void TmhQuickIni::DeleteKey(const AnsiString &Section, const AnsiString &Ident)
{
    const int Header = FindSection(Section);
    if (Header < 0)
        return;
    for (int I = Header + 1; I < FLines.Count() && !IsSectionLine(FLines[I]); ++I) {
        if (GetLineKey(FLines[I]) == Ident) {
            FLines.Delete(I);
            ShiftSections(I + 1, -1);
            SetModified();
            return;
        }
    }
}

void TmhQuickIni::EraseSection(const AnsiString &Section)
{
    const int Entry = FSections.IndexOf("[" + Section + "]");
    if (Entry < 0)
        return;
    const int Header = ObjectToIndex(FSections.Objects(Entry));
    int End = Header + 1;
    while (End < FLines.Count() && !IsSectionLine(FLines[End]))
        ++End;
    for (int I = End - 1; I >= Header; --I)
        FLines.Delete(I);
    int Removed = End - Header;
    if (Header > 0) {
        FLines.Insert(Header, AnsiString());
        --Removed;
    }
    FSections.Delete(Entry);
    ShiftSections(End, -Removed);
    SetModified();
}

QString SettingsWriteFailureText(const TmhQuickIni &Ini, bool AtStart)
{
    return (AtStart ? QStringLiteral("设置文件无法保存，本次更改的选项将不能保留：") : QStringLiteral("保存设置失败："))
           + Ini.WriteError() + QStringLiteral("\r\n\r\n出错文件：") + Ini.FileName();
}

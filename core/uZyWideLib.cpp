#include "core/uZyWideLib.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

// Index of the '.' that starts the extension of the file-name part, or -1.
qsizetype ExtDotIndex(const QString &FileName)
{
    const qsizetype Dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || Dot < FileName.lastIndexOf(QLatin1Char('/')))
        return -1;
    return Dot;
}

// The entry a find-first call would report for Name: the name itself, or the first
// entry of its folder that matches the wildcards of its last part.
bool FindFirstEntry(const QString &Name, QFileInfo &Found)
{
    if (Name.isEmpty() || Name.contains(QChar(0)))
        return false;
    const QFileInfo Info(Name);
    if (Info.exists()) {
        Found = Info;
        return true;
    }
    const qsizetype Slash = Name.lastIndexOf(QLatin1Char('/'));
    const QString Pattern = Name.mid(Slash + 1);
    if (!Pattern.contains(QLatin1Char('*')) && !Pattern.contains(QLatin1Char('?')))
        return false;
    const QString Folder = Slash < 0 ? QStringLiteral(".") : (Slash == 0 ? QStringLiteral("/") : Name.left(Slash));
    const QFileInfoList List = QDir(Folder).entryInfoList(
        QStringList{Pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::NoSort);
    if (List.isEmpty())
        return false;
    Found = List.first();
    return Found.exists();
}

} // namespace

TWideFileStream::TWideFileStream(const QString &FileName, uint16_t Mode)
    : THandleStream(OpenFileByMode(FileName, Mode))
{
    if (FHandle < 0)
        throw ERangeError(QStringLiteral("Cannot create file %1").arg(FileName));
}

TWideFileStream::~TWideFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

AnsiString WideToAnsiPath(const QString &FileName)
{
    // A name that survives GBK converts exactly; there is no short form to try for the
    // others, so they get the plain (lossy) conversion, as a name without a short form.
    return WideToAnsi(FileName);
}

QString WideParamStr(int Index)
{
    if (Index <= 0) {
        const QString Exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return Exe;
    }
    QFile CmdLine(QStringLiteral("/proc/self/cmdline"));
    if (!CmdLine.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray Data = CmdLine.readAll();
    // Arguments are NUL-terminated; token 0 is the program.
    qsizetype Start = 0;
    int Token = 0;
    while (Start < Data.size()) {
        qsizetype End = Data.indexOf('\0', Start);
        if (End < 0)
            End = Data.size();
        if (Token == Index)
            return QFile::decodeName(Data.mid(Start, End - Start));
        ++Token;
        Start = End + 1;
    }
    return QString();
}

const QChar *WideStrRScan(const QChar *Text, QChar Ch)
{
    if (!Text)
        return nullptr;
    const QChar *P = Text;
    while (!P->isNull())
        ++P;
    for (;;) {
        if (*P == Ch)
            return P;
        if (P == Text)
            return nullptr;
        --P;
    }
}

int32_t WideFileAge(const QString &FileName)
{
    QFileInfo Info;
    if (!FindFirstEntry(FileName, Info) || Info.isDir())
        return -1;
    const QDateTime Time = Info.lastModified(); // local time
    const QDate D = Time.date();
    const QTime T = Time.time();
    if (!D.isValid() || D.year() < 1980 || D.year() > 2107)
        return -1;
    const uint32_t Date = uint32_t((D.year() - 1980) << 9 | D.month() << 5 | D.day());
    const uint32_t Clock = uint32_t(T.hour() << 11 | T.minute() << 5 | T.second() / 2);
    return int32_t(Date << 16 | Clock);
}

bool WideFileExists(const QString &FileName)
{
    QFileInfo Info;
    return FindFirstEntry(FileName, Info) && !Info.isDir();
}

bool WideDirectoryExists(const QString &FileName)
{
    if (FileName.isEmpty() || FileName.contains(QChar(0)))
        return false;
    return QFileInfo(FileName).isDir();
}

bool WideDirectoryExists(const QChar *FileName)
{
    if (!FileName)
        return false;
    return WideDirectoryExists(QString(FileName));
}

QString WideChangeFileExt(const QString &FileName, const QString &Ext)
{
    const qsizetype Dot = ExtDotIndex(FileName);
    if (FileName.size() > 1 && Dot >= 0)
        return FileName.left(Dot) + Ext;
    return FileName + Ext;
}

QString WideExtractFileName(const QString &FileName)
{
    if (FileName == QLatin1String("/"))
        return FileName;
    return FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WideExtractFileExt(const QString &FileName)
{
    const qsizetype Dot = ExtDotIndex(FileName);
    return Dot < 0 ? QString() : FileName.mid(Dot);
}

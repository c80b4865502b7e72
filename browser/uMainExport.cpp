// "生成图片列表": the items of the file list as a plain-text table, opened
// with the desktop's text program and removed again by timer 26.
#include "browser/uMainExport.h"

#include "controls/thumblist/ThumbsCache.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uFileAssociation.h"
#include "browser/uMain.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWindowFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/FileErrors.h"
#include "platform/files/TempFiles.h"
#include "platform/forms/TimerPool.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTabWidget>

#include <cmath>

namespace {

// Columns a character takes in a fixed-width font: two for the wide East Asian
// characters (Chinese, kana, Hangul, full-width forms, emoji), none for combining
// marks and joiners, one for the rest.
int CharColumns(char32_t C)
{
    static const char32_t Wide[][2] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
        {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
        {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
        {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F5},   {0x26FA, 0x26FD},
        {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2755},
        {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},
        {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF},
        {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
        {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF},
        {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
    };
    for (const auto &R : Wide)
        if (C >= R[0] && C <= R[1])
            return 2;
    const QChar::Category Kind = QChar::category(C);
    if (Kind == QChar::Mark_NonSpacing || Kind == QChar::Mark_Enclosing || C == 0x200B || C == 0x200D ||
        (C >= 0xFE00 && C <= 0xFE0F))
        return 0;
    return 1;
}

// Columns a text takes in a fixed-width font.
int Columns(const QString &Text)
{
    int N = 0;
    for (const char32_t C : Text.toUcs4())
        N += CharColumns(C);
    return N;
}

QString Pad(int N)
{
    return QString(std::max(0, N) + 3, QLatin1Char(' '));
}

// Text followed by its column's padding up to Width columns.
QString Cell(const QString &Text, int Width)
{
    return Text + Pad(Width - Columns(Text));
}

// The name as its row shows it: bracketed for folders, without extension for files.
QString RowName(const TFileListEntry &E)
{
    if (E.Folder)
        return QLatin1Char('[') + E.Name + QLatin1Char(']');
    const qsizetype Dot = E.Name.lastIndexOf(QLatin1Char('.'));
    return Dot < 0 ? E.Name : E.Name.left(Dot);
}

QString Extension(const QString &FullPath)
{
    const qsizetype Dot = FullPath.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || FullPath.indexOf(QLatin1Char('/'), Dot) >= 0)
        return QString();
    return FullPath.mid(Dot);
}

} // namespace

QString FileListSizeText(qint64 Size)
{
    const qint64 Kb = qint64(std::llround(double(Size) / 1024.0));
    QLocale C(QLocale::C);
    C.setNumberOptions(QLocale::DefaultNumberOptions);
    return C.toString(std::max<qint64>(Kb, 1)) + QStringLiteral(" KB");
}

QString FileListFolder(const QString &FullPath)
{
    if (!FullPath.startsWith(QLatin1Char('/')))
        return QString();
    const qsizetype Slash = FullPath.lastIndexOf(QLatin1Char('/'));
    return Slash == 0 ? QStringLiteral("/") : FullPath.left(Slash);
}

QStringList BuildFileListLines(const TFileListHead &Head, const QList<TFileListEntry> &Entries)
{
    int Folders = 0, Files = 0, L = 0;
    // Summed in 64 bits: lists of 2 GB and more keep their true total.
    qint64 Total = 0;
    for (const TFileListEntry &E : Entries) {
        E.Folder ? ++Folders : ++Files;
        if (!E.Folder)
            Total += E.Size;
        L = std::max(L, Columns(RowName(E)));
    }
    QStringList Lines;
    if (Head.SearchPage) {
        Lines << QStringLiteral("搜图列表：") + Head.Keywords << QStringLiteral("搜索文件夹：");
        for (const QString &Folder : Head.SearchFolders)
            Lines << QStringLiteral("。") + Folder;
    } else
        Lines << QStringLiteral("文件夹：") + Head.ListFolder;
    Lines << QStringLiteral("导出时间：") + Head.ExportTime;
    if (Folders > 0)
        Lines << QStringLiteral("子文件夹：%1个").arg(Folders);
    QString Totals;
    if (Total < 1024)
        Totals = QStringLiteral("图片：%1个，%2 字节").arg(Files).arg(Total);
    else if (Total < 1048576)
        Totals = QStringLiteral("图片：%1个，%2 KB(%3 字节)").arg(Files).arg(double(Total) / 1024, 0, 'f', 2).arg(Total);
    else
        Totals =
            QStringLiteral("图片：%1个，%2 MB(%3 字节)").arg(Files).arg(double(Total) / 1048576, 0, 'f', 2).arg(Total);
    Lines << Totals << QString();
    Lines << QStringLiteral("文件名") + Pad(L - 6) + QStringLiteral("扩展名") + Pad(0) + QStringLiteral("大小(KB)") +
                 Pad(2) + QStringLiteral("图像类型") + Pad(8) + QStringLiteral("图像属性") + Pad(2) +
                 QStringLiteral("修改日期") + Pad(8);
    const QString Gap(3, QLatin1Char(' '));
    auto Dash = [](int N) { return QString(N, QLatin1Char('-')); };
    Lines << Dash(L) + Gap + Dash(6) + Gap + Dash(10) + Gap + Dash(16) + Gap + Dash(10) + Gap + Dash(19);
    for (const TFileListEntry &E : Entries) {
        if (E.Folder)
            Lines << Cell(RowName(E), L) + Pad(6) + Pad(10) + Cell(QStringLiteral("文件夹"), 16) + Pad(10) + E.DateText;
        else {
            const QString Size = FileListSizeText(E.Size);
            Lines << Cell(RowName(E), L) + Cell(Extension(E.FullPath), 6) + Cell(Size, 10) + Cell(E.TypeText, 16) +
                         Cell(E.Dimensions, 10) + E.DateText;
        }
    }
    return Lines;
}

QString FreeFileListName(const QString &Folder)
{
    QString Name = Folder + QStringLiteral("Ovix图片列表.txt");
    for (int i = 1; QFileInfo::exists(Name); ++i)
        Name = Folder + QStringLiteral("Ovix图片列表_%1.txt").arg(i);
    return Name;
}

void TfmMain::MenuCreateFileListClick()
{
    // In the run's work folder, which is cleared when the program ends: the
    // text program may read it late, and keeping it is the user's business there.
    QString Folder = AnsiToWide(FolderText(FolderData.WorkFolder));
    if (Folder.isEmpty())
        Folder = AnsiToWide(FolderText(FolderData.DocumentsFolder));
    if (Folder.isEmpty())
        Folder = AnsiToWide(FolderText(FolderData.ProgramFolder));
    const QString FileName = FreeFileListName(WideAddTrailingBackslash(Folder));

    QList<TFileListEntry> Entries;
    TFileListHead Head;
    const TThumbsCacheOptions &Cache = MyFileLB->ThumbsOptions().CacheOptions();
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *Node = MyFileLB->GetChildByIndex(i);
        const TNamespace &NS = Node->NS;
        if (Entries.isEmpty())
            Head.ListFolder = FileListFolder(NS.FullPath);
        TFileListEntry E;
        E.Folder = NS.Folder;
        E.Name = NS.NameInFolder;
        E.FullPath = NS.FullPath;
        E.Size = NS.Size;
        E.DateText = NS.LastWrite().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!NS.Folder) {
            E.TypeText = GetFileTypeDescription(NS.FullPath, QString());
            if (E.TypeText.isEmpty())
                E.TypeText = NS.Extension().mid(1).toUpper() + QStringLiteral(" 文件");
            TThumbsCacheItem Item;
            if (Cache.GetCachedItem(Node, Item) && Item.PictureWidth > 0)
                E.Dimensions = QStringLiteral("%1*%2").arg(Item.PictureWidth).arg(Item.PictureHeight);
        }
        Entries << E;
    }
    if (Entries.isEmpty() || Head.ListFolder.isEmpty()) {
        ShowInfoBox(QStringLiteral("列表为空，请另行选择！"));
        return;
    }
    Head.SearchPage = PageFolder->currentIndex() == 1;
    Head.Keywords = EditSearchFilename->text();
    for (int i = 0; i < clbSearchFolder->count(); ++i)
        if (clbSearchFolder->item(i)->checkState() == Qt::Checked)
            Head.SearchFolders << clbSearchFolder->item(i)->text();
    Head.ExportTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    // UTF-8 with LF line ends, as text programs here read it.
    // Only a list written whole takes the old one's place.
    const QByteArray Text = (BuildFileListLines(Head, Entries).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    int Error = 0;
    if (!ReplaceFileContents(FileName, Text, Error)) {
        ShowInfoBox(QStringLiteral("无法写入图片列表文件：") + FileName +
                    (Error ? QStringLiteral("（") + FileErrorText(Error) + QStringLiteral("）") : QString()));
        return;
    }
    // A failure of the text program is told by the hand-over, with the file's place.
    OpenWithDesktop(FileName);
}

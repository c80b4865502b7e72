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

// Columns are counted as the text's GBK bytes: a Chinese character takes two
// columns of a fixed-width font, as it takes two bytes there.
int Bytes(const QString &Text)
{
    return int(WideToAnsi(Text).size());
}

QString Pad(int N)
{
    return QString(std::max(0, N) + 3, QLatin1Char(' '));
}

// Text followed by its column's padding up to Width columns.
QString Cell(const QString &Text, int Width)
{
    return Text + Pad(Width - Bytes(Text));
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
        L = std::max(L, Bytes(RowName(E)));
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
    QFile Out(FileName);
    const QByteArray Text = (BuildFileListLines(Head, Entries).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate) || Out.write(Text) != Text.size() || !Out.flush()) {
        ShowInfoBox(QStringLiteral("无法写入图片列表文件：") + FileName);
        return;
    }
    Out.close();
    // A failure of the text program is told by the hand-over, with the file's place.
    OpenWithDesktop(FileName);
}

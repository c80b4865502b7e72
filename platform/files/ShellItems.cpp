#include "platform/files/ShellItems.h"

#include "platform/files/TempFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

quint64 InodeOf(const QString &Path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

void FillFrom(TNamespace &NS, const QFileInfo &Info)
{
    NS.FullPath = Info.absoluteFilePath();
    NS.NameInFolder = Info.fileName();
    if (NS.NameInFolder.isEmpty()) // a root
        NS.NameInFolder = NS.FullPath;
    NS.Link = Info.isSymLink();
    NS.Folder = Info.isDir();
    NS.Hidden = Info.isHidden();
    NS.Size = NS.Folder ? 0 : Info.size();
    NS.LastWriteMs = Info.lastModified().toMSecsSinceEpoch();
}

} // namespace

TNamespace TNamespace::FromPath(const QString &Path)
{
    TNamespace NS;
    FillFrom(NS, QFileInfo(Path));
    NS.Inode = InodeOf(NS.FullPath);
    return NS;
}

QString TNamespace::Extension() const
{
    const int Dot = FullPath.lastIndexOf('.');
    if (Dot < 0 || FullPath.indexOf('/', Dot) >= 0)
        return QString();
    return FullPath.mid(Dot).toLower();
}

bool TNamespace::SetNameOf(const QString &NewName)
{
    if (NewName.isEmpty() || NewName.contains('/') || NewName == "." || NewName == "..")
        return false;
    const QString Dir = QFileInfo(FullPath).absolutePath();
    const QString Target = Dir + '/' + NewName;
    if (Target == FullPath)
        return true;
    // Never replace another entry.
    if (QFileInfo::exists(Target) || QFileInfo(Target).isSymLink())
        return false;
    if (!QDir(Dir).rename(NameInFolder, NewName))
        return false;
    FullPath = Target;
    NameInFolder = NewName;
    Refresh();
    return true;
}

void TNamespace::Refresh()
{
    QFileInfo Info(FullPath);
    Info.refresh();
    if (Info.exists() || Info.isSymLink())
        FillFrom(*this, Info);
}

bool NamespaceLess(const TNamespace &First, const TNamespace &Second, TFolderSort Sort, bool Descending)
{
    if (First.Folder != Second.Folder)
        return First.Folder;
    const TNamespace &A = Descending ? Second : First;
    const TNamespace &B = Descending ? First : Second;
    if (Sort == TFolderSort::BySize && A.Size != B.Size)
        return A.Size < B.Size;
    if (Sort == TFolderSort::ByDate && A.LastWriteMs != B.LastWriteMs)
        return A.LastWriteMs < B.LastWriteMs;
    if (Sort == TFolderSort::ByType && !A.Folder) {
        const int Ext = A.Extension().compare(B.Extension());
        if (Ext != 0)
            return Ext < 0;
    }
    const int Name = A.NameInFolder.compare(B.NameInFolder, Qt::CaseInsensitive);
    if (Name != 0)
        return Name < 0;
    return A.NameInFolder < B.NameInFolder;
}

std::vector<TNamespace> EnumerateFolder(const QString &Folder, const TEnumOptions &Options,
                                        const std::function<bool(const TNamespace &)> &Accept)
{
    // One directory walk and one stat per entry, relative to the open folder.
    std::vector<TNamespace> Items;
    const QString Base = QDir(Folder).absolutePath();
    const QString Prefix = Base.endsWith('/') ? Base : Base + '/';
    DIR *Dir = ::opendir(QFile::encodeName(Base).constData());
    if (!Dir)
        return Items;
    const int Fd = ::dirfd(Dir);
    while (dirent *E = ::readdir(Dir)) {
        const char *Name = E->d_name;
        if (Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0)))
            continue;
        struct stat St;
        if (::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        TNamespace NS;
        NS.Link = S_ISLNK(St.st_mode);
        if (NS.Link) {
            struct stat Target;
            if (::fstatat(Fd, Name, &Target, 0) == 0)
                St = Target;
        }
        NS.Folder = S_ISDIR(St.st_mode);
        NS.Hidden = Name[0] == '.';
        if ((NS.Folder && !Options.Folders) || (!NS.Folder && !Options.Files) || (NS.Hidden && !Options.HiddenFiles))
            continue;
        NS.NameInFolder = QFile::decodeName(Name);
        NS.FullPath = Prefix + NS.NameInFolder;
        NS.Size = NS.Folder ? 0 : qint64(St.st_size);
        NS.LastWriteMs = qint64(St.st_mtim.tv_sec) * 1000 + St.st_mtim.tv_nsec / 1000000;
        NS.Inode = quint64(St.st_ino);
        if (!Accept || Accept(NS))
            Items.push_back(std::move(NS));
    }
    ::closedir(Dir);
    // Extensions are compared many times while sorting: order on cached keys.
    std::vector<std::pair<QString, size_t>> Keys;
    Keys.reserve(Items.size());
    for (size_t i = 0; i < Items.size(); ++i)
        Keys.emplace_back(Items[i].Folder || Options.Sort == TFolderSort::ByName ? QString() : Items[i].Extension(), i);
    std::sort(Keys.begin(), Keys.end(), [&](const auto &KA, const auto &KB) {
        const TNamespace &A = Items[KA.second], &B = Items[KB.second];
        if (A.Folder != B.Folder)
            return A.Folder;
        const int Ext = KA.first.compare(KB.first);
        if (Ext != 0)
            return Ext < 0;
        const int Name = A.NameInFolder.compare(B.NameInFolder, Qt::CaseInsensitive);
        if (Name != 0)
            return Name < 0;
        return A.NameInFolder < B.NameInFolder;
    });
    std::vector<TNamespace> Sorted;
    Sorted.reserve(Items.size());
    for (const auto &K : Keys)
        Sorted.push_back(std::move(Items[K.second]));
    if (Options.Descending || Options.Sort == TFolderSort::BySize || Options.Sort == TFolderSort::ByDate)
        std::stable_sort(Sorted.begin(), Sorted.end(), [&Options](const TNamespace &A, const TNamespace &B) {
            return NamespaceLess(A, B, Options.Sort, Options.Descending);
        });
    return Sorted;
}

TFolderWatcher::TFolderWatcher(QObject *Parent) : QObject(Parent), FWatcher(new QFileSystemWatcher(this))
{
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFolderWatcher::Notice);
}

TFolderWatcher::~TFolderWatcher() = default;

void TFolderWatcher::SetFolder(const QString &Folder)
{
    if (!FFolder.isEmpty())
        FWatcher->removePath(FFolder);
    FFolder = Folder;
    if (!FFolder.isEmpty())
        FWatcher->addPath(FFolder);
}

void TFolderWatcher::Notice()
{
    if (!FEnabled || FPending)
        return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
        FPending = false;
        if (FEnabled)
            emit Changed();
    });
}

QString FreeNameIn(const QString &Folder, const QString &Name)
{
    QDir Dir(Folder);
    if (!QFileInfo::exists(Dir.filePath(Name)))
        return Name;
    const QFileInfo Info(Name);
    const QString Base = Info.completeBaseName().isEmpty() ? Name : Info.completeBaseName();
    const QString Ext = Info.completeBaseName().isEmpty() ? QString() : Info.suffix();
    for (int n = 2;; ++n) {
        QString Try = QStringLiteral("%1 (%2)").arg(Base).arg(n);
        if (!Ext.isEmpty())
            Try += '.' + Ext;
        if (!QFileInfo::exists(Dir.filePath(Try)))
            return Try;
    }
}

namespace {

bool CopyTree(const QString &Source, const QString &Target)
{
    const QFileInfo Info(Source);
    if (!Info.isDir() || Info.isSymLink())
        return QFile::copy(Source, Target);
    if (!QDir().mkdir(Target))
        return false;
    bool Ok = true;
    QDirIterator It(Source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (It.hasNext()) {
        It.next();
        Ok = CopyTree(It.filePath(), Target + '/' + It.fileName()) && Ok;
    }
    return Ok;
}

} // namespace

int CopyItemsTo(const QStringList &Sources, const QString &TargetFolder, bool Move, QStringList *Stayed, QString *Why)
{
    const QString Target = QDir(TargetFolder).absolutePath();
    int Done = 0;
    for (const QString &Source : Sources) {
        const QFileInfo Info(Source);
        const QString From = Info.absoluteFilePath();
        // A folder never goes into itself or below itself.
        if ((!Info.exists() && !Info.isSymLink()) || (Info.isDir() && (Target == From || Target.startsWith(From + '/')))) {
            if (Stayed)
                *Stayed << Source;
            continue;
        }
        if (Move && Info.absolutePath() == Target)
            continue; // already there
        const QString To = Target + '/' + FreeNameIn(Target, Info.fileName());
        bool Ok = false;
        int Error = 0;
        // A copy that did not complete: what of it was made goes (the name was free before).
        const auto Undo = [&] {
            Error = errno;
            const QFileInfo Made(To);
            if (Made.isDir() && !Made.isSymLink())
                QDir(To).removeRecursively();
            else if (Made.exists() || Made.isSymLink())
                QFile::remove(To);
        };
        errno = 0;
        if (Move) {
            Ok = QFile::rename(From, To);
            if (!Ok) {
                errno = 0;
                if (CopyTree(From, To)) {
                    // Across file systems: copy, then remove the original.
                    Ok = Info.isDir() && !Info.isSymLink() ? QDir(From).removeRecursively() : QFile::remove(From);
                    Error = Ok ? 0 : errno;
                } else {
                    Undo();
                }
            }
        } else {
            Ok = CopyTree(From, To);
            if (!Ok)
                Undo();
        }
        if (Ok) {
            ++Done;
        } else {
            if (Stayed)
                *Stayed << Source;
            if (Why && Why->isEmpty())
                *Why = Error != 0 ? FileErrorText(Error) : QStringLiteral("无法写入目标文件夹");
        }
    }
    return Done;
}

Qt::DropAction FileDropAction(const QStringList &Files, const QString &TargetFolder,
                              Qt::KeyboardModifiers Modifiers, Qt::DropAction Proposed)
{
    if (Modifiers & Qt::ControlModifier)
        return Qt::CopyAction;
    if (Modifiers & Qt::ShiftModifier)
        return Qt::MoveAction;
    if (Proposed == Qt::CopyAction || Files.isEmpty())
        return Qt::CopyAction;
    struct stat A, B;
    return ::stat(QFile::encodeName(Files.first()).constData(), &A) == 0 &&
                   ::stat(QFile::encodeName(TargetFolder).constData(), &B) == 0 && A.st_dev == B.st_dev
               ? Qt::MoveAction
               : Qt::CopyAction;
}

namespace {
TTrashMove &TrashStandIn()
{
    static TTrashMove StandIn;
    return StandIn;
}
} // namespace

TTrashMove SetTrashMove(TTrashMove Move)
{
    std::swap(TrashStandIn(), Move);
    return Move;
}

// The trash lives under the user's data folder, which must exist.
static bool MoveIntoTrash(const QString &Path, QString *InTrash)
{
    const QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!Data.isEmpty())
        QDir().mkpath(Data);
    return QFile::moveToTrash(Path, InTrash);
}

bool MoveToTrash(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    if (const TTrashMove &StandIn = TrashStandIn())
        return StandIn(Path);
    return MoveIntoTrash(Path, nullptr);
}

bool MoveToTrashAs(const QString &Path, const QString &OriginalPath)
{
    if (Path.isEmpty())
        return false;
    if (const TTrashMove &StandIn = TrashStandIn())
        return StandIn(Path);
    QString InTrash;
    if (!MoveIntoTrash(Path, &InTrash))
        return false;
    // The entry's information file sits in "info" beside "files": its Path line
    // names where a restore puts the file.
    const QFileInfo Entry(InTrash);
    const QString Info = QFileInfo(Entry.absolutePath()).absolutePath() + QStringLiteral("/info/") +
                         Entry.fileName() + QStringLiteral(".trashinfo");
    QFile In(Info);
    if (!In.open(QIODevice::ReadOnly))
        return true;
    QList<QByteArray> Lines = In.readAll().split('\n');
    In.close();
    for (QByteArray &Line : Lines)
        if (Line.startsWith("Path="))
            Line = "Path=" + QFile::encodeName(QFileInfo(OriginalPath).absoluteFilePath()).toPercentEncoding("/");
    QSaveFile Out(Info);
    if (Out.open(QIODevice::WriteOnly)) {
        Out.write(Lines.join('\n'));
        Out.commit();
    }
    return true;
}

int TrashItems(const QStringList &Paths, QStringList *Failed)
{
    int Done = 0;
    for (const QString &P : Paths) {
        if (MoveToTrash(P))
            ++Done;
        else if (Failed)
            *Failed << P;
    }
    return Done;
}

QMimeData *MakeFileMimeData(const QStringList &Paths, bool Cut)
{
    auto *Data = new QMimeData;
    QList<QUrl> Urls;
    QByteArray Copied = Cut ? "cut" : "copy";
    for (const QString &P : Paths) {
        const QUrl U = QUrl::fromLocalFile(P);
        Urls << U;
        Copied += '\n' + U.toEncoded();
    }
    Data->setUrls(Urls);
    Data->setData(QStringLiteral("x-special/gnome-copied-files"), Copied);
    return Data;
}

QStringList FilesFromMimeData(const QMimeData *Data, bool *Cut)
{
    QStringList Paths;
    if (Cut)
        *Cut = false;
    if (!Data)
        return Paths;
    const QByteArray Copied = Data->data(QStringLiteral("x-special/gnome-copied-files"));
    if (!Copied.isEmpty()) {
        const QList<QByteArray> Lines = Copied.split('\n');
        if (Cut)
            *Cut = Lines.value(0).trimmed() == "cut";
        for (int i = 1; i < Lines.size(); ++i) {
            const QUrl U = QUrl::fromEncoded(Lines[i].trimmed());
            if (U.isLocalFile())
                Paths << U.toLocalFile();
        }
        return Paths;
    }
    for (const QUrl &U : Data->urls())
        if (U.isLocalFile())
            Paths << U.toLocalFile();
    return Paths;
}

#pragma once
// File-system items as the file lists see them: one item per folder entry, with
// the attributes the lists show and test, folder enumeration, and a watcher that
// reports when a shown folder changes on disk.
#include "platform/files/FileErrors.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;

// One entry of a folder. Plain value; the lists keep one per node.
struct TNamespace {
    QString FullPath;      // parsing name: the absolute path
    QString NameInFolder;  // display name: the entry's name
    bool Folder = false;
    bool FileSystem = true;
    bool Removable = false; // the root of a removable medium
    bool Hidden = false;
    bool Link = false;
    qint64 Size = 0;
    qint64 LastWriteMs = 0; // last-write time, ms since the epoch (UTC)
    QDateTime LastWrite() const { return QDateTime::fromMSecsSinceEpoch(LastWriteMs); }
    quint64 Inode = 0;     // identity across renames; 0 when unknown
    // Picture size and extra text a host gave the item (search results):
    // height 0 none given; height 999999 shows the size only.
    int HostPictureWidth = 0, HostPictureHeight = 0;
    QString HostExtraText;
    // The entry's own name bytes, kept only when they are not text in the
    // file-name encoding (a Latin-1 name on a UTF-8 system). No text path
    // reaches such a file: its name shows its odd bytes escaped ("caf\xE9.jpg"),
    // and only a rename through these bytes may touch it.
    QByteArray RawName;
    // The bytes of the entry's folder, kept only when they are not text (a
    // search result inside such a folder); FullPath then shows them escaped.
    QByteArray RawFolder;
    bool UnreadableName() const { return !RawName.isEmpty() || !RawFolder.isEmpty(); }
    // The bytes of the path that reach the entry.
    QByteArray PathBytes() const;

    static TNamespace FromPath(const QString &Path);
    // The entry at the path's bytes: FromPath when they are text, else an
    // entry that keeps them (RawName, RawFolder), marked.
    static TNamespace FromPathBytes(const QByteArray &Path);
    // Lower-case text from the last "." of the full path ("" when none).
    QString Extension() const;
    // Ghosted items (hidden files, names that are not text) are drawn dimmed.
    bool Ghosted() const { return Hidden || UnreadableName(); }
    // Renames the entry inside its folder; the item follows the new name.
    // False (item unchanged) when the name is empty, holds a separator, or the
    // file system refuses (an existing target is never replaced); Error (when
    // given) then receives the system's error number, 0 for a refused name.
    bool SetNameOf(const QString &NewName, int *Error = nullptr);
    // Re-reads size, date and attributes.
    void Refresh();
};

// Order of a listing: folders first, then by type (extension) and name, by
// name alone, by size or by last-write time (then by name); names compare
// case-insensitively. Descending reverses the order inside each group.
enum class TFolderSort { ByType, ByName, BySize, ByDate };
bool NamespaceLess(const TNamespace &A, const TNamespace &B, TFolderSort Sort, bool Descending = false);

// Whether a name read from the file system is text: valid UTF-8 throughout
// (a leading U+FEFF is a character like any other).
bool IsTextFileName(const QByteArray &Name);
// A text name (or path) as text, every character kept (a leading U+FEFF too).
QString FileNameText(const QByteArray &Name);
// The name as text, each byte that is not part of a valid character, each
// backslash and each NUL written as "\xHH" (upper-case hex): two names never
// give one form.
// Forced: that many bytes from the start are written so whatever they are.
QString EscapedFileName(const QByteArray &Name, int Forced = 0);
// The escaped form of the entry Name (not text) of Folder (bytes) that no
// other entry of Folder is really named: where one is, more of its bytes are
// written as "\xHH" until the form is free.
QString EscapedNameIn(const QByteArray &Folder, const QByteArray &Name);
// A path (bytes) as text: each part that is not text escaped as its folder's
// listing shows it (EscapedNameIn against the real folder above it), so the
// text never names another entry; text parts as they are.
QString EscapedPathIn(const QByteArray &Path);

struct TEnumOptions {
    bool Folders = true;
    bool Files = true;
    bool HiddenFiles = true;
    // Entries whose names are not text (see TNamespace::RawName) are listed,
    // marked; otherwise they are left out, since no text path reaches them.
    bool UnreadableNames = false;
    TFolderSort Sort = TFolderSort::ByType;
    bool Descending = false;
};

// Entries of Folder ("." and ".." left out), filtered by Accept (when set; it
// may refuse an entry) and sorted. Empty when the folder cannot be read.
std::vector<TNamespace> EnumerateFolder(const QString &Folder, const TEnumOptions &Options,
                                        const std::function<bool(const TNamespace &)> &Accept = {});

// One entry of a folder as the disk holds it: its name's bytes and its lstat.
struct TFolderEntry {
    QByteArray Name;
    bool Link = false;
    bool Folder = false; // a real folder, not a link to one
    qint64 Size = 0;
};
// Every entry of the folder at Path (bytes; "." and ".." left out), in the
// order the disk gives them. False, with errno, when the folder cannot be read.
// Every walk of a folder goes through this listing: names that are not text
// are kept by their bytes.
bool ListFolderBytes(const QByteArray &Path, std::vector<TFolderEntry> &Entries);

// The paths (escaped) of the entries in and below Folder whose names are not
// text, links not followed; at most Limit of them. For walks that cannot carry
// such names and refuse the whole tree before they begin. Taken (when set)
// narrows the files to those a walk would take, by their escaped names; a
// folder is always counted, since nothing below it is reached.
QStringList UnreadableNamesBelow(const QString &Folder, int Limit = 50,
                                 const std::function<bool(const QString &Name)> &Taken = {});

// Where a walk of a folder tree stopped: the system's error and the path (bytes).
struct TTreeFailure {
    int Error = 0;
    QByteArray Path;
    // "<reason>：<path>" for the user, the path escaped where it is not text.
    QString Text() const;
};
// The system's reason for errno in words for the user: FileErrorText.
QString TransferErrorText(int Errno);
// One entry as a copy read it: a move removes it afterwards only while it is
// still that entry, unchanged.
struct TCopiedEntry {
    QByteArray Path;
    bool Folder = false;
    quint64 Device = 0, Inode = 0;
    qint64 Size = 0, ModifiedNs = 0, AccessedNs = 0, ChangedNs = 0;
    quint32 Mode = 0;
};
// The entry at Path as it is now (links not followed); false, with errno,
// when it cannot be read.
bool CopiedEntryOf(const QByteArray &Path, TCopiedEntry &Entry);
// Gives Folder, a copy's folder whose entries are all in, the mode and times
// of its source as read.
void KeepFolderState(const QByteArray &Folder, const TCopiedEntry &Source);
// Every copy of the user's files goes through these: a copy keeps the source's
// mode and its modification and access times (a link its times), files and
// folders alike, and is made new, never over anything.
// Copies the file Source (a link to one gives the file's copy) or, when
// Source itself is a link and KeepLink, the link as a link, to Target. Anything
// else is refused unread (ENotCopyable). Read (when given) receives the source
// as read. A copy that fails leaves what it made (the caller removes it).
bool CopyEntryBytes(const QByteArray &Source, const QByteArray &Target, bool KeepLink, TTreeFailure *Failure = nullptr,
                    TCopiedEntry *Read = nullptr);
// Copies Source (file, link or folder tree) into Folder under Name or the
// next free name after it (FreeNameIn), made under a hidden temporary name the
// journal knows and renamed into place when whole; a copy that fails removes
// what it made and nothing else. Inside a folder only files, folders and links
// are copied: LeftOut (when given) receives the others (shown paths). A file
// inside a folder that cannot be read, or that the target volume cannot hold
// (a link on FAT, a name with a character it refuses), is passed over, the rest
// copied: Unread (when given) receives its reason and path. Placed
// (when given) receives the path the copy took; Copied what it read, each
// folder before what it held.
bool CopyItemAs(const QByteArray &Source, const QString &Folder, const QString &Name, QString *Placed = nullptr,
                TTreeFailure *Failure = nullptr, std::vector<TCopiedEntry> *Copied = nullptr,
                QStringList *LeftOut = nullptr, QStringList *Unread = nullptr);
// Removes the entries a copy read (listed each folder before what it held),
// innermost first, each only while it is the entry read and unchanged since
// (device, inode, size, modification time), a folder only once empty. Left
// (when given) receives, as shown paths, what stays: entries changed or added
// since the copy, those that could not go, and the folders holding them. True
// when every entry went.
bool RemoveCopiedEntries(const std::vector<TCopiedEntry> &Copied, QStringList *Left = nullptr);
// A path's bytes as the user reads them: text as it is, other bytes escaped.
QString ShownPath(const QByteArray &Path);
// Whether A and B reach one existing file (links followed): device and inode
// agree, whatever the names' text; on a card through FUSE, whose inode numbers
// follow the name asked for, one file's names in other case count as one.
bool IsSameFile(const QString &A, const QString &B);
// "只读" of a file: its write bits cleared, or the owner's (and user's) given
// back. Nothing else of the mode changes. False when the file is not there or
// the system refused (errno set).
bool SetFileReadOnly(const QString &Path, bool ReadOnly);
// Whether the name Name in Folder and the entry Path are one folder entry:
// the two folders are one (device and inode) and the names agree.
bool IsSameEntry(const QString &Folder, const QString &Name, const QString &Path);
// Removes the file, link or folder tree Path, every name by its bytes; a
// folder is made writable for its owner first. Carries on after a failure;
// Failure receives the first. A Path that is not there is no failure.
bool RemoveTreeBytes(const QByteArray &Path, TTreeFailure *Failure = nullptr);
// Whether RemoveTreeBytes can remove the whole tree: every folder in it can be
// read, entered and changed, and so can the folder holding Path. Checked
// before anything goes, so that a tree is never left half removed.
bool TreeRemovable(const QByteArray &Path, TTreeFailure *Failure = nullptr);

// Reports changes of one folder (entries added, removed, renamed, written).
// Bursts of notices arrive as one Changed() on the next turn of the event loop.
class TFolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit TFolderWatcher(QObject *Parent = nullptr);
    ~TFolderWatcher() override;
    // Watches Folder ("" stops watching).
    void SetFolder(const QString &Folder);
    QString Folder() const { return FFolder; }
    // Off: notices are dropped (the main window turns it off while hidden).
    void SetEnabled(bool Value) { FEnabled = Value; }
signals:
    void Changed();
private:
    void Notice();
    QFileSystemWatcher *FWatcher;
    QString FFolder;
    bool FEnabled = true;
    bool FPending = false;
};

// Transfers of files between folders, as drops and pastes do them. An item that
// would land on an existing name gets a free name "name (2).ext" instead, so
// nothing is overwritten. Returns the number of items transferred; Stayed (when
// given) receives the items that should have gone and did not, Why (when
// given) the reason of the first that failed in words for the user. A copy is
// made under a hidden temporary name the journal of temporary files knows
// and takes its name only when whole, never over anything (a name another
// program takes meanwhile is passed over); a copy that stopped half-way (a
// full disk) removes what it made and nothing else, and one a kill stopped is
// removed by the next start. A moved item stays where it was until its copy is
// complete; across file systems only what was copied goes after it, entry by
// entry, each unchanged since its copy. A copy keeps times and mode. Left
// (when given) receives, as shown paths, what stayed at the source of an item
// that went: inside a folder what is neither file, folder nor link (never
// copied) and, after a move, what changed or came after its copy and the
// folders holding it. Unread (when given) receives, each with its reason, the
// entries inside a folder that could not be read, or that the target volume
// cannot hold, and were passed over.
int CopyItemsTo(const QStringList &Sources, const QString &TargetFolder, bool Move, QStringList *Stayed = nullptr,
                QString *Why = nullptr, QStringList *Left = nullptr, QStringList *Unread = nullptr);
// What a drop of Files onto TargetFolder does: Ctrl copies, Shift moves, a
// proposed copy stays a copy; otherwise a drop moves within one file system
// and copies across.
Qt::DropAction FileDropAction(const QStringList &Files, const QString &TargetFolder,
                              Qt::KeyboardModifiers Modifiers, Qt::DropAction Proposed);
// Moves one file or folder to the desktop's trash (the home trash, or the one
// at the top of the item's own file system); true when the trash took it
// whole, item and information. Otherwise the item stays where it was.
bool MoveToTrash(const QString &Path);
// Moves Path to the trash as if it had been OriginalPath (its name and place):
// the trash lists it so and restores it there. For a file held under another
// name while its original name already holds its replacement. Failure (when
// given) says why the trash did not take it; NoTrash (when given) whether that
// was because no trash can take it where it lies (a card whose top folder holds
// none), so that it could only be deleted for good.
bool MoveToTrashAs(const QString &Path, const QString &OriginalPath, QString *Failure = nullptr,
                   bool *NoTrash = nullptr);
// Stands in for the trash move in tests (true = moved); an empty one restores the
// desktop's trash. Returns the one it replaces. Main thread only.
using TTrashMove = std::function<bool(const QString &Path)>;
TTrashMove SetTrashMove(TTrashMove Move);
// Moves the items to the desktop's trash; returns how many went and lists in
// Failed (when given) those that stayed.
int TrashItems(const QStringList &Paths, QStringList *Failed = nullptr);
// Called at each step of a transfer with the step's name and path (tests stand
// in here to interrupt one); an empty one calls nothing. Returns the one it replaces.
using TTransferStep = std::function<void(const char *Step, const QByteArray &Path)>;
TTransferStep SetTransferStep(TTransferStep Step);
// The first "name (n).ext" that Folder does not hold (n from 2), or Name
// itself; a link counts as there whether or not it leads anywhere.
QString FreeNameIn(const QString &Folder, const QString &Name);

class QMimeData;
// Dragged or copied files: "text/uri-list" plus the copied-files type of the
// desktop's file managers, whose first line says "copy" or "cut".
QMimeData *MakeFileMimeData(const QStringList &Paths, bool Cut);

// An item of dragged or copied data that names no file this program takes.
struct TDropRefusal {
    enum TReason {
        NotLocal, // another computer's file, a relative path, a web address
        NulByte,  // a NUL in the path ("%00"): no file is named so
        NotText,  // a name that is not UTF-8: decoded it would name its look-alike
    };
    TReason Reason = NotLocal;
    QString Shown; // as given, its path decoded; bytes that are no text escaped
};
// The local file an address of dragged or copied data names, as bytes: a
// "file:" address with no host (or "localhost") and an absolute path, its
// escapes decoded to bytes. False, with the reason in Refusal (when given),
// for anything else.
bool LocalPathOfAddress(const QByteArray &Address, QByteArray &Path, TDropRefusal *Refusal = nullptr);
// Local files named by Data (empty when none), every address read by
// LocalPathOfAddress; Cut tells whether they were cut. A file whose name is
// not text is left out too (its text path would reach another file). Refused
// (when given) receives every item left out.
QStringList FilesFromMimeData(const QMimeData *Data, bool *Cut = nullptr, QList<TDropRefusal> *Refused = nullptr);
// Whether Data names any item, taken or refused: a drop of it is answered.
bool NamesDroppedItems(const QMimeData *Data);

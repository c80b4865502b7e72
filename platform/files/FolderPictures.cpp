#include "platform/files/FolderPictures.h"

#include <QFile>
#include <QSet>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr int MaxDepth = 64;

void Collect(const QString &Folder, const TFolderPictureOptions &Options, QSet<QByteArray> &Visited, int Depth,
             QStringList &Files, QStringList *Unreadable)
{
    if (Depth > MaxDepth)
        return;
    char *Real = ::realpath(QFile::encodeName(Folder).constData(), nullptr);
    if (!Real)
        return;
    const QByteArray Canonical(Real);
    std::free(Real);
    if (Visited.contains(Canonical))
        return;
    Visited.insert(Canonical);
    TEnumOptions List;
    List.HiddenFiles = Options.HiddenFiles;
    List.UnreadableNames = true;
    List.Folders = Options.Recursive;
    List.Sort = Options.Sort;
    List.Descending = Options.Descending;
    for (const TNamespace &Entry : EnumerateFolder(Folder, List)) {
        if (Options.Cancel && Options.Cancel->load())
            return;
        if (Entry.UnreadableName()) {
            if (Unreadable && (Entry.Folder || Options.IsPicture(Entry.NameInFolder)))
                *Unreadable << Entry.FullPath;
        } else if (Entry.Folder) {
            Collect(Entry.FullPath, Options, Visited, Depth + 1, Files, Unreadable);
            if (Options.Cancel && Options.Cancel->load())
                return;
        } else if (Options.IsPicture(Entry.NameInFolder)) {
            // A link that leads nowhere lists as a file but holds no picture.
            struct stat St;
            if (!Entry.Link || ::stat(QFile::encodeName(Entry.FullPath).constData(), &St) == 0)
                Files << Entry.FullPath;
        }
        if (Options.AfterEntry)
            Options.AfterEntry();
    }
}

} // namespace

QStringList CollectFolderPictures(const QString &Folder, const TFolderPictureOptions &Options, QStringList *Unreadable)
{
    QStringList Files;
    if (Folder.isEmpty() || !Options.IsPicture)
        return Files;
    QSet<QByteArray> Visited;
    Collect(Folder, Options, Visited, 0, Files, Unreadable);
    return Files;
}

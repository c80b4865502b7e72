#pragma once
// The pictures of a folder in the order Ovix's file list shows them:
// sub-folders first, then by name with letter case ignored, names outside
// ASCII after the ASCII ones; digit runs count by value.
//
// Main thread or one worker at a time per instance.
#include <QString>
#include <vector>

// Object types as bits: folders 32, non-folders 64, hidden items 128.
enum TShellObjectType { otFolders = 32, otNonFolders = 64, otHidden = 128 };

// Natural, case-insensitive comparison of two names (<0, 0, >0).
int ShellCompareNames(const QString &A, const QString &B);

// True for an absolute path that is not the web cache folder itself (its
// sub-folders pass).
bool IsShellListPath(const QString &Path);
// The web cache folder, with a trailing '/'.
QString BrowserCacheFolder();

struct TShellFolder {
    QString Path;  // full path
    QString Name;  // name in its folder
    bool Folder = false;
};

class TMyZyShellList {
public:
    TMyZyShellList() = default;

    // "rfDesktop" or a path. Refills only when the text changes (compared as
    // the file system does, letter case counting).
    void SetRoot(const QString &Path);
    QString Root() const { return FRoot; }
    void SetObjectTypes(int Types) { FObjectTypes = Types; }
    int ObjectTypes() const { return FObjectTypes; }
    int Count() const { return int(FItems.size()); }
    const TShellFolder &Items(int Index) const { return FItems[size_t(Index)]; }
    QString ItemPath(int Index) const { return FItems[size_t(Index)].Path; }
    // Times the folder was read (for tests of SetRoot).
    int Populations() const { return FPopulations; }

private:
    void Populate();

    QString FRoot = QStringLiteral("rfDesktop");
    int FObjectTypes = otFolders | otNonFolders;
    std::vector<TShellFolder> FItems;
    int FPopulations = 0;
};

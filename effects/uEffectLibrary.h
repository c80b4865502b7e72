#pragma once
// The host side of the effect libraries: the modules in the program folder's
// "Extend/Effect", "Extend/Adjust", "Extend/Dazzle" and "Extend/Edit", their
// menu texts, running one of their effects and the three callbacks the host
// lends them. Main thread only.
#include "effects/uOvixEffApi.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QObject;
class TBitmap;
class TGraphic;

// Loaded libraries, kept until FreeAll. Keyed by the full path, so that
// same-named libraries of two folders are both loaded.
class TEffectLibraryCache {
public:
    ~TEffectLibraryCache() { FreeAll(); }
    // The module handle, loaded on first use; nullptr when it cannot load.
    void *Load(const QString &FullPath);
    // Releases the libraries newest first.
    void FreeAll();
    int Count() const { return int(FEntries.size()); }

private:
    std::vector<std::pair<QString, void *>> FEntries;
};

// Appends the items of one library's menu text to Menu, after its own items.
// Folder is the library's folder under "Extend" and FileName its file; each
// effect item gets the caption before "=", Tag 100, the property Hint
// "Folder/FileName,Number" and OnItem. False, with nothing added, when the
// text's first line is not Key or its second line starts with none of "$",
// "=" and ">".
bool AddEffectMenuItems(QMenu *Menu, const QString &Folder, const QString &FileName, const QString &Key,
                        const QByteArray &Text, const std::function<void(QAction *Item)> &OnItem);

// A hint "Folder/lib.so,Number" (or "Folder\lib.dll,Number") split into the
// library's path under the program folder's "Extend/" and the number (-1 when
// not a number).
void SplitEffectHint(const QString &Hint, const QString &ProgramFolder, QString &LibraryPath, int &Number);

// Runs effect Number of the library on Work: -1 when nothing could run (no
// library, no Execute or GetDevTool, Number -1), 0 when the effect did not
// change the bitmap (or failed), 1 when it did. While Execute runs the
// library-call mark is set.
int RunLibraryEffect(TEffectLibraryCache &Cache, const QString &LibraryPath, int Number, TBitmap &Work);

// The host callbacks (-1 done, 0 not done; they never throw).
extern "C" int32_t HostLoadImage(TGraphic *Graphic, const char *FileName);
// Buffer is the library's, EffFileBufferSize bytes: a name that does not fit
// with its terminator is not copied and gives 0.
extern "C" int32_t HostFileDialog(char *Buffer, TGraphic *Graphic);
// The command callback: a comma list whose first field is the command code
// (see uViewEffLib.cpp). -1 when it ran (an empty text too), 0 for an unknown
// code, a missing field or a failure.
extern "C" int32_t HostImageCommand(TGraphic *Graphic, const char *Command);

// The dialogs HostFileDialog shows; tests answer them.
struct TEffectHostDialogs {
    // The save dialog: result 1 with FileName and Quality set to save.
    std::function<int(const TBitmap &Graphic, const QString &Filter, QString &FileName, int &Quality)> Save;
    // The picture picker: the chosen names.
    std::function<QStringList()> PickPictures;
};
TEffectHostDialogs &EffectHostDialogs();

// The fields of a host command text: a comma list in which blanks also
// separate and double quotes enclose; empty fields between commas are kept.
QStringList SplitHostCommand(const QByteArray &Command);

// The library's white-balance picker (MyShowWhiteBalance) on SampleFile: the
// chosen reference colour as a colour text; empty when the library or the
// export is missing or nothing was chosen. The host callbacks are lent first.
QString ShowLibraryWhiteBalance(TEffectLibraryCache &Cache, const QString &LibraryPath, const QString &SampleFile);

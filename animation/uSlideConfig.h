#pragma once
// Slideshow settings: the record, its keys in section [Slide] of "Ovix.ini",
// the collection of a folder's picture files for a show and the enabled
// transition lists ("0,5,7": entry indexes of the transition table; "255"
// means all).
#include "core/mhQuickIni.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

inline constexpr char DefaultSlideEffect[] =
    "0,1,2,6,7,9,10,12,15,16,17,18,19,21,22,23,24,26,27,29,30,31,32,35,36,37,39,40,41,42,43,44,45,46,47,49,50,51,"
    "52,53,57,60,62,64,66,69,";
// The longest interval the timers take, in whole seconds.
inline constexpr int MaxSlideInterval = 2147483000;

struct TSlideConfig {
    // 0 stopped, 1 paused, 2 playing; run-time only, read by the transition thread.
    std::atomic<uint8_t> PlayState{0};
    bool ShowSubFolder = false;
    // 0 shrink to fit, never enlarge; 1 scale to fit; 2 stretch to the screen.
    int ShowType = 0;
    // Milliseconds, at least 1000.
    int Interval = 3000;
    // 0 forward, 1 backward, 2 random.
    int Order = 0;
    // Not stored.
    TColor BackColor = 0;
    bool bViewBigImage = false;
    // Level 0..6 of the minimum pixel count.
    int iViewBigImage = 3;
    bool bContinueView = true;
    AnsiString SlideEffect = DefaultSlideEffect;

    TSlideConfig() = default;
    TSlideConfig(const TSlideConfig &Other) { *this = Other; }
    TSlideConfig &operator=(const TSlideConfig &Other);
};

// The main program's settings.
extern TSlideConfig SlideConfig;

// Cancel flag of slideshow preparation: set by the prompt window's cancel
// button and by leaving a show; read by the folder collection on any thread.
extern std::atomic<bool> SlideCancelled;

// Reads the keys of Section; a failure keeps the fields read so far. The play
// state and the background colour are left alone.
void ReadSlideConfig(TmhQuickIni &Ini, const AnsiString &Section, TSlideConfig &Config);
// Writes the eight keys; failures are swallowed.
void WriteSlideConfig(TmhQuickIni &Ini, const AnsiString &Section, const TSlideConfig &Config);
// [Slide] of the program folder's "Ovix.ini" into / from SlideConfig.
void LoadSlideConfig();
void SaveSlideConfig();

// Called after every folder entry (on the collecting thread); may be empty.
using TCollectStep = std::function<void()>;
// Which file names a collection takes (the bare name, ANSI-safe); empty: every
// file of a known picture type.
using TPictureNameTest = std::function<bool(const AnsiString &Name)>;
// Clears SlideCancelled, then AddFolderPictures with hidden files as the main
// list shows them. Main thread.
void CollectFolderPictures(const QString &Folder, TStringList &List, bool Recursive, const TCollectStep &AfterEntry = {},
                           QStringList *Unreadable = nullptr);
// Adds the pictures of Folder to List (ANSI-safe paths) as the file list shows
// them: hidden ones only when HiddenFiles, in the list's order by name,
// sub-folders where they stand when Recursive (see CollectFolderPictures in
// platform/files). IsPicture tests the bare names; empty: every file of a known
// picture type. Stops when SlideCancelled is set, keeping what it found. A
// picture (or, when Recursive, a folder) whose name is not text is not taken,
// since no text path reaches it; Unreadable (when given) receives its path,
// escaped, so that the caller can name it.
void AddFolderPictures(const QString &Folder, TStringList &List, bool Recursive, bool HiddenFiles,
                       const TCollectStep &AfterEntry = {}, const TPictureNameTest &IsPicture = {},
                       QStringList *Unreadable = nullptr);
// The same collection with IsPicture for the names and hidden files as the
// main list shows them, never stopped by SlideCancelled: for the main thread
// while no show is being prepared.
void ListFolderPictures(const QString &Folder, TStringList &List, bool Recursive, const TPictureNameTest &IsPicture,
                        QStringList *Unreadable = nullptr);

// The items of an enabled-transition list in order; an item that is not a
// number counts as -1.
std::vector<int> SplitEffectList(const AnsiString &List);
// Which of Count rows the list checks, starting from Checked (rows it does not
// name keep their marks); 255 checks every row and ends the list.
void MarkEffectRows(std::vector<bool> &Checked, const AnsiString &List);
// The list of the checked rows; "255" when every row or none is checked.
AnsiString JoinEffectRows(const std::vector<bool> &Checked);
// The enabled numbers below Count as texts; empty for all transitions (255).
void ParseEffectList(TStringList &Numbers, const AnsiString &List, int Count);

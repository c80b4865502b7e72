#pragma once
// The pictures of a folder as its file list shows them: every collection of a
// folder's pictures (slide shows, the screen saver, PDF, print, albums, batch)
// takes them here, so that each sees what the list shows, in the list's order.
#include "platform/files/ShellItems.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

struct TFolderPictureOptions {
    // Sub-folders too, in the list's order where they stand (folders first);
    // a folder reached twice (through links) is walked once.
    bool Recursive = false;
    // As the list: hidden entries ("." names) only where it shows them.
    bool HiddenFiles = false;
    TFolderSort Sort = TFolderSort::ByName;
    bool Descending = false;
    // Which entry names are pictures (the bare name as the list shows it);
    // required.
    std::function<bool(const QString &Name)> IsPicture;
    // Checked between entries: when set, the walk stops, keeping what it found.
    const std::atomic<bool> *Cancel = nullptr;
    // Called after every entry (on the collecting thread); may be empty.
    std::function<void()> AfterEntry;
};

// The full paths of the pictures of Folder, in the order its list shows them.
// A link is taken as the list shows it: a link to a picture as a picture, a
// link to a folder as a folder; a link that leads nowhere is no picture. A
// picture (or, when Recursive, a folder) whose name is not text is not taken,
// since no text path reaches it: Unreadable (when given) receives its path,
// escaped, so that the caller can name it. Safe on any thread.
QStringList CollectFolderPictures(const QString &Folder, const TFolderPictureOptions &Options,
                                  QStringList *Unreadable = nullptr);

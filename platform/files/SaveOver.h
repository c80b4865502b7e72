#pragma once
// The last step of every save over a file that was read: the new file takes
// the name only while the name still holds the file that was read.
#include "platform/files/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Renames Temp over Target when Target is still the file Read describes
// (device, inode, size, time). The check and the rename are one step for the
// suite's programs: each holds an exclusive lock on the file it replaces
// across both, so of two saves over one file read once, the second finds the
// name holding the first one's file. An empty Read replaces whatever is there.
// 0 when replaced; EEXIST (Target changed or went meanwhile: nothing
// replaced) or the rename's errno otherwise.
int ReplaceIfUnchanged(const QByteArray &Temp, const QByteArray &Target, const TFileStamp &Read);
// A save over the file Read describes by any writer: Write makes the new file
// at the hidden temporary name it is given beside Target (noted in the
// temporary-file journal), which then takes Target's mode and replaces it
// through ReplaceIfUnchanged. What was written goes again on any failure.
// 0 when replaced; -1 when Write failed; EEXIST when Target changed
// meanwhile; errno otherwise.
int SaveOverWith(const QString &Target, const TFileStamp &Read, const std::function<bool(const QString &Temp)> &Write);
// The reason when Target changed meanwhile, the same words in every window.
QString ChangedMeanwhileText();

// What became of the original in SaveOverOriginalToTrash.
struct TTrashedOriginal {
    // The save replaced the file.
    bool Saved = false;
    // No second name could be made and GoOnWithout said no: nothing done.
    bool Declined = false;
    // The original went to the trash as the file it was.
    bool Trashed = false;
    // Where the trash did not take it: why, and the visible name it keeps beside
    // the picture ("~" and its name; still the hidden one when none was free).
    QString Why, KeptAs;
    // The file's stamp once a failed save dropped the second name (its change
    // time moved), for the caller that still shows it as read.
    TFileStamp AfterFailure;
};
// A save over Real (the file itself, links followed, as read: Read) whose
// original goes to the trash: the original keeps a hidden second name beside
// it (a hard link, else a copy; noted in the temporary-file journal) while
// Save writes the new file over Real, given the stamp Real has with that name
// made; then the second name goes to the trash as the picture it was, or is
// shown beside it when the trash does not take it. It is never removed but
// after a failed save. Without a second name, GoOnWithout is asked whether to
// save anyway; false: nothing done, Outcome.Declined.
bool SaveOverOriginalToTrash(const QString &Real, const TFileStamp &Read, const std::function<bool()> &GoOnWithout,
                             const std::function<bool(const TFileStamp &Read)> &Save, TTrashedOriginal &Outcome);

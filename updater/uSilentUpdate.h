#pragma once
// The silent updater's work: fetch the signed file list and the listed files
// of one remote folder into "tmp/" of the program folder, resume an
// interrupted download on the next start, install the files once all are
// present and checked (closing the main program first) and run those that ask
// to be run. The download state lives in "tmp/DownStatus.ini" [Main] Ver,
// Status.
//
// A list line: path, version, size, last-write time ("yyyy-m-d h:n"), run flag
// (1 always, 2 when the main program had been running), destination (4 none:
// stays in "tmp/"; any other the program folder), SHA-256. The whole list is
// refused unless it is signed, every path stays below its folder, no line
// names the Windows or System folder (destination 2 or 3) and every line
// carries a hash.
//
// Threads: one pass runs on one thread (a worker of the hidden window, or a
// test's); Stop may be set from any thread. The hooks are called on the
// pass's thread.
#include "updater/uManCommand.h"
#include "updater/uUpdateTrust.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class TSilentUpdate {
public:
    // Status of the download state.
    enum { StatusStart = 0, StatusFetching = 1, StatusFetched = 2, StatusInstalled = 3 };
    // Results of a pass.
    enum { TryLater = 0, Done = 1, NothingToDo = 2 };

    // ProgramFolder with a trailing '/'; Kind 3, 4 or 5 picks the remote folder.
    TSilentUpdate(const QString &ProgramFolder, int Kind, const QString &OfferedVersion, const TUpdateLogin &Login,
                  const TUpdateSettings &Settings);

    QString ProgramFolder, DownloadFolder, RemoteFolder;
    QString OfferedVersion, InstalledVersion;
    TUpdateLogin Login;
    TUpdateSettings Settings;
    int Status = StatusStart;
    // Set when a new copy of this program waits in the download folder.
    bool OwnExePending = false;
    // The hash the pending copy must have when it is put in place.
    QByteArray OwnExeHash;
    // Set at log-off or shutdown: every loop ends at its next check point.
    std::atomic<bool> Stop{false};

    // File names of the main program and of this program (in the program folder).
    QString MainFileName = QStringLiteral("Ovix");
    QString OwnFileName = QStringLiteral("OvixMan");

    // Hooks (each may be empty). StopBox waits for OK; Open starts a file.
    std::function<void(const QString &Text)> StopBox;
    std::function<void(const QString &Version)> ShowSuccess;
    std::function<void(const QString &Path)> Open;
    std::function<void(int Ms)> Sleep;  // default: a real sleep
    // Whether a main-program window exists; posting to it; ending it.
    std::function<bool()> MainWindowExists;
    std::function<void(int Msg)> PostToMainWindow;
    std::function<void(const QString &FileName)> KillByName;

    int RunSilentUpdate();
    // Fields of a list line; true when the file is present and checked.
    bool DownloadListedFile(const QStringList &Fields);
    bool NeedsDownload(const QString &Path, const QStringList &Fields) const;
    void InstallDownloadedFiles();
    bool CopyIfNewer(const QString &Source, const QString &Target, const QString &Version, int64_t Size,
                     const QString &Hash);
    bool CloseMainProgram();
    void ClearTmpFolder(const QString &Folder);

    // The verified lines of "FileList.txt" in the download folder, split; false
    // (and nothing) when unsigned, badly signed or holding a refused line.
    bool LoadVerifiedList(QList<QStringList> &Lines) const;
    // Pending messages run (nothing here) and the stop flag is answered.
    bool CheckPoint() const { return Stop.load(); }

private:
    QString StatusFile() const { return DownloadFolder + QStringLiteral("DownStatus.ini"); }
    void ReadStatus();
    void WriteStatus();
    bool Fetch(const QString &RemotePath, const QString &LocalFile);
    QString TargetOf(const QStringList &Fields) const;
    void Nap(int Ms);
};

// Splits a list line as comma text (commas, blanks outside double quotes).
QStringList SplitListLine(const QString &Line);
// Puts the new copy of this program in place: written beside the program,
// checked against its hash there and renamed over it. True when done.
bool ReplaceOwnExe(const TVerifiedFile &NewCopy, const QString &ProgramFile);

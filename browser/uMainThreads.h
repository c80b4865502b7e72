#pragma once
// The two start-up threads: TThrAdInit prepares the online services and works off the
// queues the updater left in "OvixSetup.ini"; TThrPSInit builds the Photoshop-filter
// menu. Both count themselves in ThreadCount, which shut-down waits on, and free
// themselves when done.
#include "online/uAlbumService.h" // MigrateRememberedPassword
#include "platform/rtl/DateTime.h"
#include <QString>
#include <QThread>
#include <functional>

class TmhQuickIni;

// "OvixVer=V" + AppVersion, appended to the online services' requests.
extern QString VersionQuery;

// Deletes the files queued in [omdel] from TempFolder. A missing file is skipped; a
// name that is not a plain file name (a path, "..") is never deleted and counts as
// missing. Each deleted file's key goes; when no deletion failed the section goes.
void ProcessQueuedDeletions(TmhQuickIni &Setup, const QString &TempFolder,
                            const std::function<bool(const QString &)> &Delete);
// The installers queued in [oist] are not run (a downloaded installer is never run
// here). Every entry with an id and a file name is queued for deletion in [omdel]
// after the entries already there; an entry whose id was last seen more than 20 hours
// before Now (or one meant for old systems only) stores Now under its id in [omist].
// [oist] is erased.
void ProcessQueuedInstallers(TmhQuickIni &Setup, TDateTime Now);
// Logs in with the remembered user when [UserLogin] Remember is set: the password
// comes from LookupPassword (the secret store); a password in the settings file is
// never used as it stands: it is migrated (MigrateRememberedPassword) first. Names
// of 2 characters or less, passwords of 5 or less are not tried.
void RestoreRememberedLogin(TmhQuickIni &Setup, const std::function<QString(const QString &User)> &LookupPassword,
                            const std::function<void(const QString &User, const QString &Password)> &SavePassword = {});
// The album service's address from the information page's reply: its first line when
// that is an https address, else empty (the built-in address stays).
QString AlbumAddressFromReply(const QString &Reply);

class TThrAdInit : public QThread {
    Q_OBJECT
public:
    TThrAdInit();
    ~TThrAdInit() override;

protected:
    void run() override;
};

class TThrPSInit : public QThread {
    Q_OBJECT
public:
    TThrPSInit();

protected:
    void run() override;
};

// Starts TThrAdInit, then TThrPSInit (at lowered priority).
void StartStartupThreads();

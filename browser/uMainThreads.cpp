#include "browser/uMainThreads.h"

#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uServiceConfig.h"
#include "viewer/uView.h"
#include "browser/uFileAssociation.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "core/mhQuickIni.h"
#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/forms/TimerPool.h"
#include "platform/rtl/SysUtils.h"
#include "platform/secrets/SecretStore.h"

#include <QCoreApplication>
#include <QPointer>

QString VersionQuery;

namespace {

QString Text(TmhQuickIni &Ini, const char *Section, const QString &Key, const char *Default = "")
{
    return Ini.ReadWideString(Section, WideToAnsi(Key), AnsiToWide(Default));
}

// A name inside the temporary folder: no separators, not "." or "..".
bool IsPlainFileName(const QString &Name)
{
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) &&
           Name != QLatin1String(".") && Name != QLatin1String("..");
}

// "yyyy-m-d h:n:s" (the time part optional); Default when unreadable.
TDateTime ParseStamp(const QString &Stamp, TDateTime Default)
{
    const QStringList Parts = Stamp.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (Parts.isEmpty() || Parts.size() > 2)
        return Default;
    const QStringList D = Parts[0].split(QLatin1Char('-'));
    const QStringList T = Parts.size() == 2 ? Parts[1].split(QLatin1Char(':')) : QStringList{"0", "0", "0"};
    if (D.size() != 3 || T.size() != 3)
        return Default;
    int V[6];
    for (int I = 0; I < 6; ++I) {
        bool Ok = false;
        V[I] = (I < 3 ? D[I] : T[I - 3]).toInt(&Ok);
        if (!Ok)
            return Default;
    }
    try {
        return EncodeDate(V[0], V[1], V[2]) + EncodeTime(V[3], V[4], V[5], 0);
    } catch (const Exception &) {
        return Default;
    }
}

} // namespace

void ProcessQueuedDeletions(TmhQuickIni &Setup, const QString &TempFolder,
                            const std::function<bool(const QString &)> &Delete)
{
    const int Count = Setup.ReadInteger("omdel", "n", 0);
    bool Failed = false;
    for (int I = 1; I <= Count; ++I) {
        const QString Key = QStringLiteral("i%1").arg(I);
        const QString Name = Text(Setup, "omdel", Key);
        if (!IsPlainFileName(Name))
            continue;
        const QString File = WideAddTrailingBackslash(TempFolder) + Name;
        if (!WideFileExists(File))
            continue;
        if (Delete(File))
            Setup.DeleteKey("omdel", WideToAnsi(Key));
        else
            Failed = true;
    }
    if (!Failed)
        Setup.EraseSection("omdel");
}

void ProcessQueuedInstallers(TmhQuickIni &Setup, TDateTime Now)
{
    const int Count = Setup.ReadInteger("oist", "n", 0);
    // New entries go after those a failed deletion left behind.
    int Queued = Setup.ReadInteger("omdel", "n", 0);
    const int Before = Queued;
    const TDateTime FirstSeen = EncodeDate(2009, 10, 1);
    for (int J = 1; J <= Count; ++J) {
        const QString Id = Text(Setup, "oist", QStringLiteral("id%1").arg(J));
        const QString File = Text(Setup, "oist", QStringLiteral("e%1").arg(J));
        if (Id.isEmpty() || File.isEmpty())
            continue;
        // Linux counts as a system of version 6 or later: installers for older systems
        // only are handled without a run; no installer is run at all.
        const bool OldSystemsOnly = Setup.ReadInteger("oist", WideToAnsi(QStringLiteral("bXP%1").arg(J)), 0) == 1;
        const TDateTime Last = ParseStamp(Text(Setup, "omist", Id), FirstSeen);
        const bool Ask = (Now - Last) * 24.0 >= 21.0;
        if (OldSystemsOnly || Ask)
            Setup.WriteString("omist", WideToAnsi(Id), WideToAnsi(FormatDateTime(QStringLiteral("yyyy-m-d h:n:s"), Now)));
        ++Queued;
        Setup.WriteWideString("omdel", WideToAnsi(QStringLiteral("i%1").arg(Queued)), File);
    }
    if (Queued > Before)
        Setup.WriteInteger("omdel", "n", Queued);
    Setup.EraseSection("oist");
}

void RestoreRememberedLogin(TmhQuickIni &Setup, const std::function<QString(const QString &User)> &LookupPassword,
                            const std::function<void(const QString &User, const QString &Password)> &SavePassword)
{
    MigrateRememberedPassword(Setup, SavePassword);
    if (!Setup.ReadBool("UserLogin", "Remember", false) || !OnlineServiceConfigured(TOnlineService::osAlbum))
        return;
    const QString User = Text(Setup, "UserLogin", QStringLiteral("User"));
    if (User.size() <= 2)
        return;
    const QString Password = LookupPassword ? LookupPassword(User) : QString();
    if (Password.size() <= 5)
        return;
    const int UserId = LoginWebUser(User, Password, true);
    if (UserId <= 0)
        return;
    SetLoginState(UserId);
    // "注销登录" follows the login on the main thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
        if (fmMain && fmMain->MenuLogout)
            fmMain->MenuLogout->setEnabled(UserInfo().UserID > 0);
    });
}

QString AlbumAddressFromReply(const QString &Reply)
{
    const QString First = Reply.section(QLatin1Char('\n'), 0, 0).trimmed();
    return First.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && First.size() > 8 ? First : QString();
}

TThrAdInit::TThrAdInit()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TThrAdInit::~TThrAdInit()
{
    if (fmMain && fmMain->tpTimer && PortalWorkersRunning())
        fmMain->tpTimer->Enable(21);
}

void TThrAdInit::run()
{
    VersionQuery = QStringLiteral("OvixVer=V") + AnsiToWide(AppVersion);
    // The news frame is a window: it loads on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (fmMain)
                fmMain->LoadAdSection();
        },
        Qt::QueuedConnection);
    StartPortalWorkers();
    const QString InfoAddress = OnlineSettings().InfoAddress;
    if (!InfoAddress.isEmpty()) {
        const QString Address = AlbumAddressFromReply(GetServiceText(InfoAddress, 0));
        if (!Address.isEmpty())
            SetAlbumBase(Address);
    }
    try {
        TmhQuickIni Setup(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixSetup.ini"));
        try {
            RestoreRememberedLogin(Setup, [](const QString &User) {
                QString Password;
                SecretLookup(AlbumLoginSecretService, User, Password);
                return Password;
            }, [](const QString &User, const QString &Password) {
                SecretSave(AlbumLoginSecretService, User, Password, QStringLiteral("Ovix ") + User);
            });
            ProcessQueuedDeletions(Setup, AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("temp"),
                                   [](const QString &File) { return ForceDeleteFile(File); });
            ProcessQueuedInstallers(Setup, Now());
        } catch (...) {
        }
    } catch (...) {
    }
    RemoveOvpetAssociation();
    --ThreadCount;
}

TThrPSInit::TThrPSInit()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThrPSInit::run()
{
    try {
        if (fmView)
            fmView->PreparePSFilterMenu();
    } catch (...) {
    }
    --ThreadCount;
}

void StartStartupThreads()
{
    // Counted before they start, so shut-down never misses a thread not yet running.
    ++ThreadCount;
    (new TThrAdInit)->start();
    ++ThreadCount;
    (new TThrPSInit)->start(QThread::LowPriority);
}

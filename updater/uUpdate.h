#pragma once
// OvixMan's interactive updater window "Ovix 智能升级": reads the update host's
// configuration page, then either updates the changed program files one by one
// (module page), downloads a full installer (address page; a Windows installer
// cannot run here, so it is kept in the download folder and the user told), or opens
// a download site in the browser (site page). Lists are trusted only when
// signed (updater/uUpdateTrust.h); every downloaded file is checked against its
// listed SHA-256 before it is copied or run.
//
// Module line: path, version, size, run flag, destination (1 program folder,
// 4 stays in the work folder; 2 and 3, the Windows and System folders, do not
// exist here: a list naming them is refused and the modules are named), SHA-256.
// Site section lines: Name, Url, Url<n> = caption,network,address, and per
// download Hash<n> (SHA-256 of the file, required before it runs) and, for a
// zip or rar, Run<n> (the entry to run).
//
// Transfers run on a worker thread; the window stays live and Stop aborts them.
#include "platform/forms/TForm.h"
#include "platform/rtl/AnsiString.h"
#include "updater/uUpdateTrust.h"

#include <QHash>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TLocalMessageServer;
class TZyNet;

struct TUpdateInfo {
    int Mode = 0;
    QString DownUrl;
    QString ListName;
    uint32_t Downloaded = 0;
    uint32_t TotalSize = 0;
    int CurrentIndex = 0;
    QStringList List;
    bool SelfUpdated = false;
};

extern const QString AutoUpdateWindowClass;  // "Ovix AutoUpdate"
// What a new window waits for a connection, and for data, when it reads the
// update server's texts (ms).
extern int UpdateTextWaitMs;

class TfmUpdate : public TForm {
    Q_OBJECT
public:
    // ProgramFolder with a trailing '/'. The hooks let a test stand in for the
    // network and the shell; empty ones use the real ones.
    struct THooks {
        std::function<QByteArray(const QString &Url)> GetText;  // trimmed body, empty on failure
        std::function<bool(const QString &Url, const QString &File, const QString &Referer)> Download;
        std::function<bool(const QString &File)> Open;
        // Opens a page in the browser; Outcome is told once, empty when the
        // browser took it (possibly later); false when it could not start.
        std::function<bool(const QString &Url, std::function<void(const QString &Failure)> Outcome)> OpenUrl;
        std::function<bool()> MainWindowExists;
        std::function<void(int Msg)> PostToMainWindow;
        std::function<void(int Ms)> Sleep;
    };
    explicit TfmUpdate(const QString &ProgramFolder, THooks Hooks = {});
    ~TfmUpdate() override;

    // Controls.
    QLabel *lblCurVer = nullptr, *LblNewVer = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QTreeWidget *lvFrameList = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *PB_Cur = nullptr;
    QPushButton *btnUpdate = nullptr, *BtnStop = nullptr, *BtnExit = nullptr, *BtnDownSetup = nullptr;
    QListWidget *lbDownSite2 = nullptr;
    QTreeWidget *lvDownUrl = nullptr;
    QLabel *Label5 = nullptr;
    QProgressBar *ProgressNew1 = nullptr;
    QPushButton *BtnDownAndSetup = nullptr, *BtnStop2 = nullptr, *Button3 = nullptr;
    QListWidget *lbDownSite3 = nullptr;
    QLabel *Label7 = nullptr;
    QPushButton *BtnDown3 = nullptr, *Button6 = nullptr;

    TUpdateInfo Info;
    QString NewestVersion, CurrentVersion, WorkFolder;

    void FormCreate();
    // The start as OvixMan makes it: the window shows at once with the read
    // under way and 取消; the server is read on the worker, then FormCreate and
    // ShowUpdateState run on what came. A failed start is said and the window
    // closes; so does 取消.
    void StartCheck();
    int ReadUpdateConfig();
    int ReadUpdateList();
    bool ShowUpdateState();
    // Reads the list on the worker (the window live, 停止 ends it), then UpdateFromList.
    void btnUpdateClick();
    void BtnDownAndSetupClick();
    void BtnDown3Click();
    void lbDownSite2Click();
    void BtnStopClick();
    void BtnExitClick();
    void BtnDownSetupClick();
    // Asks the main program to end; Done gets 1 (go on) or 2 (stop).
    void CloseMainProgram(std::function<void(int Answer)> Done);
    void RunInstaller(const QString &File, const QString &RunEntry);
    void DownloadProgress(int64_t Done, int64_t Total);
    void BringAppToFront();

    // Set while a transfer runs on the worker.
    bool Busy() const { return FBusy; }
    // The new copy of this program left by a completed update; empty when none.
    TVerifiedFile OwnNewCopy() const;
    // Called when a worker's transfers are done (tests wait for it).
    std::function<void()> OnWorkDone;
    // Connect and idle time-outs of every read of the server's texts.
    int TextWaitMs = UpdateTextWaitMs;
    QString OwnFileName = QStringLiteral("OvixMan");
    // Where a downloaded Windows installer is kept, since it cannot run here:
    // the user's download folder.
    QString KeepFolder;
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void SetStatus(const QString &Text, bool ShowProgress);
    void FillSiteLists();
    QString SiteValue(int Site, const QString &Name) const;
    QString UpdateFolderUrl() const;
    void SetUpWorkFolder();
    bool VerifyList(const QString &Url, const QByteArray &Text);
    void DownloadModules();
    void ModulesDownloaded(bool Complete);
    void FinishModuleUpdate(bool Reached, bool Ran);
    // Keeps a downloaded file that is not run here and says where it is.
    void KeepDownload(const QString &File, bool Installer);
    // A download that is not used: the progress goes back to 0, then Text.
    void DownloadFailed(const QString &Text);
    // Opens a page of the update host in the browser; Opened runs once the
    // browser took it, a failure names the page to visit by hand.
    void OpenPage(const QString &Url, std::function<void()> Opened);
    void ShowListRefused(const QString &Fallback, const QString &Advice);
    void InstallerDownloaded(bool Ok, const QString &File, const QString &Hash, const QString &RunEntry);
    void RunOnWorker(std::function<bool()> Work, std::function<void(bool)> Done);
    QString ConfigPageUrl() const;
    QString ListUrl(const QString &Name, int Mode) const;
    // A text of the server: what the last background read fetched for Url, else read now.
    QByteArray FetchText(const QString &Url);
    // Reads the configuration page and, for the address and site pages (any
    // page with WholeList), the list with its signature on the worker, the
    // window live with 取消; Then runs with what came at hand for FetchText
    // (false: cancelled).
    void ReadInBackground(std::function<void(bool Done)> Then, bool WholeList = false);
    // 升级 once its list was read: checks it and downloads the modules.
    void UpdateFromList();
    // A server that did not answer within the wait, in words.
    QString SilentServerText() const;
    void SetReading(bool Reading);

    QString FProgramFolder;
    TUpdateSettings FSettings;
    THooks FHooks;
    std::unique_ptr<TZyNet> FNet;
    std::atomic<bool> FStopped{false};
    std::atomic<bool> FProgressOn{false};
    bool FBusy = false;
    // The start's read of the server runs (StartCheck).
    bool FChecking = false;
    int FReadDepth = 0;
    // The last read of the configuration page got nothing; the start found
    // the server out of reach.
    bool FConfigPageEmpty = false, FServerUnreached = false;
    // Modules of the last list refused for their destination, one per line.
    QString FRefusedModules;
    // The update host is no address updates are taken from (plain http
    // elsewhere than 127.0.0.1), and the text that says so.
    bool HostRefused() const;
    QString RefusedHostText() const;
    QString FReferer;
    QByteArray FOwnNewHash;
    QHash<QString, QByteArray> FFetched;
    // A read of the server found no connection or no answer within TextWaitMs.
    std::atomic<bool> FTextTimedOut{false};
    std::thread FWorker;
    TLocalMessageServer *FServer = nullptr;
};

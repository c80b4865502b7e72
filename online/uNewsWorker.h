#pragma once
// The news frame's worker: reads the message service's configuration (the
// frame's size, page and pace), and for the main window's frame also does the
// program's background talk with the service: gift button, preview and
// loading-time pictures, notices for OvixMan, skin offers, the view window's
// text line and new versions. User-interface actions go through the host's
// calls, which the worker makes on the main thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

class TZyNet;

// What the worker knows of the installation and the services.
struct TAdWorkerSetup {
    QString ProgramFolder;  // with a trailing '/'
    QString CacheFolder;    // the web-album cache folder, with a trailing '/'
    QString MessageAddress; // the message service, no trailing '/'
    QString PluginAddress;  // the plug-in service, no trailing '/'
    QString AppVersion;     // "3.9.0.12"
    int InstallType = 0, InstallID = 0;
    int ScreenWidth = 1024, ScreenHeight = 768;
    bool AutoUpdate = true;
    QString UpdatePromptVer; // the optional version offered last
};

// The frame's settings from the configuration.
struct TAdFrameSettings {
    int Width = 0, Height = 0, Align = 0;
    int Interval = 300000;
    QString PageUrl;
};

// The owner's notification hook: the window that makes the frame sets the
// calls into its windows; the worker runs each on the main thread.
struct TAdHost {
    std::function<void(bool Visible)> SetGiftButtonVisible = [](bool) {};
    std::function<void()> ShowNextAdPicture = [] {};
    std::function<bool(const QString &Text)> Confirm = [](const QString &) { return false; };
    // Ovix.ini [Browser] "Skin2", the skin loaded and the colours re-applied.
    std::function<void(const QString &Name)> ApplySkin = [](const QString &) {};
    // Closes the program (after a mandatory update was offered).
    std::function<void()> CloseProgram = [] {};
    std::function<bool()> ViewWindowExists = [] { return false; };
    // The view window's text line refilled from AdStatusList.
    std::function<void()> RefreshStatusLine = [] {};
    // The configuration of the frame was read (ShowFrame: it is to be shown).
    std::function<void(const TAdFrameSettings &Settings)> ConfigLoaded = [](const TAdFrameSettings &) {};
    // OvixMan with an argument list; the silent update with its login.
    std::function<bool(const QStringList &Arguments)> StartMan;
    std::function<bool(const QString &Version, const QString &User, const QString &Password)> StartSilent;
    // The update found: its version is remembered.
    std::function<void(const QString &Version)> UpdateFound = [](const QString &) {};
};

class TThrAdBrowser {
public:
    TThrAdBrowser(const TAdWorkerSetup &Setup, TAdHost Host);
    ~TThrAdBrowser();

    // Stores the frame's section and starts the loop on a thread of lowest priority.
    void Start(const QString &Section, bool ServerWork, bool ShowFrame);
    // Ends the loop and waits for it.
    void Terminate();

    // One round of the loop without the pause: false when the worker ends.
    bool Round();
    bool ReadAdConfig();
    void CheckServer();
    void FetchNotice();

    QString Section;
    bool ServerWork = false, ShowFrame = true;
    bool ConfigLoaded = false;
    TAdFrameSettings Settings;
    // The new version waiting for the question, its notes, and whether it is mandatory.
    QString NewVersion, UpdateNotes;
    bool Mandatory = false, AskFlag = true, UpdateHandled = false;

private:
    void Loop();
    void OnMain(std::function<void()> Call);
    bool OnMainBool(std::function<bool()> Call);
    QString Get(const QString &Url);
    QStringList FetchPictures(int Kind, int MinItems, int AddressItem, const QString &Prefix);

    TAdWorkerSetup FSetup;
    TAdHost FHost;
    std::unique_ptr<TZyNet> FNet;
    std::counting_semaphore<10> FWake{0};
    std::atomic<bool> FTerminated{false};
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::thread FThread;
};

// The lists the first worker fills, shared by the program.
bool IsAdSwitchOn(const QString &Name);
// The next loading-time picture; the program folder's "download.gif" while none is listed.
QString GetAdWaitPictureFile(const QString &ProgramFolder);
// The next preview picture, its hint and its text; false when none is listed.
bool NextAdMainPicture(QString &FileName, QString &Hint, QString *Text = nullptr);
// Lines "caption=address" of the view window's text line.
QStringList AdStatusList();
// Forgets the lists and the configuration (a new run; tests).
void ResetAdLists();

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

// What the worker asks of the program's windows. The main window implements
// it and hands it to its own frame and, through the view window's host, to
// the view window's frames. The worker makes the window calls on the main
// thread; StartMan and StartSilent run on the worker's thread.
class TAdHost {
public:
    virtual void SetGiftButtonVisible(bool Visible) = 0;
    virtual void ShowNextAdPicture() = 0;
    virtual bool Confirm(const QString &Text) = 0;
    // Ovix.ini [Browser] "Skin2", the skin loaded and the colours re-applied.
    virtual void ApplySkin(const QString &Name) = 0;
    // Closes the program (after a mandatory update was offered).
    virtual void CloseProgram() = 0;
    virtual bool ViewWindowExists() const = 0;
    // The view window's text line refilled from AdStatusList.
    virtual void RefreshStatusLine() = 0;
    // OvixMan with an argument list; the silent update with its login.
    virtual bool StartMan(const QStringList &Arguments) = 0;
    virtual bool StartSilent(const QString &Version, const QString &User, const QString &Password) = 0;
    // The update found: its version is remembered.
    virtual void UpdateFound(const QString &Version) = 0;

protected:
    ~TAdHost() = default;
};

class TThrAdBrowser {
public:
    TThrAdBrowser(const TAdWorkerSetup &Setup, TAdHost &Host);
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
    // The frame's own: its configuration was read (main thread).
    std::function<void(const TAdFrameSettings &Settings)> OnConfigLoaded;
    TAdHost &Host() const { return FHost; }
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
    TAdHost &FHost;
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

#pragma once
// Services the start-up and the main window call in parts of the program that are not
// here yet. Each table holds the calls one serving part will provide, with the smallest
// honest behaviour meanwhile (nothing happens, or "not available"). The serving part
// replaces the entries at start-up; tests replace them to observe the calls.
#include <QString>
#include <functional>

class QWidget;

// The shared dialogs library (OvixLib) through its wrappers.
struct TOvixLibCalls {
    // Message box with a do-not-ask-again answer kept under PromptId; 1 for OK/Yes,
    // 2 when the library is unavailable.
    std::function<int(const QString &Caption, const QString &Text, int PromptId, int Kind)> DllShowPrompt =
        [](const QString &, const QString &, int, int) { return 2; };
    // About box; nothing when the library is unavailable.
    std::function<void(int Value, const QString &TitleSuffix, const QString &Version)> DllShowAbout =
        [](int, const QString &, const QString &) {};
    // True while a library dialog is up (single-instance requests are refused then).
    std::function<bool()> DllLoaded = [] { return false; };
    std::function<void()> FreeDllModule = [] {};
};
extern TOvixLibCalls OvixLibCalls;

// The online services: news frame, portal workers, album service, message service.
struct TOnlineCalls {
    // Creates the news frame in PanelAd (docked right, hidden).
    std::function<void(QWidget *PanelAd)> CreateAdFrame = [](QWidget *) {};
    std::function<void()> LoadAdSection = [] {};
    std::function<void()> StartPortalWorkers = [] {};
    std::function<void()> StopPortalWorkers = [] {};
    std::function<bool()> UploadQueueExists = [] { return false; };
    std::function<bool()> UploadQueueHasCommands = [] { return false; };
    // Releases once each portal queue that holds commands (timer 21).
    std::function<void()> NudgePortalQueues = [] {};
    // Base address of the album service (the maker's information page may replace it).
    std::function<QString()> AlbumServiceAddress = [] { return QString(); };
    std::function<void(const QString &Address)> SetAlbumServiceAddress = [](const QString &) {};
    // Address of the maker's information page (its first line names the album service).
    std::function<QString()> SoftInfoAddress = [] { return QString(); };
    // The HTTP helper's text request: the trimmed reply, empty on any failure.
    std::function<QString(const QString &Url, int TimeoutMs)> GetText = [](const QString &, int) {
        return QString();
    };
    // Base address of the message service (usage report); empty: none configured.
    std::function<QString()> MessageServiceAddress = [] { return QString(); };
    // Logs in; the user id, 0 when the login failed or the service is not available.
    std::function<int(const QString &User, const QString &Password, bool Remember)> WebLogin =
        [](const QString &, const QString &, bool) { return 0; };
    std::function<void(int UserId)> SetLoginState = [](int) {};
    // Clears the web-album and search state flags.
    std::function<void()> ClearWebStateFlags = [] {};
    std::function<void()> FreeWebAlbumLists = [] {};
    std::function<void()> FreeSearchEngines = [] {};
    // Online-page actions of the timer pool (11 search plug-ins, 12/13 downloads,
    // 16 result page, 31 album selection).
    std::function<void(int Ident)> OnlineTimer = [](int) {};
};
extern TOnlineCalls OnlineCalls;

// The view window.
struct TViewWindowCalls {
    std::function<bool()> Visible = [] { return false; };
    std::function<bool()> HasUndoSteps = [] { return false; };
    // Opens the view window at a list position or on a file; false when it cannot.
    std::function<bool(int Index, const QString &FileName)> ShowViewWindow = [](int, const QString &) {
        return false;
    };
    // Hands a file to the view window with a caller code; false when it cannot.
    std::function<bool(const QString &FileName, int Caller)> OpenFile = [](const QString &, int) { return false; };
    // The view window's mode (2: Internet-cache mode).
    std::function<int()> ViewMode = [] { return 0; };
    // Builds the Photoshop-filter menu (start-up thread).
    std::function<void()> BuildFilterMenu = [] {};
    std::function<void()> Free = [] {};
};
extern TViewWindowCalls ViewWindowCalls;
// 1: the user asked to quit the program (owned by the view window).
extern int ExitMode;

// File associations and the options dialog.
struct TAssociationCalls {
    // Runs one of the file-association commands 1, 2, 3, 4 or 6.
    std::function<void(int Command)> RunCommand = [](int) {};
    std::function<void()> CheckPictureAssociation = [] {};
    std::function<void()> RemoveOvpetAssociation = [] {};
    // Opens the options dialog at a page (modal).
    std::function<void(int Page)> ShowSetupDialog = [](int) {};
};
extern TAssociationCalls AssociationCalls;

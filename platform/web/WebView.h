#pragma once
// The embedded web page view: loads pages, reports title, status text and
// address, hands every navigation to its host first (so "ovixact:" links
// become program commands and never load), opens pages that ask for a new
// window where the host says, and calls page scripts with a bounded wait.
//
// Script calls are asynchronous in the engine: the waiting calls below run a
// local event loop for at most their time-out. Main thread only.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>
#include <functional>

class TWebView;

class TWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TWebPage(TWebView *View);

protected:
    bool acceptNavigationRequest(const QUrl &Url, NavigationType Type, bool IsMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType Type) override;

private:
    TWebView *FView;
};

class TWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebView(QWidget *Parent = nullptr);

    // Address: a web address, or an absolute path of a local page.
    void Navigate(const QString &Address);
    QString Address() const;
    // Loading in progress.
    bool Busy() const { return FBusy; }

    // Before every navigation: the address and whether it loads in the top
    // frame. True cancels it.
    std::function<bool(const QString &Address, bool TopFrame)> OnBeforeNavigate;
    std::function<void(const QString &Title)> OnTitleChange;
    // The text of the link under the pointer (empty when it leaves).
    std::function<void(const QString &Text)> OnStatusTextChange;
    // The top frame's address changed.
    std::function<void()> OnNavigateComplete;
    // A page opens a new window: the view to show it in (null refuses it).
    std::function<TWebView *()> OnNewWindow;
    // The page asked to close its window.
    std::function<void()> OnWindowClosing;

    // How long a script call waits by default: 3 s, or OVIX_WEB_SCRIPT_WAIT_MS
    // (tests on a loaded machine wait longer).
    static int ScriptWaitMs();
    // Evaluates Script in the page; false when it gave no answer in time
    // (a negative TimeoutMs waits ScriptWaitMs()).
    bool RunScript(const QString &Script, QVariant &Result, int TimeoutMs = -1);
    // Calls the page's global function with one text argument; false when
    // there is no such function or no answer in time. Result: its answer as text.
    bool CallScript(const QString &Function, const QString &Argument, QString &Result, int TimeoutMs = -1);
    // Calls the page's global function with one text argument without
    // waiting: Done gets (true, its answer as text) once the engine has it, or
    // (false, "") when there is no such function or no answer within the time.
    // Done runs once, on this thread, and never after this view is gone.
    void CallScriptLater(const QString &Function, const QString &Argument,
                         std::function<void(bool Ok, const QString &Result)> Done, int TimeoutMs = -1);
    // The elements of the form named FormName as "name=value" lines (names
    // in lower case); false when there is no such form.
    bool ReadForm(const QString &FormName, QStringList &Lines, int TimeoutMs = -1);
    // Waits until the current load has finished; false on time-out or failure.
    bool WaitLoaded(int TimeoutMs);
    // The whole document drawn into one picture, tile by tile as the page
    // scrolls; false (and a null picture) when nothing could be drawn.
    bool CapturePage(QImage &Picture, int TimeoutMs = 5000);

private:
    friend class TWebPage;
    bool FBusy = false;
    bool FLastLoadOk = false;
};

// Registers the "ovixact" link scheme with the engine; must run before any
// page exists (programs call it early in main, the view's constructor too).
void InitWebEngine();

// Lets the engine start for root, whose sandbox it refuses (called by InitWebEngine).
void PrepareWebEngineEnvironment();

// Scheme, host and port agree (an empty host never agrees).
bool SameOrigin(const QUrl &A, const QUrl &B);

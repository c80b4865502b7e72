#pragma once
// The embedded web page view: loads pages, reports title, status text and
// address, hands every navigation to its host first (so "ovixact:" links
// become program commands and never load), opens pages that ask for a new
// window where the host says, and calls page scripts with a bounded wait.
//
// The engine itself lives in the module dll/OvixWeb.so of the program folder
// (OVIX_WEB_MODULE names another file), loaded when the first view is made:
// a program that shows no page never loads it. Without the module the view
// says so in its place and every call does nothing.
//
// Script calls are asynchronous in the engine: the waiting calls below run a
// local event loop for at most their time-out. Main thread only.
#include "platform/web/WebEngineApi.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;

class TWebView : public QWidget, private TWebEngineHost {
    Q_OBJECT
public:
    explicit TWebView(QWidget *Parent = nullptr);
    ~TWebView() override;

    // Address: a web address, or an absolute path of a local page.
    void Navigate(const QString &Address);
    QString Address() const;
    // Loading in progress.
    bool Busy() const { return FBusy; }
    // The engine is there (the module loaded).
    bool HasEngine() const { return FEngine != nullptr; }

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

    // A page of its own text.
    void setHtml(const QString &Html);
    QString title() const;
    void back();
    void forward();
    void stop();
    void reload();
    // The page alone (HtmlOnly), or with the files it shows.
    void SavePage(const QString &File, bool HtmlOnly);
    // Prints the page; printFinished follows.
    void print(QPrinter *Printer);
    // The page laid out as a PDF (empty on failure).
    void PrintToPdf(std::function<void(const QByteArray &Pdf)> Done, const QPageLayout &Layout);
    // The pages of such a PDF, ready to paint (null: no engine, or unreadable).
    std::unique_ptr<TWebPdfPages> ReadPdf(const QByteArray &Pdf) const;
    // Finds and selects Text; Done gets the number of matches.
    void FindText(const QString &Text, std::function<void(int Matches)> Done);
    bool ActionEnabled(TWebAction Action) const;
    void TriggerAction(TWebAction Action);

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

signals:
    void loadFinished(bool Ok);
    void printFinished(bool Ok);

private:
    bool EngineBeforeNavigate(const QString &Address, bool TopFrame) override;
    void EngineTitleChanged(const QString &Title) override;
    void EngineLinkHovered(const QString &Url) override;
    void EngineUrlChanged() override;
    void EngineCloseRequested() override;
    void EngineLoadStarted() override;
    void EngineLoadFinished(bool Ok) override;
    void EnginePrintFinished(bool Ok) override;
    TWebEngineView *EngineNewWindow() override;
    // Until the page has drawn what it shows and the view has painted a frame
    // since FramesBefore (both bounded); false when the page drew nothing.
    bool WaitPageDrawn(quint64 FramesBefore, int TimeoutMs);

    TWebEngineView *FEngine = nullptr;
    QLabel *FMissing = nullptr;
    bool FBusy = false;
    bool FLastLoadOk = false;
};

// The engine module's file: OVIX_WEB_MODULE, or dll/OvixWeb.so beside the program.
QString WebEngineModuleFile();
// The module loaded (at most once a run); false and Error when it cannot be.
bool LoadWebEngineModule(QString *Error = nullptr);
// The module is loaded in this process.
bool WebEngineModuleLoaded();

// Lets the engine start for root, whose sandbox it refuses (done before the module loads).
void PrepareWebEngineEnvironment();

// Scheme, host and port agree (an empty host never agrees).
bool SameOrigin(const QUrl &A, const QUrl &B);

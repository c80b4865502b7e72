#pragma once
// The news frame: an embedded page docked along an edge of its parent and
// filled with a page of the message service. Its worker reads the frame's
// size, page and pace; the main window's frame also does the server checks.
#include "online/uNewsWorker.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QTimer;
class TWebView;

class TFrameAd : public QWidget {
public:
    // Position: 0 left, 1 top, 2 right, 3 bottom, other values fill Parent.
    TFrameAd(QWidget *Parent, int Position, const TAdWorkerSetup &Setup, TAdHost &Host);
    ~TFrameAd() override;

    void LoadSection(const QString &Section, bool ServerWork, bool ControlParent);
    // The worker's settings arrive (main thread).
    void ConfigLoaded(const TAdFrameSettings &Settings);
    void Timer1Timer();
    void AdBrowserDownloadComplete();
    // True cancels the navigation.
    bool AdBrowserBeforeNavigate2(const QString &Address);

    TWebView *AdBrowser = nullptr;
    TWebView *WebNew = nullptr;
    QTimer *Timer1 = nullptr;
    QString SectionName, PageUrl;
    bool Vertical = false, ShowFrame = true, ServerWork = false, PageLoaded = false, ControlParent = false;
    int Position = 2;
    int FrameWidth = 0, FrameHeight = 0, Align = 0;
    // Address fragments that stay inside the page.
    QStringList Domains;
    // Opens an address in the user's browser.
    std::function<void(const QString &Url)> OpenInBrowser;
    // The holding window's resize handler: the frame was sized or shown.
    std::function<void()> OnResize;
    TThrAdBrowser *Worker() const { return FWorker.get(); }

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void Dock(int Code);
    void CreateBrowsers();
    std::unique_ptr<TThrAdBrowser> FWorker;
};

// The frame made hidden in Parent, docked by Position.
TFrameAd *CreateAdFrame(QWidget *Parent, int Position, const TAdWorkerSetup &Setup, TAdHost &Host);
// The running program's installation and services as the worker needs them
// (program and cache folders, "Ovix.ini" [WebAlbum] addresses, version,
// "OvixSetup.ini" [Common] Type and ID, the screen, the update settings).
TAdWorkerSetup ProgramAdWorkerSetup();

#pragma once
// Between the page view (platform/web/WebView.h) and the web engine module
// (dll/OvixWeb.so) that the view loads when the first page view is made: the
// programs themselves never link the engine. Both sides are built together,
// with the same compiler and Qt; the module's one C entry makes an engine view.
#include <QByteArray>
#include <QPageLayout>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// The page's own edit commands.
enum class TWebAction { None, Cut, Copy, Paste, SelectAll };

class TWebEngineView;

// A PDF the engine made, read once; painted onto a printer whenever asked.
class TWebPdfPages {
public:
    virtual ~TWebPdfPages() = default;
    virtual int PageCount() const = 0;
    // Each page on a sheet of its own, filling it as it was laid out.
    virtual void Paint(QPrinter &Target) = 0;
};

// What the engine tells its host view (main thread).
class TWebEngineHost {
public:
    // True cancels the navigation (Address: a command link as the page wrote it).
    virtual bool EngineBeforeNavigate(const QString &Address, bool TopFrame) = 0;
    virtual void EngineTitleChanged(const QString &Title) = 0;
    virtual void EngineLinkHovered(const QString &Url) = 0;
    virtual void EngineUrlChanged() = 0;
    virtual void EngineCloseRequested() = 0;
    virtual void EngineLoadStarted() = 0;
    virtual void EngineLoadFinished(bool Ok) = 0;
    virtual void EnginePrintFinished(bool Ok) = 0;
    // The engine view a page's new window goes to (null refuses it).
    virtual TWebEngineView *EngineNewWindow() = 0;

protected:
    ~TWebEngineHost() = default;
};

// One engine view: a widget the host lays over itself and owns as a child.
class TWebEngineView {
public:
    virtual ~TWebEngineView() = default;
    virtual QWidget *Widget() = 0;
    // No more calls to the host (it is going).
    virtual void DetachHost() = 0;
    virtual void Load(const QUrl &Url) = 0;
    virtual void SetHtml(const QString &Html) = 0;
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    virtual void RunJavaScript(const QString &Script, std::function<void(const QVariant &)> Answer) = 0;
    virtual QPointF ScrollPosition() const = 0;
    // How many times the view has painted a frame the engine drew.
    virtual quint64 FramesShown() const = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Stop() = 0;
    virtual void Reload() = 0;
    // The page alone, or with the files it shows.
    virtual void SavePage(const QString &File, bool HtmlOnly) = 0;
    // Ends with the host's EnginePrintFinished.
    virtual void Print(QPrinter *Printer) = 0;
    virtual void PrintToPdf(std::function<void(const QByteArray &)> Done, const QPageLayout &Layout) = 0;
    // The pages of a PDF PrintToPdf made; null when it cannot be read.
    virtual std::unique_ptr<TWebPdfPages> ReadPdf(const QByteArray &Pdf) = 0;
    virtual void FindText(const QString &Text, std::function<void(int Matches)> Done) = 0;
    virtual bool ActionEnabled(TWebAction Action) = 0;
    virtual void TriggerAction(TWebAction Action) = 0;
};

// The module's entry (C linkage): an engine view over Parent reporting to
// Host, or null when ApiVersion is not the module's.
constexpr int WebEngineApiVersion = 3;
using TMakeWebEngineView = TWebEngineView *(*)(int ApiVersion, QWidget *Parent, TWebEngineHost *Host);
#define OVIX_WEB_MAKE_VIEW "OvixWebMakeView"

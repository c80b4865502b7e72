// The web engine module: engine views for the page view (platform/web/WebView.h).
#include "platform/web/WebEngineApi.h"

#include <QBuffer>
#include <QChildEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>

namespace {

// The document reads its pages from the buffer as it needs them.
class TPdfPages final : public TWebPdfPages {
public:
    explicit TPdfPages(const QByteArray &Pdf)
    {
        FBuffer.setData(Pdf);
        FBuffer.open(QIODevice::ReadOnly);
        // A buffer in memory is read at once: Ready or Error on return.
        FDocument.load(&FBuffer);
    }
    bool Read() const { return FDocument.status() == QPdfDocument::Status::Ready; }
    int PageCount() const override { return Read() ? FDocument.pageCount() : 0; }
    void Paint(QPrinter &Target) override
    {
        QPainter Painter;
        if (!Read() || !Painter.begin(&Target))
            return;
        const QRect Paper = Target.paperRect(QPrinter::DevicePixel).toRect();
        const QRect Page = Target.pageRect(QPrinter::DevicePixel).toRect();
        // The painter starts at the printable area; the pages include the margins.
        const QRect Sheet = Paper.translated(-Page.topLeft());
        // Enough detail for print without a picture of the printer's full resolution.
        const double Dpi = std::min(Target.resolution(), 300);
        for (int I = 0; I < FDocument.pageCount(); ++I) {
            if (I > 0 && !Target.newPage())
                break;
            const QSizeF Points = FDocument.pagePointSize(I);
            const QSize Pixels = (Points * Dpi / 72.0).toSize();
            if (Pixels.isEmpty())
                continue;
            const QImage Rendered = FDocument.render(I, Pixels);
            const QSize Fit = Pixels.scaled(Sheet.size(), Qt::KeepAspectRatio);
            Painter.drawImage(QRect(Sheet.topLeft(), Fit), Rendered);
        }
        Painter.end();
    }

private:
    QBuffer FBuffer;
    QPdfDocument FDocument;
};

// Command links never load: the host has seen them before this.
class TActSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *Job) override { Job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Once, before the engine's first object: the command-link scheme, and the
// GL renderer the engine's views draw with.
void StartEngine()
{
    static const bool Done = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QWebEngineUrlScheme Scheme("ovixact");
        Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        Scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(Scheme);
        auto *Handler = new TActSchemeHandler(QCoreApplication::instance());
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("ovixact", Handler);
        return true;
    }();
    (void)Done;
}

QWebEnginePage::WebAction PageAction(TWebAction Action)
{
    switch (Action) {
    case TWebAction::Cut: return QWebEnginePage::Cut;
    case TWebAction::Copy: return QWebEnginePage::Copy;
    case TWebAction::Paste: return QWebEnginePage::Paste;
    case TWebAction::SelectAll: return QWebEnginePage::SelectAll;
    default: return QWebEnginePage::NoWebAction;
    }
}

class TEngineView;

class TEnginePage : public QWebEnginePage {
public:
    TEnginePage(TEngineView *View);

protected:
    bool acceptNavigationRequest(const QUrl &Url, NavigationType Type, bool IsMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType Type) override;

private:
    TEngineView *FView;
};

class TEngineView : public QWebEngineView, public TWebEngineView {
public:
    TEngineView(QWidget *Parent, TWebEngineHost *Host) : QWebEngineView(Parent), FHost(Host)
    {
        setPage(new TEnginePage(this));
        connect(page(), &QWebEnginePage::titleChanged, this, [this](const QString &Title) {
            if (FHost)
                FHost->EngineTitleChanged(Title);
        });
        connect(page(), &QWebEnginePage::linkHovered, this, [this](const QString &Url) {
            if (FHost)
                FHost->EngineLinkHovered(Url);
        });
        connect(page(), &QWebEnginePage::urlChanged, this, [this](const QUrl &) {
            if (FHost)
                FHost->EngineUrlChanged();
        });
        connect(page(), &QWebEnginePage::windowCloseRequested, this, [this] {
            if (FHost)
                FHost->EngineCloseRequested();
        });
        connect(page(), &QWebEnginePage::loadStarted, this, [this] {
            if (FHost)
                FHost->EngineLoadStarted();
        });
        connect(page(), &QWebEnginePage::loadFinished, this, [this](bool Ok) {
            if (FHost)
                FHost->EngineLoadFinished(Ok);
        });
        connect(this, &QWebEngineView::printFinished, this, [this](bool Ok) {
            if (FHost)
                FHost->EnginePrintFinished(Ok);
        });
    }

    TWebEngineHost *Host() const { return FHost; }

    QWidget *Widget() override { return this; }
    void DetachHost() override { FHost = nullptr; }
    void Load(const QUrl &Url) override { load(Url); }
    void SetHtml(const QString &Html) override { setHtml(Html); }
    QUrl Url() const override { return page()->url(); }
    QString Title() const override { return title(); }
    void RunJavaScript(const QString &Script, std::function<void(const QVariant &)> Answer) override
    {
        page()->runJavaScript(Script, std::move(Answer));
    }
    QPointF ScrollPosition() const override { return page()->scrollPosition(); }
    quint64 FramesShown() const override { return FFramesShown; }
    void Back() override { back(); }
    void Forward() override { forward(); }
    void Stop() override { stop(); }
    void Reload() override { reload(); }
    void SavePage(const QString &File, bool HtmlOnly) override
    {
        page()->save(File, HtmlOnly ? QWebEngineDownloadRequest::SingleHtmlSaveFormat
                                    : QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
    }
    void Print(QPrinter *Printer) override { print(Printer); }
    void PrintToPdf(std::function<void(const QByteArray &)> Done, const QPageLayout &Layout) override
    {
        page()->printToPdf(std::move(Done), Layout);
    }
    std::unique_ptr<TWebPdfPages> ReadPdf(const QByteArray &Pdf) override
    {
        auto Pages = std::make_unique<TPdfPages>(Pdf);
        if (Pages->PageCount() == 0)
            return nullptr;
        return Pages;
    }
    void FindText(const QString &Text, std::function<void(int)> Done) override
    {
        page()->findText(Text, {}, [Done = std::move(Done)](const QWebEngineFindTextResult &Result) {
            Done(Result.numberOfMatches());
        });
    }
    bool ActionEnabled(TWebAction Action) override
    {
        const QWebEnginePage::WebAction A = PageAction(Action);
        return A != QWebEnginePage::NoWebAction && pageAction(A)->isEnabled();
    }
    void TriggerAction(TWebAction Action) override
    {
        const QWebEnginePage::WebAction A = PageAction(Action);
        if (A != QWebEnginePage::NoWebAction)
            triggerPageAction(A);
    }

protected:
    // The engine draws into a child widget of the view, made with the first page.
    void childEvent(QChildEvent *Event) override
    {
        if (Event->added() && Event->child()->isWidgetType())
            Event->child()->installEventFilter(this);
        QWebEngineView::childEvent(Event);
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint && Watched != this)
            ++FFramesShown;
        return QWebEngineView::eventFilter(Watched, Event);
    }

private:
    TWebEngineHost *FHost;
    quint64 FFramesShown = 0;
};

TEnginePage::TEnginePage(TEngineView *View) : QWebEnginePage(View), FView(View) {}

bool TEnginePage::acceptNavigationRequest(const QUrl &Url, NavigationType, bool IsMainFrame)
{
    // Command links reach the host as the page wrote them.
    const QString Address =
        Url.scheme() == QLatin1String("ovixact") ? QUrl::fromPercentEncoding(Url.toEncoded()) : Url.toString();
    TWebEngineHost *Host = FView->Host();
    return !(Host && Host->EngineBeforeNavigate(Address, IsMainFrame));
}

QWebEnginePage *TEnginePage::createWindow(WebWindowType)
{
    TWebEngineHost *Host = FView->Host();
    auto *Target = dynamic_cast<TEngineView *>(Host ? Host->EngineNewWindow() : nullptr);
    return Target ? Target->page() : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) TWebEngineView *OvixWebMakeView(int ApiVersion, QWidget *Parent,
                                                                                  TWebEngineHost *Host)
{
    if (ApiVersion != WebEngineApiVersion || !Host)
        return nullptr;
    StartEngine();
    return new TEngineView(Parent, Host);
}

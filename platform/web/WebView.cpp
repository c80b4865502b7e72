#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// Runs a local loop until Done() or the time-out; true when Done().
bool WaitFor(const std::function<bool()> &Done, int TimeoutMs)
{
    if (Done())
        return true;
    QEventLoop Loop;
    QTimer Poll, Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    Poll.start(5);
    Limit.start(TimeoutMs);
    Loop.exec();
    return Done();
}

QString JsText(const QString &Text)
{
    // A JSON string is a valid script string literal.
    const QByteArray Json = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(Json.mid(1, Json.size() - 2));
}

// Command links never load: the host has seen them before this.
class TActSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *Job) override { Job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

} // namespace

void PrepareWebEngineEnvironment()
{
    // The engine's sandbox cannot run for root, and without this the engine ends
    // the whole program when the first page is made. A value the user set stays.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void InitWebEngine()
{
    PrepareWebEngineEnvironment();
    static const bool Done = [] {
        QWebEngineUrlScheme Scheme("ovixact");
        Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        Scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(Scheme);
        return true;
    }();
    (void)Done;
}

TWebPage::TWebPage(TWebView *View) : QWebEnginePage(View), FView(View) {}

bool TWebPage::acceptNavigationRequest(const QUrl &Url, NavigationType, bool IsMainFrame)
{
    // Command links reach the host as the page wrote them.
    const QString Address =
        Url.scheme() == QLatin1String("ovixact") ? QUrl::fromPercentEncoding(Url.toEncoded()) : Url.toString();
    if (FView->OnBeforeNavigate && FView->OnBeforeNavigate(Address, IsMainFrame))
        return false;
    return true;
}

QWebEnginePage *TWebPage::createWindow(WebWindowType)
{
    TWebView *Target = FView->OnNewWindow ? FView->OnNewWindow() : nullptr;
    return Target ? Target->page() : nullptr;
}

TWebView::TWebView(QWidget *Parent) : QWebEngineView((InitWebEngine(), Parent))
{
    static TActSchemeHandler *Handler = [] {
        auto *H = new TActSchemeHandler(QCoreApplication::instance());
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("ovixact", H);
        return H;
    }();
    (void)Handler;
    setPage(new TWebPage(this));
    connect(page(), &QWebEnginePage::titleChanged, this, [this](const QString &Title) {
        if (OnTitleChange)
            OnTitleChange(Title);
    });
    connect(page(), &QWebEnginePage::linkHovered, this, [this](const QString &Url) {
        if (OnStatusTextChange)
            OnStatusTextChange(Url);
    });
    connect(page(), &QWebEnginePage::urlChanged, this, [this](const QUrl &) {
        if (OnNavigateComplete)
            OnNavigateComplete();
    });
    connect(page(), &QWebEnginePage::windowCloseRequested, this, [this] {
        if (OnWindowClosing)
            OnWindowClosing();
    });
    connect(page(), &QWebEnginePage::loadStarted, this, [this] { FBusy = true; });
    connect(page(), &QWebEnginePage::loadFinished, this, [this](bool Ok) {
        FBusy = false;
        FLastLoadOk = Ok;
    });
}

void TWebView::Navigate(const QString &Address)
{
    FBusy = true;
    FLastLoadOk = false;
    // A page of the program folder comes as a plain path.
    const QUrl Url(Address);
    load(Url.scheme().isEmpty() && QDir::isAbsolutePath(Address) ? QUrl::fromLocalFile(Address) : Url);
}

QString TWebView::Address() const
{
    return page()->url().toString();
}

int TWebView::ScriptWaitMs()
{
    static const int Wait = [] {
        bool Ok = false;
        const int Ms = qEnvironmentVariableIntValue("OVIX_WEB_SCRIPT_WAIT_MS", &Ok);
        return Ok && Ms > 0 ? Ms : 3000;
    }();
    return Wait;
}

bool TWebView::RunScript(const QString &Script, QVariant &Result, int TimeoutMs)
{
    if (TimeoutMs < 0)
        TimeoutMs = ScriptWaitMs();
    // The answer may arrive after the wait gave up (or after this view is
    // gone): it lands in shared state, not on this stack.
    struct TAnswer {
        bool Done = false;
        QVariant Value;
    };
    auto Answer = std::make_shared<TAnswer>();
    page()->runJavaScript(Script, [Answer](const QVariant &Value) {
        Answer->Value = Value;
        Answer->Done = true;
    });
    if (!WaitFor([&] { return Answer->Done; }, TimeoutMs))
        return false;
    Result = Answer->Value;
    return true;
}

namespace {

QString CallScriptText(const QString &Function, const QString &Argument)
{
    return QStringLiteral("(function(){var f=window[%1];if(typeof f!=='function')return null;"
                          "var r=f(%2);return r===undefined||r===null?'':String(r);})()")
        .arg(JsText(Function), JsText(Argument));
}

} // namespace

void TWebView::CallScriptLater(const QString &Function, const QString &Argument,
                               std::function<void(bool Ok, const QString &Result)> Done, int TimeoutMs)
{
    if (TimeoutMs < 0)
        TimeoutMs = ScriptWaitMs();
    // Whichever comes first, the answer or the time-out, answers; the other is dropped.
    struct TCall {
        std::function<void(bool, const QString &)> Done;
        bool Answered = false;
    };
    auto Call = std::make_shared<TCall>();
    Call->Done = std::move(Done);
    QPointer<TWebView> Self(this);
    auto Answer = [Call, Self](bool Ok, const QString &Result) {
        if (Call->Answered || !Self)
            return;
        Call->Answered = true;
        Call->Done(Ok, Result);
    };
    page()->runJavaScript(CallScriptText(Function, Argument), [Answer](const QVariant &Value) {
        const bool Ok = Value.isValid() && !Value.isNull();
        Answer(Ok, Ok ? Value.toString() : QString());
    });
    QTimer::singleShot(TimeoutMs, this, [Answer] { Answer(false, QString()); });
}

bool TWebView::CallScript(const QString &Function, const QString &Argument, QString &Result, int TimeoutMs)
{
    const QString Script = CallScriptText(Function, Argument);
    QVariant Value;
    if (!RunScript(Script, Value, TimeoutMs) || !Value.isValid() || Value.isNull())
        return false;
    Result = Value.toString();
    return true;
}

bool TWebView::ReadForm(const QString &FormName, QStringList &Lines, int TimeoutMs)
{
    const QString Script =
        QStringLiteral("(function(){var f=document.forms[%1];if(!f)return null;var a=[];"
                       "for(var i=0;i<f.elements.length;i++){var e=f.elements[i];if(!e.name)continue;"
                       "a.push(e.name.toLowerCase()+'='+(e.value===undefined?'':e.value));}return a;})()")
            .arg(JsText(FormName));
    QVariant Value;
    if (!RunScript(Script, Value, TimeoutMs) || Value.typeId() != QMetaType::QVariantList)
        return false;
    Lines.clear();
    for (const QVariant &Item : Value.toList())
        Lines << Item.toString();
    return true;
}

bool TWebView::WaitLoaded(int TimeoutMs)
{
    return WaitFor([this] { return !FBusy; }, TimeoutMs) && FLastLoadOk;
}

bool TWebView::CapturePage(QImage &Picture, int TimeoutMs)
{
    Picture = QImage();
    QVariant Sizes;
    if (!RunScript(QStringLiteral("(function(){var b=document.body||document.documentElement;if(!b)return null;"
                                  "var d=document.documentElement;"
                                  "return [Math.max(b.scrollWidth,d.scrollWidth),Math.max(b.scrollHeight,d.scrollHeight),"
                                  "window.innerWidth,window.innerHeight];})()"),
                   Sizes, TimeoutMs) ||
        Sizes.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList S = Sizes.toList();
    if (S.size() != 4)
        return false;
    // The page's own sizes, bounded so that a hostile page cannot ask for a
    // picture of any size.
    constexpr int Limit = 16384;
    const int PageW = std::clamp(S[0].toInt(), 1, Limit), PageH = std::clamp(S[1].toInt(), 1, Limit);
    const int ViewW = std::max(1, std::min(S[2].toInt(), width())), ViewH = std::max(1, std::min(S[3].toInt(), height()));
    QImage Page(PageW, PageH, QImage::Format_RGB888);
    Page.fill(Qt::white);
    QPainter Painter(&Page);
    bool Drawn = false;
    QVariant Ignored;
    for (int X = 0; X < PageW; X += ViewW) {
        for (int Y = 0; Y < PageH; Y += ViewH) {
            RunScript(QStringLiteral("window.scrollTo(%1,%2);").arg(X).arg(Y), Ignored, TimeoutMs);
            // The tile goes where the page really scrolled to (the last ones stop short).
            QVariant Pos;
            if (!RunScript(QStringLiteral("[window.scrollX,window.scrollY]"), Pos, TimeoutMs))
                return false;
            const QVariantList P = Pos.toList();
            const QPoint At(P.value(0).toInt(), P.value(1).toInt());
            WaitFor([this, At] { return page()->scrollPosition().toPoint() == At; }, 500);
            const QPixmap Tile = grab(QRect(0, 0, ViewW, ViewH));
            if (Tile.isNull())
                continue;
            Painter.drawPixmap(At, Tile);
            Drawn = true;
        }
    }
    RunScript(QStringLiteral("window.scrollTo(0,0);"), Ignored, TimeoutMs);
    Painter.end();
    if (!Drawn)
        return false;
    Picture = Page;
    return true;
}

bool SameOrigin(const QUrl &A, const QUrl &B)
{
    return !A.host().isEmpty() && A.scheme().compare(B.scheme(), Qt::CaseInsensitive) == 0 &&
           A.host().compare(B.host(), Qt::CaseInsensitive) == 0 &&
           A.port(A.scheme() == QLatin1String("https") ? 443 : 80) ==
               B.port(B.scheme() == QLatin1String("https") ? 443 : 80);
}

#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <unistd.h>

// The GUI library's context that every GL context of the program shares with.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *Context);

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

// The engine draws its pages with GL contexts shared with the program's: the
// shared context and the sharing the engine expects are set up here, just
// before it loads, and not at the program's start (a program that shows no
// page never makes them). As the application would have made it: kept even
// when there is no GL (the engine then draws without it).
void PrepareSharedGlContext()
{
    if (!qt_gl_global_share_context()) {
        auto *Context = new QOpenGLContext(QCoreApplication::instance());
        Context->create();
        qt_gl_set_global_share_context(Context);
    }
    // Late on purpose: Qt's note that the attribute belongs before the
    // application is not shown to the user.
    const QtMessageHandler Previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(Previous);
}

struct TModule {
    bool Tried = false;
    TMakeWebEngineView Make = nullptr;
    QString Error;
};

TModule &Module()
{
    static TModule M;
    return M;
}

} // namespace

void PrepareWebEngineEnvironment()
{
    // The engine's sandbox cannot run for root, and without this the engine ends
    // the whole program when the first page is made. A value the user set stays.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString WebEngineModuleFile()
{
    const QString Named = qEnvironmentVariable("OVIX_WEB_MODULE");
    if (!Named.isEmpty())
        return Named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/dll/OvixWeb.so");
}

bool LoadWebEngineModule(QString *Error)
{
    TModule &M = Module();
    if (!M.Tried) {
        M.Tried = true;
        PrepareWebEngineEnvironment();
        PrepareSharedGlContext();
        // Never unloaded: the engine runs until the program ends.
        QLibrary Library(WebEngineModuleFile());
        if (!Library.load())
            M.Error = Library.errorString();
        else if (!(M.Make = reinterpret_cast<TMakeWebEngineView>(Library.resolve(OVIX_WEB_MAKE_VIEW))))
            M.Error = QStringLiteral("%1: no %2").arg(Library.fileName(), QStringLiteral(OVIX_WEB_MAKE_VIEW));
    }
    if (Error)
        *Error = M.Error;
    return M.Make != nullptr;
}

bool WebEngineModuleLoaded()
{
    return Module().Make != nullptr;
}

TWebView::TWebView(QWidget *Parent) : QWidget(Parent)
{
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    QString Error;
    if (LoadWebEngineModule(&Error))
        FEngine = Module().Make(WebEngineApiVersion, this, this);
    if (FEngine) {
        Layout->addWidget(FEngine->Widget());
        setFocusProxy(FEngine->Widget());
        return;
    }
    FMissing = new QLabel(QStringLiteral("网页组件无法载入。") +
                              (Error.isEmpty() ? QString() : QStringLiteral("\n") + Error),
                          this);
    FMissing->setAlignment(Qt::AlignCenter);
    FMissing->setWordWrap(true);
    Layout->addWidget(FMissing);
}

TWebView::~TWebView()
{
    // The engine view goes first, telling this view nothing more on its way.
    if (FEngine) {
        FEngine->DetachHost();
        delete FEngine->Widget();
        FEngine = nullptr;
    }
}

void TWebView::Navigate(const QString &Address)
{
    if (!FEngine)
        return;
    FBusy = true;
    FLastLoadOk = false;
    // A page of the program folder comes as a plain path.
    const QUrl Url(Address);
    FEngine->Load(Url.scheme().isEmpty() && QDir::isAbsolutePath(Address) ? QUrl::fromLocalFile(Address) : Url);
}

QString TWebView::Address() const
{
    return FEngine ? FEngine->Url().toString() : QString();
}

void TWebView::setHtml(const QString &Html)
{
    if (FEngine)
        FEngine->SetHtml(Html);
}

QString TWebView::title() const
{
    return FEngine ? FEngine->Title() : QString();
}

void TWebView::back()
{
    if (FEngine)
        FEngine->Back();
}

void TWebView::forward()
{
    if (FEngine)
        FEngine->Forward();
}

void TWebView::stop()
{
    if (FEngine)
        FEngine->Stop();
}

void TWebView::reload()
{
    if (FEngine)
        FEngine->Reload();
}

void TWebView::SavePage(const QString &File, bool HtmlOnly)
{
    if (FEngine)
        FEngine->SavePage(File, HtmlOnly);
}

void TWebView::print(QPrinter *Printer)
{
    if (FEngine)
        FEngine->Print(Printer);
    else
        QTimer::singleShot(0, this, [this] { emit printFinished(false); });
}

void TWebView::PrintToPdf(std::function<void(const QByteArray &)> Done, const QPageLayout &Layout)
{
    if (FEngine)
        FEngine->PrintToPdf(std::move(Done), Layout);
    else
        QTimer::singleShot(0, this, [Done = std::move(Done)] { Done(QByteArray()); });
}

std::unique_ptr<TWebPdfPages> TWebView::ReadPdf(const QByteArray &Pdf) const
{
    return FEngine && !Pdf.isEmpty() ? FEngine->ReadPdf(Pdf) : nullptr;
}

void TWebView::FindText(const QString &Text, std::function<void(int)> Done)
{
    if (FEngine)
        FEngine->FindText(Text, std::move(Done));
    else
        QTimer::singleShot(0, this, [Done = std::move(Done)] { Done(0); });
}

bool TWebView::ActionEnabled(TWebAction Action) const
{
    return FEngine && FEngine->ActionEnabled(Action);
}

void TWebView::TriggerAction(TWebAction Action)
{
    if (FEngine)
        FEngine->TriggerAction(Action);
}

bool TWebView::EngineBeforeNavigate(const QString &Address, bool TopFrame)
{
    return OnBeforeNavigate && OnBeforeNavigate(Address, TopFrame);
}

void TWebView::EngineTitleChanged(const QString &Title)
{
    if (OnTitleChange)
        OnTitleChange(Title);
}

void TWebView::EngineLinkHovered(const QString &Url)
{
    if (OnStatusTextChange)
        OnStatusTextChange(Url);
}

void TWebView::EngineUrlChanged()
{
    if (OnNavigateComplete)
        OnNavigateComplete();
}

void TWebView::EngineCloseRequested()
{
    if (OnWindowClosing)
        OnWindowClosing();
}

void TWebView::EngineLoadStarted()
{
    FBusy = true;
}

void TWebView::EngineLoadFinished(bool Ok)
{
    FBusy = false;
    FLastLoadOk = Ok;
    emit loadFinished(Ok);
}

void TWebView::EnginePrintFinished(bool Ok)
{
    emit printFinished(Ok);
}

TWebEngineView *TWebView::EngineNewWindow()
{
    TWebView *Target = OnNewWindow ? OnNewWindow() : nullptr;
    return Target ? Target->FEngine : nullptr;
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
    if (!FEngine)
        return false;
    auto Answer = std::make_shared<TAnswer>();
    FEngine->RunJavaScript(Script, [Answer](const QVariant &Value) {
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
    if (!FEngine) {
        QTimer::singleShot(0, this, [Answer] { Answer(false, QString()); });
        return;
    }
    FEngine->RunJavaScript(CallScriptText(Function, Argument), [Answer](const QVariant &Value) {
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

bool TWebView::WaitPageDrawn(quint64 FramesBefore, int TimeoutMs)
{
    // Three animation frames of the page: each begins after the one before was
    // committed, so the page has handed over a frame of what it shows now. A
    // page not on the screen draws no frames.
    if (!isVisible())
        return false;
    QVariant Ignored;
    if (!RunScript(QStringLiteral("window.__ovixDrawn=0;requestAnimationFrame(function(){requestAnimationFrame("
                                  "function(){requestAnimationFrame(function(){window.__ovixDrawn=1;});});});"),
                   Ignored, TimeoutMs))
        return false;
    // Asked until the last frame has run.
    const QDeadlineTimer Deadline(TimeoutMs);
    bool Drawn = false;
    QVariant Value;
    while (!Drawn && !Deadline.hasExpired() &&
           RunScript(QStringLiteral("window.__ovixDrawn===1"), Value, int(Deadline.remainingTime())))
        Drawn = Value.toBool();
    // Then the view paints it; a page that had already shown all it draws does
    // not paint again.
    WaitFor([this, FramesBefore] { return !FEngine || FEngine->FramesShown() > FramesBefore; }, 250);
    return Drawn;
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
    bool Drawn = false, Drawing = true;
    QVariant Ignored;
    for (int X = 0; X < PageW; X += ViewW) {
        for (int Y = 0; Y < PageH; Y += ViewH) {
            const quint64 Shown = FEngine->FramesShown();
            RunScript(QStringLiteral("window.scrollTo(%1,%2);").arg(X).arg(Y), Ignored, TimeoutMs);
            // The tile goes where the page really scrolled to (the last ones stop short).
            QVariant Pos;
            if (!RunScript(QStringLiteral("[window.scrollX,window.scrollY]"), Pos, TimeoutMs))
                return false;
            const QVariantList P = Pos.toList();
            const QPoint At(P.value(0).toInt(), P.value(1).toInt());
            WaitFor([this, At] { return FEngine->ScrollPosition().toPoint() == At; }, 500);
            // A page that drew nothing in time (its window minimised) is not
            // waited for again at each tile.
            if (Drawing)
                Drawing = WaitPageDrawn(Shown, std::min(TimeoutMs, 2000));
            if (!FEngine)
                return false;
            const QPixmap Tile = FEngine->Widget()->grab(QRect(0, 0, ViewW, ViewH));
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

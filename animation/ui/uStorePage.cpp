#include "animation/ui/uStorePage.h"

#include "core/uZyWideLib.h"
#include "decorate/uFrameCatalogue.h"
#include "online/uServiceConfig.h"
#include "platform/web/WebView.h"

#include <QMetaObject>
#include <QRegularExpression>

namespace {

bool IsNumber(const AnsiString &Text, int &Value)
{
    bool Ok = false;
    Value = AnsiToWide(Text).toInt(&Ok);
    return Ok && Value >= 0;
}

// A download's name parts come from the page: plain words only.
bool PlainWord(const AnsiString &Text)
{
    static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9_.:\\- ]*$"));
    const QString W = AnsiToWide(Text);
    return Plain.match(W).hasMatch() && !W.contains(QStringLiteral(".."));
}

} // namespace

QWidget *CreateStorePlace(QWidget *Parent)
{
    auto *Place = new TWebView(Parent);
    Place->setObjectName(QStringLiteral("Browser"));
    return Place;
}

void OpenStorePlace(QWidget *Place, const QString &Url,
                    std::function<bool(const QString &Page, const QString &Target)> BeforeNavigate)
{
    auto *Page = qobject_cast<TWebView *>(Place);
    if (!Page)
        return;
    // Without the store's address the place says what to configure.
    if (!OnlineServiceConfigured(TOnlineService::osStore)) {
        Page->OnBeforeNavigate = nullptr;
        Page->setHtml(ServiceNotConfiguredHtml(TOnlineService::osStore));
        return;
    }
    Page->OnBeforeNavigate = [Page, BeforeNavigate](const QString &Address, bool) {
        // Command links are acted on after the engine has its answer (they call scripts).
        if (Address.startsWith(QLatin1String("ovixact:"))) {
            const QString Shown = Page->Address();
            QMetaObject::invokeMethod(
                Page, [BeforeNavigate, Shown, Address] { BeforeNavigate(Shown, Address); }, Qt::QueuedConnection);
            return true;
        }
        return BeforeNavigate(Page->Address(), Address);
    };
    Page->Navigate(Url);
}

bool CallStorePageScript(QWidget *Place, const QString &Function, const QString &Argument, QString &Result)
{
    auto *Page = qobject_cast<TWebView *>(Place);
    return Page && Page->CallScript(Function, Argument, Result);
}

QString StoreListAddress(int Kind)
{
    return MaterialStoreHost() + QStringLiteral("/PluginOnline/SoftList.asp?t=%1&").arg(Kind) + MaterialStoreLoginQuery();
}

bool DownloadStoreMaterial(const TOvixURLCommand &Command, const QString &Kind, QString &File)
{
    const auto &P = Command.Params;
    int ClassID = 0, ItemID = 0;
    if (!IsNumber(P[0], ClassID) || !IsNumber(P[1], ItemID) || !PlainWord(P[2]) || !PlainWord(P[3]) ||
        !PlainWord(P[4]))
        return false;
    return DownloadStoreItem(ClassID, ItemID, P[2], P[3], P[4], Kind, File);
}

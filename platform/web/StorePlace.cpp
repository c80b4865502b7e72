#include "platform/web/StorePlace.h"

#include "platform/web/WebView.h"

#include <QMetaObject>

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

void ShowStorePlaceHtml(QWidget *Place, const QString &Html)
{
    if (auto *Page = qobject_cast<TWebView *>(Place)) {
        // The text itself loads; links lead nowhere.
        Page->OnBeforeNavigate = [](const QString &Address, bool) { return !Address.startsWith(QLatin1String("data:")); };
        Page->setHtml(Html);
    }
}

bool CallStorePageScript(QWidget *Place, const QString &Function, const QString &Argument, QString &Result)
{
    auto *Page = qobject_cast<TWebView *>(Place);
    return Page && Page->CallScript(Function, Argument, Result);
}

void CallStorePageScriptLater(QWidget *Place, const QString &Function, const QString &Argument,
                              std::function<void(bool Ok, const QString &Result)> Done)
{
    auto *Page = qobject_cast<TWebView *>(Place);
    if (!Page) {
        Done(false, QString());
        return;
    }
    Page->CallScriptLater(Function, Argument, std::move(Done));
}

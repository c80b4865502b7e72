#include "online/ui/uPageViewCalls.h"

#include "animation/ui/uAnimationSeams.h"
#include "platform/web/WebView.h"

void InstallPageViewCalls()
{
    AnimationOnlineCalls.CreatePageView = [](QWidget *Parent) -> QWidget * { return new TWebView(Parent); };
    AnimationOnlineCalls.OpenPage = [](QWidget *Target, const QString &Url,
                                       std::function<bool(const QString &, const QString &)> BeforeNavigate) {
        auto *Page = qobject_cast<TWebView *>(Target);
        if (!Page)
            return false;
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
        return true;
    };
    AnimationOnlineCalls.CallPageScript = [](QWidget *Target, const QString &Function, const QString &Argument,
                                             QString &Result) {
        auto *Page = qobject_cast<TWebView *>(Target);
        return Page && Page->CallScript(Function, Argument, Result);
    };
}

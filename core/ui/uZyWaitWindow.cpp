#include "core/ui/uZyWaitWindow.h"

#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "platform/graphics/Graphic.h"
#include "platform/ipc/LocalMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QWidget>

namespace {

const QString WaitPrefix = QStringLiteral("OvixP");
QString WaitClass;

// The window of this program that should have the focus back.
QWidget *ApplicationWindow()
{
    if (QWidget *Active = QApplication::activeWindow())
        return Active;
    for (QWidget *Widget : QApplication::topLevelWidgets())
        if (Widget->isVisible() && Widget->isWindow() && !(Widget->windowFlags() & Qt::Popup))
            return Widget;
    return nullptr;
}

// "OvixP" followed by a decimal number greater than 0.
bool IsWaitWindowClass(const QString &ClassName)
{
    if (!ClassName.startsWith(WaitPrefix) || ClassName.size() == WaitPrefix.size())
        return false;
    bool IsNumber = false;
    const QStringView Digits = QStringView(ClassName).mid(WaitPrefix.size());
    for (const QChar C : Digits)
        if (C < u'0' || C > u'9')
            return false;
    return Digits.toInt(&IsNumber) > 0 && IsNumber;
}

} // namespace

void ForceForegroundWindow(QWidget *Window)
{
    if (!Window)
        return;
    if (Window->isMinimized())
        Window->showNormal();
    Window->raise();
    Window->activateWindow();
}

QString WaitWindowClassName()
{
    return WaitClass;
}

void ShowWaitMessage(const AnsiString &Text)
{
    if (WaitClass.isEmpty())
        WaitClass = WaitPrefix + QString::number(QCoreApplication::applicationPid());
    if (SendCopyDataString(FindWindowByClass(WaitClass), Text))
        return;
    // The manager shows the text from its command line; it is not sent again.
    const QString Manager = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixMan");
    if (!QProcess::startDetached(Manager, {WaitClass, AnsiToWide(Text)}))
        return;
    for (int Pass = 0; Pass < 201; ++Pass) {
        if (LocalWindowExists(WaitClass))
            return;
        QThread::msleep(10);
    }
}

void ShowWaitMessageIfLarge(const TGraphic &Graphic, const AnsiString &Text, int Threshold)
{
    if (qint64(Graphic.Width()) * Graphic.Height() >= Threshold)
        ShowWaitMessage(Text);
}

void HideWaitMessage()
{
    bool Seen = false;
    for (int Pass = 0; Pass < 5; ++Pass) {
        if (LocalWindowExists(WaitClass)) {
            SendCopyDataString(WaitClass, "#");
            Seen = true;
            QThread::msleep(10);
        } else if (Seen) {
            break;
        } else {
            QThread::msleep(1);
        }
    }
    if (Seen)
        ForceForegroundWindow(ApplicationWindow());
}

void CloseWaitWindows()
{
    if (!WaitClass.isEmpty())
        SendCopyDataString(FindWindowByClass(WaitClass), "$");
    for (const QString &ClassName : ListLocalWindows(WaitPrefix))
        if (ClassName != WaitClass && IsWaitWindowClass(ClassName))
            SendCopyDataString(ClassName, "$");
}

#include "platform/forms/KeyState.h"

#include <QGuiApplication>
#include <QTimer>
#include <xcb/xcb.h>

bool EscapeKeyDown()
{
    auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *Connection = X11 ? X11->connection() : nullptr;
    if (!Connection)
        return false;
    xcb_query_keymap_reply_t *Reply = xcb_query_keymap_reply(Connection, xcb_query_keymap(Connection), nullptr);
    if (!Reply)
        return false;
    // Keycode 9 is Escape under the evdev keymaps of every current X server.
    constexpr int EscapeKeycode = 9;
    const bool Down = Reply->keys[EscapeKeycode / 8] & (1 << (EscapeKeycode % 8));
    free(Reply);
    return Down;
}

TInputSwallower::TInputSwallower(QObject *Owner) : QObject(Owner)
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TInputSwallower::~TInputSwallower()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TInputSwallower::SwallowFor(QObject *Owner, int Milliseconds)
{
    auto *Swallower = new TInputSwallower(Owner);
    QTimer::singleShot(Milliseconds, Swallower, [Swallower] { Swallower->deleteLater(); });
}

bool TInputSwallower::eventFilter(QObject *, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

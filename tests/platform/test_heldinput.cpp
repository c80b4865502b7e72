#include "platform/forms/HeldInput.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class TRecordingWindow : public QWidget {
public:
    QStringList Seen;

protected:
    void keyPressEvent(QKeyEvent *Event) override { Seen << "press " + Event->text(); }
    void keyReleaseEvent(QKeyEvent *Event) override { Seen << "release " + Event->text(); }
    void mousePressEvent(QMouseEvent *Event) override { Seen << QStringLiteral("click %1").arg(Event->position().x()); }
    void closeEvent(QCloseEvent *Event) override
    {
        Seen << "close";
        Event->accept();
    }
};

void SendKey(QWindow *Window, QEvent::Type Type, Qt::Key Key, const QString &Text)
{
    QKeyEvent Event(Type, Key, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(Window, &Event);
}

} // namespace

// What the user does while the window's commands are not wired yet happens
// afterwards, in the order it was done; nothing is lost and nothing runs early.
TEST(HeldInput, KeysClicksShortcutsAndClosesWaitForReleaseInTheirOrder)
{
    TRecordingWindow Window;
    Window.resize(120, 80);
    Window.show();
    ASSERT_TRUE(Window.windowHandle());
    QAction Save(&Window);
    QObject::connect(&Save, &QAction::triggered, &Window, [&Window] { Window.Seen << "shortcut"; });

    THeldInput Held;
    QWindow *Handle = Window.windowHandle();
    SendKey(Handle, QEvent::KeyPress, Qt::Key_A, "a");
    QMouseEvent Click(QEvent::MouseButtonPress, QPointF(7, 9), Window.mapToGlobal(QPointF(7, 9)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Handle, &Click);
    QShortcutEvent Shortcut(QKeySequence(QStringLiteral("Ctrl+S")), 0);
    QCoreApplication::sendEvent(&Save, &Shortcut);
    SendKey(Handle, QEvent::KeyRelease, Qt::Key_A, "a");
    QCloseEvent Close;
    QCoreApplication::sendEvent(Handle, &Close);
    QApplication::processEvents();
    EXPECT_TRUE(Window.Seen.isEmpty()) << Window.Seen.join(", ").toStdString();
    EXPECT_TRUE(Window.isVisible());

    Held.Release();
    QApplication::processEvents();
    EXPECT_EQ(Window.Seen, QStringList({"press a", "click 7", "shortcut", "release a", "close"}));
    EXPECT_FALSE(Window.isVisible());

    // Released, it holds nothing more.
    Window.show();
    Window.Seen.clear();
    SendKey(Window.windowHandle(), QEvent::KeyPress, Qt::Key_B, "b");
    EXPECT_EQ(Window.Seen, QStringList({"press b"}));
}

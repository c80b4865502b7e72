#include "platform/forms/HeldInput.h"
#include "tests/common/WindowWheel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class TRecordingWindow : public QWidget {
public:
    QStringList Seen;
    std::function<void(int Key)> OnKey;

protected:
    void keyPressEvent(QKeyEvent *Event) override
    {
        Seen << "press " + QKeySequence(Event->key()).toString();
        if (OnKey)
            OnKey(Event->key());
    }
    void keyReleaseEvent(QKeyEvent *Event) override { Seen << "release " + QKeySequence(Event->key()).toString(); }
    void mousePressEvent(QMouseEvent *Event) override { Seen << Mouse("down", Event); }
    void mouseMoveEvent(QMouseEvent *Event) override { Seen << Mouse("drag", Event); }
    void mouseReleaseEvent(QMouseEvent *Event) override { Seen << Mouse("up", Event); }
    void wheelEvent(QWheelEvent *Event) override { Seen << QStringLiteral("wheel %1").arg(Event->angleDelta().y()); }
    void closeEvent(QCloseEvent *Event) override
    {
        Seen << "close";
        Event->accept();
    }

private:
    static QString Mouse(const char *What, QMouseEvent *Event)
    {
        return QStringLiteral("%1 %2,%3").arg(What).arg(Event->position().x()).arg(Event->position().y());
    }
};

void Turn(QWindow *Window, int Delta)
{
    TurnWheel(Window, QPointF(5, 5), Delta);
}

// Until the held input has been handed on.
void HandOn(THeldInput &Held)
{
    Held.Release();
    EXPECT_TRUE(QTest::qWaitFor([&Held] { return !Held.Active(); }));
}

struct THeldFixture : ::testing::Test {
    TRecordingWindow Window;
    QAction Save{&Window};
    QWindow *Handle = nullptr;
    void SetUp() override
    {
        Window.resize(120, 80);
        Save.setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        Window.addAction(&Save);
        QObject::connect(&Save, &QAction::triggered, &Window, [this] { Window.Seen << "save"; });
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Window.activateWindow();
        Window.setFocus();
        Handle = Window.windowHandle();
    }
};

} // namespace

// What the user does while the window's commands are not wired yet happens
// afterwards, once each, in the order it was done; nothing runs early.
TEST_F(THeldFixture, KeysDragsWheelTurnsAndClosesWaitAndComeOnceInTheirOrder)
{
    THeldInput Held;
    QTest::keyClick(Handle, Qt::Key_A);
    QTest::mousePress(Handle, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    QTest::mouseMove(Handle, QPoint(20, 21));
    QTest::mouseMove(Handle, QPoint(30, 31));
    QTest::mouseRelease(Handle, Qt::LeftButton, Qt::NoModifier, QPoint(30, 31));
    Turn(Handle, 120);
    Turn(Handle, 120);
    Turn(Handle, -120);
    QTest::keyClick(Handle, Qt::Key_S, Qt::ControlModifier);
    Handle->close();
    QApplication::processEvents();
    EXPECT_TRUE(Window.Seen.isEmpty()) << Window.Seen.join(", ").toStdString();
    EXPECT_TRUE(Window.isVisible());

    HandOn(Held);
    EXPECT_EQ(Window.Seen.join(", ").toStdString(),
              "press A, release A, down 7,9, drag 20,21, drag 30,31, up 30,31, wheel 120, wheel 120, wheel -120, "
              "press Control, save, release S, release Control, close");
    EXPECT_FALSE(Window.isVisible());

    // Handed on, it holds nothing more.
    Window.show();
    Window.Seen.clear();
    QTest::keyClick(Handle, Qt::Key_B);
    EXPECT_EQ(Window.Seen.join(", ").toStdString(), "press B, release B");
}

// A turn over a child that leaves the wheel to its parents (a picture in a
// scrolled box) reaches the one that takes it, as a live turn does.
TEST_F(THeldFixture, AWheelTurnOverAChildGoesUpToTheWidgetThatTakesIt)
{
    QWidget Child(&Window);
    Child.setGeometry(0, 0, 60, 40);
    Child.show();
    THeldInput Held;
    Turn(Handle, -120);
    Turn(Handle, 120);
    EXPECT_TRUE(Window.Seen.isEmpty());
    HandOn(Held);
    EXPECT_EQ(Window.Seen.join(", ").toStdString(), "wheel -120, wheel 120");
}

// A shortcut is looked up when its key is handed on: a command that the keys
// before it make possible runs, on the state they left.
TEST_F(THeldFixture, AShortcutActsOnTheStateTheKeysBeforeItLeft)
{
    Save.setEnabled(false);
    Window.OnKey = [this](int Key) { Save.setEnabled(Save.isEnabled() || Key == Qt::Key_E); };
    THeldInput Held;
    QTest::keyClick(Handle, Qt::Key_E);
    QTest::keyClick(Handle, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Window.Seen.isEmpty());
    HandOn(Held);
    EXPECT_TRUE(Window.Seen.contains("save")) << Window.Seen.join(", ").toStdString();
}

// Input that comes while the held input is handed on waits behind it.
TEST_F(THeldFixture, InputDuringTheHandingOnComesAfterTheHeld)
{
    THeldInput Held;
    QTest::keyClick(Handle, Qt::Key_1);
    QTest::keyClick(Handle, Qt::Key_2);
    Held.Release();
    QTest::keyClick(Handle, Qt::Key_3);
    EXPECT_TRUE(QTest::qWaitFor([&Held] { return !Held.Active(); }));
    EXPECT_EQ(Window.Seen.join(", ").toStdString(), "press 1, release 1, press 2, release 2, press 3, release 3");
}

// A dialog shown while input is held (a question the start asks) is answered.
TEST_F(THeldFixture, ADialogInFrontGetsItsInput)
{
    THeldInput Held;
    TRecordingWindow Dialog;
    Dialog.resize(80, 60);
    Dialog.setWindowModality(Qt::ApplicationModal);
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QTest::keyClick(Dialog.windowHandle(), Qt::Key_Y);
    EXPECT_EQ(Dialog.Seen.join(", ").toStdString(), "press Y, release Y");
    Dialog.close();
    HandOn(Held);
}

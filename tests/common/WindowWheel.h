#pragma once
// A wheel turn as the window system hands it in: to the window, spontaneous,
// at a point of the window, with the time it was turned.
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

inline void TurnWheel(QWindow *Window, const QPointF &At, int Delta, ulong Timestamp = 0,
                      Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QWheelEvent Wheel(At, Window->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Modifiers,
                      Qt::NoScrollPhase, false);
    Wheel.setTimestamp(Timestamp);
    QSpontaneKeyEvent::setSpontaneous(&Wheel);
    QCoreApplication::instance()->notify(Window, &Wheel);
}

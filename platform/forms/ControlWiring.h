#pragma once
// Which commands of a window reach a handler. A window's menu items and tool
// buttons are connected in its constructor and by the program's start-up
// wiring; a command whose part of the program is not there yet has none and
// is shown disabled, so nothing on screen looks usable and does nothing.
#include <QList>

class QAction;
class QObject;
class QWidget;

// The commands a window offers: every action under it (menu items, tool bar
// items, pop-up items) except separators, sub-menu entries and Qt's own, and
// every tool button that stands for no action. Main thread.
QList<QObject *> WindowCommands(const QWidget *Window);
// The command is connected to a handler: an action's or its group's
// triggered or toggled signal, a tool button's clicked, pressed or toggled
// signal, or a tool button that opens a menu. The connections menus, tool
// bars and groups make for themselves do not count.
bool CommandHasHandler(const QObject *Command);
// Disables every command of the window that has no handler; the disabled
// ones in the order met.
QList<QObject *> DisableUnservedCommands(QWidget *Window);

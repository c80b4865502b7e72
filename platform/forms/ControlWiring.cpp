#include "platform/forms/ControlWiring.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

// QObject::receivers is protected; a pointer to it taken through a derived
// class may be called on any object.
class TSignalProbe : public QObject {
public:
    static int Receivers(const QObject *Object, const char *Signal)
    {
        int (QObject::*Probe)(const char *) const = &TSignalProbe::receivers;
        return (Object->*Probe)(Signal);
    }
};

int ActionReceivers(const QObject *Action)
{
    return TSignalProbe::Receivers(Action, SIGNAL(triggered(bool))) +
           TSignalProbe::Receivers(Action, SIGNAL(toggled(bool)));
}

int ButtonReceivers(const QObject *Button)
{
    return TSignalProbe::Receivers(Button, SIGNAL(clicked(bool))) +
           TSignalProbe::Receivers(Button, SIGNAL(pressed())) + TSignalProbe::Receivers(Button, SIGNAL(toggled(bool)));
}

// Menus, tool bars, tool buttons and action groups connect to the actions
// they hold for their own work. How many connections each adds is measured
// once on throw-away objects, so that only the window's handlers are counted;
// a tool bar (whose making loads the style's icons) only when a window has one.
struct TOwnConnections {
    int Menu = 0, ToolButton = 0, Widget = 0, Group = 0;
    int Button = 0;  // a tool button's connections to itself
};

const TOwnConnections &OwnConnections()
{
    static const TOwnConnections Counts = [] {
        TOwnConnections C;
        QAction Action;
        const int Base = ActionReceivers(&Action);
        {
            QMenu Menu;
            Menu.addAction(&Action);
            C.Menu = ActionReceivers(&Action) - Base;
            Menu.removeAction(&Action);
        }
        {
            QToolButton Button;
            C.Button = ButtonReceivers(&Button);
            Button.setDefaultAction(&Action);
            C.ToolButton = ActionReceivers(&Action) - Base;
        }
        {
            QWidget Plain;
            Plain.addAction(&Action);
            C.Widget = ActionReceivers(&Action) - Base;
            Plain.removeAction(&Action);
        }
        {
            QActionGroup Group(nullptr);
            Group.addAction(&Action);
            C.Group = ActionReceivers(&Action) - Base;
            Group.removeAction(&Action);
        }
        return C;
    }();
    return Counts;
}

int ToolBarConnections()
{
    static const int Count = [] {
        QAction Action;
        const int Base = ActionReceivers(&Action);
        QToolBar Bar;
        Bar.addAction(&Action);
        const int Added = ActionReceivers(&Action) - Base - OwnConnections().ToolButton;
        Bar.removeAction(&Action);
        return Added;
    }();
    return Count;
}

int OwnConnectionsOf(const QAction *Action)
{
    const TOwnConnections &C = OwnConnections();
    int Count = Action->actionGroup() ? C.Group : 0;
    for (const QObject *Holder : Action->associatedObjects()) {
        if (qobject_cast<const QMenu *>(Holder))
            Count += C.Menu;
        else if (qobject_cast<const QToolButton *>(Holder))
            Count += C.ToolButton;
        else if (qobject_cast<const QToolBar *>(Holder))
            Count += ToolBarConnections();
        else if (qobject_cast<const QWidget *>(Holder))
            Count += C.Widget;
    }
    return Count;
}

bool IsQtOwn(const QObject *Object)
{
    return Object->objectName().startsWith(QLatin1String("qt_"));
}

bool IsCommandAction(const QAction *Action)
{
    if (Action->isSeparator() || Action->menu() || IsQtOwn(Action))
        return false;
    // The entry of a sub-menu in its parent menu.
    if (const auto *Menu = qobject_cast<const QMenu *>(Action->parent()); Menu && Menu->menuAction() == Action)
        return false;
    return true;
}

} // namespace

QList<QObject *> WindowCommands(const QWidget *Window)
{
    QList<QObject *> Commands;
    if (!Window)
        return Commands;
    for (QAction *Action : Window->findChildren<QAction *>())
        if (IsCommandAction(Action))
            Commands.append(Action);
    for (QToolButton *Button : Window->findChildren<QToolButton *>())
        if (!Button->defaultAction() && !IsQtOwn(Button) && !Button->objectName().isEmpty())
            Commands.append(Button);
    return Commands;
}

bool CommandHasHandler(const QObject *Command)
{
    if (const auto *Action = qobject_cast<const QAction *>(Command)) {
        if (ActionReceivers(Action) > OwnConnectionsOf(Action))
            return true;
        const QActionGroup *Group = Action->actionGroup();
        return Group && TSignalProbe::Receivers(Group, SIGNAL(triggered(QAction *))) > 0;
    }
    if (const auto *Button = qobject_cast<const QToolButton *>(Command)) {
        if (Button->menu())
            return true;
        return ButtonReceivers(Button) > OwnConnections().Button;
    }
    return false;
}

QList<QObject *> DisableUnservedCommands(QWidget *Window)
{
    QList<QObject *> Disabled;
    for (QObject *Command : WindowCommands(Window)) {
        if (CommandHasHandler(Command))
            continue;
        if (auto *Action = qobject_cast<QAction *>(Command))
            Action->setEnabled(false);
        else if (auto *Button = qobject_cast<QWidget *>(Command))
            Button->setEnabled(false);
        Disabled.append(Command);
    }
    return Disabled;
}

#include "platform/forms/HeldInput.h"

#include <QCoreApplication>
#include <QEvent>

THeldInput::THeldInput(QObject *Parent) : QObject(Parent)
{
    if (QCoreApplication *App = QCoreApplication::instance())
        App->installEventFilter(this);
}

THeldInput::~THeldInput()
{
    if (QCoreApplication *App = QCoreApplication::instance())
        App->removeEventFilter(this);
}

void THeldInput::Release()
{
    if (!FHolding)
        return;
    FHolding = false;
    if (QCoreApplication *App = QCoreApplication::instance())
        App->removeEventFilter(this);
    for (auto &[Target, Event] : FHeld)
        if (Target)
            QCoreApplication::postEvent(Target, Event.release());
    FHeld.clear();
}

bool THeldInput::eventFilter(QObject *Watched, QEvent *Event)
{
    if (!FHolding)
        return false;
    // Taken where the window system hands them in (the window), so that they
    // are routed again as they would have been; a shortcut goes to its action.
    bool Hold = false;
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Close:
        Hold = Watched->isWindowType();
        break;
    case QEvent::Shortcut:
        Hold = true;
        break;
    default:
        break;
    }
    if (!Hold)
        return false;
    FHeld.emplace_back(QPointer<QObject>(Watched), std::unique_ptr<QEvent>(Event->clone()));
    // The window stays until the close is handed on.
    if (Event->type() == QEvent::Close)
        Event->ignore();
    return true;
}

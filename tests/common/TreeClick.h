#pragma once
// Clicks a folder of a folder tree as the mouse does: the child Name of the
// tree's current folder, waited for while the tree reads it in the background.
#include "controls/VirtualExplorerTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>

// False when the child does not show (a bound for a broken build only).
inline bool ClickTreeFolder(TVirtualExplorerTree *Tree, const QString &Name)
{
    QModelIndex Index;
    const QDeadlineTimer Limit(30000);
    while (!Index.isValid() && !Limit.hasExpired()) {
        Tree->expand(Tree->currentIndex());
        for (int Row = 0; Row < Tree->model()->rowCount(Tree->currentIndex()); ++Row) {
            const QModelIndex I = Tree->model()->index(Row, 0, Tree->currentIndex());
            if (I.data().toString() == Name)
                Index = I;
        }
        if (!Index.isValid())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!Index.isValid())
        return false;
    Tree->scrollTo(Index);
    const QPoint At = Tree->visualRect(Index).center();
    for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent Event(Type, QPointF(At), QPointF(Tree->viewport()->mapToGlobal(At)), Qt::LeftButton,
                          Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Tree->viewport(), &Event);
    }
    return true;
}

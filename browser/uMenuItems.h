#pragma once
// Items of the main window's menus: named (the name commands and tests find them
// by), captioned and tagged.
#include "platform/forms/Named.h"
#include "platform/forms/TForm.h"

#include <QAction>
#include <QMenu>
#include <QString>

inline QAction *AddItem(QMenu *Menu, const char *Name, const QString &Caption, int Tag = 0)
{
    QAction *Item = Named(Menu->addAction(Caption), Name);
    ::SetTag(Item, Tag);
    return Item;
}

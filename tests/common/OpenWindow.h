#pragma once
// The visible top-level window of type T, or nullptr when none is open.
#include <QApplication>
#include <QWidget>

template <class T>
T *OpenWindow()
{
    for (QWidget *W : QApplication::topLevelWidgets())
        if (auto *F = dynamic_cast<T *>(W); F && F->isVisible())
            return F;
    return nullptr;
}

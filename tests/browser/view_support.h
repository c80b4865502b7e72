#pragma once
// The program's view window beside a test's main window, as start-up pairs them.
#include "browser/uMain.h"
#include "viewer/uView.h"

#include <memory>

inline TfmView &MakeProgramView(std::unique_ptr<TfmView> &View, TfmMain &Main)
{
    View = std::make_unique<TfmView>();
    View->FormCreate();
    View->Host = &Main;
    fmView = View.get();
    return *View;
}

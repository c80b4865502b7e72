#pragma once
// The start-up wiring of OvixQView: connects the hooks its window calls to the
// parts that serve them. main() calls both steps; the wiring test calls the
// same functions.
namespace QView {
class TfmView;
}

// Step 1, before the window: the application title, Qt's Chinese texts and the
// picture classes.
void InstallQViewServices();
// Step 2, once the window is made: a command without a handler is shown
// disabled.
void InstallQViewWindow(QView::TfmView &View);
// The program's main block: hands the file to a running viewer, or runs a
// viewer window of its own; main() is this.
int OvixQViewMain(int argc, char **argv);

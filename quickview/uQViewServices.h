#pragma once
// The start-up wiring of OvixQView: connects the hooks its window calls to the
// parts that serve them. main() calls both steps; the wiring test calls the
// same functions.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace QView {
class TfmView;
}

// Step 1, before the window: the application title, Qt's Chinese texts and the
// picture classes.
void InstallQViewServices();
// Step 2, once the window is made: a command without a handler is shown
// disabled.
void InstallQViewWindow(QView::TfmView &View);
// What a start asks for: the file as the system resolves it (empty without
// one), why the given name cannot be opened, the picture inside an archive.
struct TQViewStart {
    QString File;
    QString Refused;
    int Entry = 0;
};
// Args: the arguments as text; GivenFirst: the first one's bytes as given.
TQViewStart QViewStartRequest(const QStringList &Args, const QByteArray &GivenFirst);
enum class TQViewHandOver {
    OwnWindow, // no running viewer takes it: this start shows a window of its own
    Handed,    // a running viewer took it
    SayWhy,    // a viewer runs: this start only says why it cannot open the file
};
// One viewer: a running one takes the file (a start without one brings it forward).
TQViewHandOver HandOverToRunningViewer(const TQViewStart &Start);
// The program's main block: hands the file to a running viewer, or runs a
// viewer window of its own; main() is this.
int OvixQViewMain(int argc, char **argv);

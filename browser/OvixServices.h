#pragma once
// The start-up wiring of Ovix: connects every service table and hook that
// the windows call to the part of the program that serves it. main() calls
// both steps; the wiring test calls the same functions.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class TBackingStoreWarmer;
class TfmMain;
class TfmView;

// Step 1, before any window: Qt's Chinese texts, the picture classes, the
// picture saver and the online services (album service settings, the portal's
// queues).
void InstallOvixServices();
// A picture given at start: the view window is made and shown before the main
// window, in the stored skin; step 2 hands it the main window once that is made.
TfmView *InstallStartViewWindow();
// Step 2, once the main window is created: makes the view window (or takes the
// one made at start) and connects it with the main window and applies the view
// settings to the main window. The view window is returned.
TfmView *InstallOvixWindows(TfmMain &Main, TfmView *StartView = nullptr);

class THeldInput;

// A picture given at start: the view window shows it before the main window
// is made. The main window follows the picture's first paint, or comes at
// once when something needs it (a message of another start); the user's
// input of that time waits for it and is then carried out in its order.
class TQuickStart {
public:
    TQuickStart();
    ~TQuickStart();
    // Makes the main window and wires it with the view window (step 2).
    std::function<TfmMain *()> MakeMainWindow;
    // Once the main window is made; the held input is handed on after it.
    std::function<void(TfmMain &Main)> AfterMainWindow;

    // Shows Path in View (made by InstallStartViewWindow) at Index of
    // ShowViewWindow. False: nothing to show, the main window is made by then.
    bool Show(TfmView &View, const QString &Path, int Index);
    // The main window, made now when it is not yet. Null while the view
    // window is being shown: it is made right after.
    TfmMain *Finish();
    TfmMain *Main() const { return FMain; }
    // A message of another start or program to the main window's mailbox,
    // which listens from before the view window shows: it makes the main
    // window when that is not made yet. One that comes while the view window
    // is being shown, or while the user's input of the start is held, is
    // answered 1 and taken after that input.
    int Answer(const QByteArray &Text);
    // Input is held, or being handed on.
    bool HoldsInput() const;

private:
    void TakeEarlyMessages();
    TfmView *FView = nullptr;
    TfmMain *FMain = nullptr;
    QPointer<THeldInput> FHeld;
    // The memory of the view window's first paint, touched while it is shown.
    std::unique_ptr<TBackingStoreWarmer> FWarmer;
    bool FShowing = false, FFinishAsked = false, FMaking = false;
    QList<QByteArray> FEarlyMessages;
};

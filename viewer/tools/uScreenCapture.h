#pragma once
// Screen capture: the settings window "屏捕设置" starts capture mode; while the
// mode runs the window is hidden and a hot key (grabbed for the whole X11
// desktop; elsewhere an application shortcut) or a timer takes pictures of the active window, the screen, the screen less the
// panels, a dragged region or the window under the pointer, into numbered
// files of the capture folder, the clipboard or a named file.
//
// The active window and the window under the pointer are known on an X11
// desktop only (platform/screen); elsewhere those sources are disabled.
#include "viewer/tools/uCaptureHost.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QKeySequence>
#include <QRect>
#include <QString>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TGlobalHotKey;

// ---- rules and names, without a window ----
// The radio rules: the region source (3) makes the trigger single (0); a
// trigger other than 0 sets the destination to 0 and disables its group.
// Returns whether the destination group is enabled.
bool ApplyCaptureRadioRules(int Source, int &Trigger, int &Destination);
// The modifiers of a modifier item: 0 none, 1 Ctrl, 2 Alt, 3 Shift, 4
// Ctrl+Alt, 5 Ctrl+Shift, 6 Shift+Alt.
Qt::KeyboardModifiers CaptureModifiers(int ModifierItem);
// The key of a key item: 0-9, A-Z, F1-F12; 0 for none.
int CaptureKey(int KeyItem);
// The texts of both lists.
QStringList CaptureModifierItems();
QStringList CaptureKeyItems();
// The tray hint while a hot key waits.
QString CaptureTrayHint(int ModifierItem, int KeyItem);
// Prefix + the counter with three digits (more after 999) + ".jpg".
QString CaptureFileName(const QString &Prefix, int Counter);
// A name the "file" destination writes: the name as given when the picture
// saver writes its type, else with ".jpg" in place of its extension.
QString CaptureTargetName(const QString &FileName);
// The area of the screen without the desktop's panels: the available area
// when the screen has panels, else the whole screen.
QRect ScreenAreaWithoutPanels(const QRect &Screen, const QRect &Available);

class TfmScreenCapture : public TForm {
    Q_OBJECT
public:
    explicit TfmScreenCapture(TCaptureHost &Host, QWidget *Parent = nullptr);
    ~TfmScreenCapture() override;

    void FormCreate();
    void ReadSettings();
    void WriteSettings();
    // Source and trigger rules; Changed: the group the user clicked (0 source, 1 trigger).
    void ApplyRadioRules();
    // "开始捕捉".
    void Button1Click();
    // A hot key press (Sender true) or the timer (false).
    void SysHotkeysHotKey(bool Sender);
    void Timer1Timer();
    void TimerCapObjectTimer();
    // Polls the pointer and outlines the window under it (object source).
    void PollPointer();
    // Copies Area (the whole screen when empty) into CaptureBitmap, with the
    // pointer drawn when asked; false on failure.
    bool CaptureScreen(const QRect &Area, bool WithPointer);
    // The next numbered file; false (told to the user) when not written.
    bool SaveCapture();
    // Ends capture mode: settings written, list refreshed, the window freed.
    void StopCapture();
    // Pauses the machinery: timers, pointer polling and hot keys off.
    void PauseCapture();

    TBitmap CaptureBitmap;
    QString FilePrefix;
    int Counter = 0;
    bool Armed = false;
    bool Running = false;
    bool Repeat = false;
    QKeySequence HotKey;
    QRect LastWindow;

    QGroupBox *rbSource = nullptr, *rbDest = nullptr, *rbHotKey = nullptr;
    QButtonGroup *SourceGroup = nullptr, *DestGroup = nullptr, *HotKeyGroup = nullptr;
    QComboBox *cbCtrlKey = nullptr, *cbKey = nullptr, *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QLineEdit *EditTimer = nullptr;
    QCheckBox *cbBeep = nullptr, *cbMouse = nullptr;
    QLabel *Label1 = nullptr;
    // Shown where the desktop grants no global hot key (Wayland, offscreen).
    QLabel *lblHotKeyScope = nullptr;
    // The hot key of the whole desktop while capture mode waits (X11).
    TGlobalHotKey *FGlobalKey = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
    QTimer *Timer1 = nullptr, *TimerCapObject = nullptr, *TimerPointer = nullptr;

    int Source() const;
    int Destination() const;
    int Trigger() const;
    void SetSource(int Value);
    void SetDestination(int Value);
    void SetTrigger(int Value);

protected:
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Flash(const QRect &Rect);
    QString IniFile() const;
    TCaptureHost &FHost;
    bool FHotKeyOn = false;
    bool FStopping = false;
    QWidget *FOutline = nullptr;
};

// The settings window while capture mode is on, nullptr otherwise.
extern TfmScreenCapture *fmScreenCapture;
// Creates and shows the settings window (nothing when one exists).
void StartScreenCapture(TCaptureHost &Host);
// Ends capture mode when it is on.
void StopScreenCapture();
bool ScreenCaptureRunning();
// Capture mode on, or off when it runs ("屏幕捕捉").
void ToggleScreenCapture(TCaptureHost &Host);
// The tray icon was clicked: while the settings window is hidden capture
// mode ends and true comes back.
bool ScreenCaptureTrayClick();
// Closes the region picker when it is up.
void CloseCaptureRegionPicker();

#pragma once
// OvixMan's hidden window (class "OvixUpdate"): shows a notice file's popup, or
// runs the silent updater on a worker thread and retries it while it runs.
#include "platform/forms/TForm.h"
#include "updater/uManCommand.h"
#include "updater/uMSNPopUp.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class QTimer;
class TLocalMessageServer;
class TSilentUpdate;

extern const QString UpdateWindowClass;  // "OvixUpdate"

class TfmBlank : public TForm {
    Q_OBJECT
public:
    // Args: the command line (without the program name); Login for the silent
    // form. ProgramFolder with a trailing '/'.
    TfmBlank(const QStringList &Args, const TUpdateLogin &Login, const QString &ProgramFolder);
    ~TfmBlank() override;

    QTimer *TimerOperate = nullptr;
    TMSNPopUp *Popup = nullptr;

    // The first activation decides what the window does.
    void FormActivate();
    void TimerOperateTimer();
    // Shows the popup and starts the closing timer (Seconds + 3 s).
    void ShowPopupMessage(int Seconds, const QString &Title, const QString &Text, const QString &Url,
                          const QString &Colour, const QString &Size, std::function<void()> ClickHandler);
    void PopupClick();
    // Hands Url to the browser; the manager stays until the browser has it.
    void OpenPage(const QString &Url);
    // Log-off or shutdown: every loop ends at its next check point.
    void QueryEndSession();

    // The silent updater's state (null for notices).
    TSilentUpdate *Update() const { return FUpdate.get(); }
    // A new copy of this program waits in the download folder.
    bool OwnExePending() const;
    QString NoticeFile() const { return FNoticeFile; }
    // Set when the process should end at once (neither notice nor update).
    bool EndAtOnce() const { return FEndAtOnce; }
    // Why a notice named on the command line was not shown ("" when it was, or
    // when none was named).
    QString NoticeFailure() const { return FNoticeFailure; }
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void StartPass();
    void PassDone(int Result);

    QStringList FArgs;
    TUpdateLogin FLogin;
    QString FProgramFolder, FNoticeFile, FNoticeFailure;
    bool FActivated = false, FEndAtOnce = false, FPassRunning = false;
    int FPagesOpening = 0; // pages on their way to the browser
    bool FCloseWanted = false; // closing waits for them
    std::unique_ptr<TSilentUpdate> FUpdate;
    std::thread FWorker;
    QTimer *FRetry = nullptr;
    TLocalMessageServer *FServer = nullptr;
};

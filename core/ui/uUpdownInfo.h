#pragma once
// The small download progress window ("处理进度") and, without its button,
// the shared wait note that tools show while they prepare work. Main thread
// only; the transfer itself runs on a thread of its own.
#include "platform/forms/TForm.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QPushButton;
class QTimer;
class TZyNet;

class TfmUpdownInfo : public TForm {
    Q_OBJECT
public:
    explicit TfmUpdownInfo(QWidget *Parent = nullptr);
    ~TfmUpdownInfo() override;

    // Centres the window on the screen point.
    void CentreOn(int CenterX, int CenterY);
    void BtnCancelClick();
    void Timer1Timer();

    QLabel *lblInfo;
    QPushButton *BtnCancel;
    QTimer *Timer1;

    QString Url, LocalFile;
    int Mode = 0;       // 0 download; -1 once the transfer is done
    QString Pattern;    // the label before the percentage
    int Result = -1;

protected:
    void FormCloseQuery(bool &CanClose) override;

private:
    void Progress(qint64 Done, qint64 Total);
    void Finished(bool Ok);

    std::atomic<bool> FCancel{false};
    std::unique_ptr<TZyNet> FNet;
    std::thread FWorker;
};

// Downloads Url into LocalFile with the progress window shown modally,
// centred on (CenterX, CenterY) when both are above 0. 1 when the file
// arrived, 2 when the user cancelled, -1 otherwise; only mode 0 transfers.
int RunDownloadDialog(const QString &Url, const QString &LocalFile, int Mode, int CenterY, int CenterX,
                      const QString &Caption);

// Runs Work on a thread of its own while a modal note shows Text with a button
// (ButtonCaption) that sets the flag Work checks between its steps; closing
// the note does the same. False when the user cancelled.
bool RunWithCancelNote(const QString &Text, const QString &ButtonCaption,
                       const std::function<void(const std::atomic<bool> &Cancel)> &Work);

// The shared wait note: shown without blocking, once; a second call while it
// is shown changes nothing. Close frees it.
void ShowSharedWaitNote(const QString &Text, int CenterX, int CenterY);
void CloseSharedWaitNote();
// The note shown now, or null.
TfmUpdownInfo *SharedWaitNote();

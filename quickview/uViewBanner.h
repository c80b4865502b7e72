#pragma once
// TfrmViewBanner: the strip at the bottom of the quick viewer: the command
// buttons and seven 26 x 26 thumbnails, the current picture in the middle and
// three neighbours on each side. Thumbnails already drawn move along when the
// position changes by a few places; the others are drawn by one background
// job at a time, whose results reach the bar on the window's thread.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QToolButton;
class QLabel;
class QTimer;
class TBitmap;

namespace QView {

class TfmView;

class TfrmViewBanner : public QWidget {
    Q_OBJECT
public:
    explicit TfrmViewBanner(TfmView *View, QWidget *Parent);
    ~TfrmViewBanner() override;

    QWidget *PanelImage;
    QWidget *ImageBanner;
    QToolButton *BtnOpen, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6, *SpeedButton7, *SpeedButton8;
    QToolButton *SpeedButton9, *SpeedButton10, *SpeedButton11, *SpeedButton12, *SpeedButton13, *SpeedButton14;
    QToolButton *BtnViewMenu;
    QLabel *lblPrev, *lblNext;
    QLabel *lblPic[7];
    QTimer *Timer2;

    // The slot rectangle k (0..6) inside the bar picture.
    static QRect SlotRect(int Slot);
    // Brings the slots to the list position Index. Never waits: a thumbnail
    // job still running for an earlier position is told to stop, and what it
    // finished still lands where its picture now sits.
    void RedrawThumbnails(int Index);
    void DrawCurrent();
    void RefreshCurrent();
    void DrawThumb(const QImage &Picture, int Slot);
    void ClearSlot(int Slot);
    // Acts by the control's tag on the viewer's operations.
    void BtnOpenClick(int Tag);
    // Waits for every thumbnail job and draws what they made (tests, closing).
    void WaitForThumbnails();
    // Stops every thumbnail job and waits for them to end.
    void StopThumbnails();

    // The thumbnail of one neighbour, run on the job's thread; Cancel is set
    // when the job is outdated. The fitted load by default.
    std::function<bool(TBitmap &Thumb, const QString &File, const std::atomic<bool> &Cancel)> LoadThumbnail;

    // The bar picture and the index in its middle slot (-1: to be drawn anew).
    const QImage &Bar() const { return FBar; }
    int ShownIndex() const { return FTag; }
    // The next redraw draws every slot anew.
    void ResetSlots();
    // Slots handed to the thumbnail job by the last redraw.
    int ThreadSlots() const { return FThreadSlots; }

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TJob {
        int Index;
        QString File; // the list entry (an archive's listing line)
    };
    struct TResult {
        int Index;
        QString File;
        QImage Thumb; // null: the placeholder
    };
    // What the jobs share with the bar; outlives the bar while a job runs.
    struct TShared {
        std::mutex Turn;    // one job draws at a time
        std::mutex Lock;    // guards Results
        std::vector<TResult> Results;
    };
    struct TRunning {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Cancel;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    void ApplyResults();
    void StartThread(std::vector<TJob> Jobs);
    void ReapThreads(bool Wait);
    void DrawPlaceholder(int Slot);

    TfmView *FView;
    QImage FBar;
    QImage FPlaceholder;
    int FTag = -1;
    int FThreadSlots = 0;
    // The list entry each slot shows ("\n" past the list's ends); empty where it is still to be drawn.
    QString FSlotFile[7];
    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    std::vector<TRunning> FThreads; // the last one is the current job
};

} // namespace QView

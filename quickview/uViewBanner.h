#pragma once
// TfrmViewBanner: the strip at the bottom of the quick viewer: the command
// buttons and seven 26 x 26 thumbnails, the current picture in the middle and
// three neighbours on each side. Thumbnails already drawn move along when the
// position changes by a few places; the others are drawn by one background
// thread at a time, whose results reach the bar on the window's thread.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QToolButton;
class QLabel;
class QTimer;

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
    void RedrawThumbnails(int Index);
    void DrawCurrent();
    void RefreshCurrent();
    void DrawThumb(const QImage &Picture, int Slot);
    void ClearSlot(int Slot);
    // Acts by the control's tag on the viewer's operations.
    void BtnOpenClick(int Tag);
    // Waits for the running thumbnail thread and draws what it made.
    void WaitForThumbnails();

    // The bar picture and the index in its middle slot (-1: to be drawn anew).
    const QImage &Bar() const { return FBar; }
    int ShownIndex() const { return FTag; }
    // The next redraw draws every slot anew.
    void ResetSlots() { FTag = -1; }
    // Slots handed to the thumbnail thread by the last redraw.
    int ThreadSlots() const { return FThreadSlots; }

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TJob {
        int Slot;
        QString File;
    };
    void ApplyResults();
    void StartThread(std::vector<TJob> Jobs);
    void DrawPlaceholder(int Slot);

    TfmView *FView;
    QImage FBar;
    QImage FPlaceholder;
    int FTag = -1;
    int FThreadSlots = 0;
    std::thread FThread;
    std::mutex FLock;
    std::vector<std::pair<int, QImage>> FResults; // slot and thumbnail (null: placeholder)
};

} // namespace QView

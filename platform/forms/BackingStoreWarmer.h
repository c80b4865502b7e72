#pragma once
// The first paint of a large window writes every page of its backing store,
// and fresh memory costs a page fault at the first touch of each page. The
// warmer sizes a created window's store ahead of that paint and touches its
// memory on threads of its own meanwhile.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <thread>

class QBackingStore;
class QWidget;

class TBackingStoreWarmer : public QObject {
public:
    // Sizes Store for Size (the largest the window is expected to take: a
    // smaller store later fits in the same memory) and starts the threads.
    // They are waited for before the store can change: at the first expose,
    // update request or window resize one of Watched (the window and its
    // widget) receives, at its hiding, and with the warmer, which goes before
    // the window.
    TBackingStoreWarmer(QBackingStore *Store, QSize Size, const QList<QObject *> &Watched);
    // A top-level window made ahead of its showing: its native window is
    // created and its store warmed for the primary screen's size, watched
    // through the window and its widget. Null without a screen.
    static std::unique_ptr<TBackingStoreWarmer> ForScreen(QWidget &Window);
    ~TBackingStoreWarmer() override;
    // Waits for the threads.
    void Finish();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<QPointer<QObject>> FWatched;
    std::thread FThreads[2];
};

// The heap the main thread fills while the first window is made: Bytes of it
// are taken at once, their pages touched on a thread of its own and then
// given back, so that the main thread's next allocations land on pages
// already mapped. The last piece stays taken (it keeps the rest from being
// returned to the system at once). Call early in main, once.
void WarmStartHeap(size_t Bytes);

#pragma once
// The first paint of a large window writes every page of its backing store,
// and fresh memory costs a page fault at the first touch of each page. The
// warmer sizes a created window's store ahead of that paint and touches its
// memory on threads of its own meanwhile.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <thread>

class QBackingStore;

class TBackingStoreWarmer : public QObject {
public:
    // Sizes Store for Size (the largest the window is expected to take: a
    // smaller store later fits in the same memory) and starts the threads.
    // They are waited for before the store can change: at the first expose,
    // update request or window resize one of Watched (the window and its
    // widget) receives, at its hiding, and with the warmer, which goes before
    // the window.
    TBackingStoreWarmer(QBackingStore *Store, QSize Size, const QList<QObject *> &Watched);
    ~TBackingStoreWarmer() override;
    // Waits for the threads.
    void Finish();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<QPointer<QObject>> FWatched;
    std::thread FThreads[2];
};

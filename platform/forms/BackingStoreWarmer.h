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

#include "platform/forms/BackingStoreWarmer.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

// Maps the pages of [First, Last) writable in one call where the system can,
// then reads one byte of each (the mapping alone leaves a fault per page on
// some virtual machines).
void TouchPages(uintptr_t First, uintptr_t Last, uintptr_t Page)
{
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void *>(First), Last - First, MADV_POPULATE_WRITE);
#endif
    volatile unsigned char Sum = 0;
    for (uintptr_t P = First; P < Last; P += Page)
        Sum = Sum + *reinterpret_cast<const volatile unsigned char *>(P);
}

} // namespace

TBackingStoreWarmer::TBackingStoreWarmer(QBackingStore *Store, QSize Size, const QList<QObject *> &Watched)
{
    if (!Store || Size.isEmpty())
        return;
    Store->resize(Size);
    QPaintDevice *Device = Store->paintDevice();
    if (!Device || Device->devType() != QInternal::Image)
        return;
    const auto *Image = static_cast<const QImage *>(Device);
    const long PageSize = ::sysconf(_SC_PAGESIZE);
    const uintptr_t Page = PageSize > 0 ? uintptr_t(PageSize) : 4096;
    const auto Bits = reinterpret_cast<uintptr_t>(Image->constBits());
    const uintptr_t First = (Bits + Page - 1) & ~(Page - 1);
    const uintptr_t Last = (Bits + uintptr_t(Image->sizeInBytes())) & ~(Page - 1);
    if (!Bits || Last <= First)
        return;
    for (QObject *Object : Watched)
        if (Object) {
            Object->installEventFilter(this);
            FWatched.append(Object);
        }
    // Two threads take the faults about twice as fast as one; more gain little.
    const uintptr_t Middle = First + ((Last - First) / 2 & ~(Page - 1));
    FThreads[0] = std::thread(TouchPages, First, Middle, Page);
    FThreads[1] = std::thread(TouchPages, Middle, Last, Page);
}

std::unique_ptr<TBackingStoreWarmer> TBackingStoreWarmer::ForScreen(QWidget &Window)
{
    const QScreen *Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return nullptr;
    Window.winId();
    return std::make_unique<TBackingStoreWarmer>(Window.backingStore(), Screen->size(),
                                                 QList<QObject *>{&Window, Window.windowHandle()});
}

TBackingStoreWarmer::~TBackingStoreWarmer() { Finish(); }

void TBackingStoreWarmer::Finish()
{
    for (std::thread &Thread : FThreads)
        if (Thread.joinable())
            Thread.join();
    for (const QPointer<QObject> &Object : std::exchange(FWatched, {}))
        if (Object)
            Object->removeEventFilter(this);
}

bool TBackingStoreWarmer::eventFilter(QObject *Watched, QEvent *Event)
{
    // The store is synchronised, and may be made anew, at an expose, an update
    // request or a resize the window system makes; a hidden window may go.
    const QEvent::Type Type = Event->type();
    if (Type == QEvent::Expose || Type == QEvent::UpdateRequest || Type == QEvent::Hide ||
        (Type == QEvent::Resize && Watched->isWindowType()))
        Finish();
    return false;
}

void WarmStartHeap(size_t Bytes)
{
    // Kept for the program's life: the end of the warmed memory.
    static void *Fence = nullptr;
    // Pieces below the allocator's threshold for a mapping of their own, so
    // that they come from the heap, one after the other.
    constexpr size_t Piece = 96 * 1024;
    const size_t Count = Bytes / Piece;
    if (Fence || Count < 2)
        return;
    std::vector<void *> Pieces;
    Pieces.reserve(Count);
    for (size_t I = 0; I < Count; ++I)
        if (void *P = std::malloc(Piece))
            Pieces.push_back(P);
    if (Pieces.size() < 2) {
        for (void *P : Pieces)
            std::free(P);
        return;
    }
    Fence = Pieces.back();
    Pieces.pop_back();
    const long PageSize = ::sysconf(_SC_PAGESIZE);
    const uintptr_t Page = PageSize > 0 ? uintptr_t(PageSize) : 4096;
    std::thread([Pieces = std::move(Pieces), Page] {
        for (void *P : Pieces) {
            const auto Bits = reinterpret_cast<uintptr_t>(P);
            const uintptr_t First = (Bits + Page - 1) & ~(Page - 1);
            const uintptr_t Last = (Bits + Piece) & ~(Page - 1);
            if (Last > First)
                TouchPages(First, Last, Page);
        }
        for (void *P : Pieces)
            std::free(P);
    }).detach();
}

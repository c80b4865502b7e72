#pragma once
// Scanner source over SANE: the sources are the devices SANE lists, the
// first one is chosen, and a scan delivers grey or colour pictures
// (8 or 16 bits a sample, or 1-bit line art) as a 24-bit TPxBitmap.
//
// SANE is started and ended for each use (the count, a scan), never two at
// once; every use but the count's is on the main thread. Each start and end
// leaves some of the USB backends' state behind, so the count that menus show
// is asked once per object, and the list is read afresh only for a scan.
#include "core/uZyImageProc.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct TSaneApi;

class TZySaneScanner : public TZyScannerSource {
public:
    // Library: the SANE library to load with the first use.
    explicit TZySaneScanner(const char *Library = "libsane.so.1");
    ~TZySaneScanner() override;
    TZySaneScanner(const TZySaneScanner &) = delete;
    TZySaneScanner &operator=(const TZySaneScanner &) = delete;
    // The number of devices SANE listed when last asked. The first call asks
    // on a thread of its own and answers 0 until SANE has answered; no later
    // call asks again (Choose does).
    int Count() override;
    // Reads SANE's list afresh (a device plugged in since is found) and
    // chooses its first device.
    bool Choose() override;
    bool Acquire(TPxBitmap &Bitmap) override;
    // Why SANE cannot be used: its library is missing or lacks an export.
    QString Unavailable() override;
    // Waits until the count asked on the thread is known.
    void WaitForCount();

private:
    const TSaneApi *Api();
    bool Start();

    const char *FLibrary;
    std::once_flag FLoadOnce;
    std::unique_ptr<TSaneApi> FApi;
    QString FLoadFailure;
    std::thread FCounting;
    bool FCountAsked = false;
    std::atomic<int> FKnown{0};
    bool FInitialised = false;
    QByteArray FChosen;
};

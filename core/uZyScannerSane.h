#pragma once
// Scanner source over SANE: the sources are the devices SANE lists, the
// first one is chosen, and a scan delivers grey or colour pictures
// (8 or 16 bits a sample, or 1-bit line art) as a 24-bit TPxBitmap.
//
// SANE is process-wide: main thread only.
#include "core/uZyImageProc.h"

#include <QByteArray>

class TZySaneScanner : public TZyScannerSource {
public:
    ~TZySaneScanner() override;
    // Re-reads SANE's configuration and device list.
    int Count() override;
    bool Choose() override;
    bool Acquire(TPxBitmap &Bitmap) override;

private:
    bool FInitialised = false;
    QByteArray FChosen;
};

#pragma once
// Definitions every codec shares: the format codes and the progress record
// that each reader and writer receives.
#include "platform/pixkit/PxBitmap.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>

// Format codes (Params.FileType). They are not the core library's file-type codes.
enum TPxFormatCode : int {
    fcUnknown = 0,
    fcTiff = 1,
    fcGif = 2,
    fcJpeg = 3,
    fcPcx = 4,
    fcBmp = 5,
    fcIco = 6,
    fcCur = 7,
    fcPng = 8,
    fcWmf = 9,
    fcEmf = 10,
    fcTga = 11,
    fcPnm = 12,
    fcJp2 = 13,      // JPEG 2000 file
    fcJ2k = 14,      // JPEG 2000 code stream
    fcAvi = 15,      // detection only, never registered
    fcWbmp = 16,
    fcPs = 17,
    fcPdf = 18,
    fcDcx = 19,
    fcRaw = 21,      // headerless pixels, dispatcher only
    fcPsd = 24,
    fcVector = 25,   // the image view's own files
    fcLayers = 26,
    fcLayersObjects = 27,
};

constexpr TPxFormatSet PxFormats(std::initializer_list<TPxPixelFormat> Formats)
{
    TPxFormatSet s = 0;
    for (TPxPixelFormat f : Formats)
        s = TPxFormatSet(s | (1u << f));
    return s;
}
constexpr bool PxInFormats(TPxFormatSet Set, TPxPixelFormat Format) { return (Set >> Format) & 1u; }

// What every reader and writer receives. A codec counts its rows in Val,
// reports whole percentages through fnOnProgress when the value changes
// (Per is 100 divided by the rows to do) and stops when the abort flag is
// set. A wrong or damaged stream is reported by setting the abort flag, not
// by raising.
struct TCodecProgress {
    std::function<void(void *Sender, int Percent)> fnOnProgress; // may be empty
    void *Sender = nullptr;
    int Val = 0;
    double Per = 0;
    std::atomic<bool> *Aborting = nullptr; // the dispatcher's flag; shared with the caller

    bool Aborted() const { return Aborting && Aborting->load(); }
    void Abort()
    {
        if (Aborting)
            Aborting->store(true);
    }
    void Report(int Percent) const
    {
        if (fnOnProgress)
            fnOnProgress(Sender, Percent);
    }
    // Reports Row of Height as a whole percent when it differs from the last one.
    void ReportRow(int Row, int Height)
    {
        const int p = int(Row * (100.0 / Height));
        if (p != Val) {
            Val = p;
            Report(p);
        }
    }
};

#pragma once
// The CMYK profile that CMYK pixels are converted through: the printer profile
// of the system's Ghostscript data (default_cmyk.icc), opened with LittleCMS on
// first use and paired with sRGB (perceptual intent, 16-bit samples). When the
// file is missing or LittleCMS refuses it, the attempt is not repeated and the
// callers keep their plain formulas.
//
// Thread-safe: the profile is opened once; the transforms keep no cache, so
// any thread may convert at any time.
#include <atomic>
#include <cstdint>

// Allows the profile (on from start-up); off, the formulas serve.
extern std::atomic<bool> PxCmykProfileAllowed;

// The profile file looked for.
const char *PxCmykProfilePath();
// Allowed, and opened with both transforms.
bool PxCmykProfileUsable();

// Count pixels of CMYK in inverted form (each byte 255 - ink) into B,G,R bytes,
// and back. False, with nothing written, when the profile is not usable.
bool PxCmykProfileToBgr(const uint8_t *Cmyk, uint8_t *Bgr, int Count);
bool PxCmykProfileFromBgr(const uint8_t *Bgr, uint8_t *Cmyk, int Count);

// Turns the profile off for its own lifetime, where the formulas are wanted.
class TCmykProfileOff {
public:
    TCmykProfileOff() : FWas(PxCmykProfileAllowed.exchange(false)) {}
    ~TCmykProfileOff() { PxCmykProfileAllowed = FWas; }
    TCmykProfileOff(const TCmykProfileOff &) = delete;
    TCmykProfileOff &operator=(const TCmykProfileOff &) = delete;

private:
    bool FWas;
};

#pragma once
// One ICC colour profile: the raw bytes as found in a file, the profile opened
// in the colour-management engine, and a transform from it to a second profile.
// The engine is LittleCMS. A profile object is used from one thread at a time.
#include "platform/classes/Streams.h"
#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <vector>

// Pixel kinds of the conversions (shared with the colour conversion routine of
// the parameter record).
enum TPxPixelKind : int {
    pkRGB = 0,         // bytes red, green, blue
    pkBGR = 1,         // bytes blue, green, red
    pkCMYKInverted = 2, // bytes C, M, Y, K, each 255 - ink
    pkCMYK = 3,
    pkCIELab = 4,      // bytes L x 2.55, a + 128, b + 128
    pkGray = 5,
    pkRGB48 = 6,       // three 16-bit samples, little-endian
    pkRGB48BE = 7,     // three 16-bit samples, big-endian
    pkThreeChannel = 8, // three bytes of any three-channel space (YCbCr in the conversion hook)
};

class TPxICC {
public:
    TPxICC() = default;
    ~TPxICC();
    TPxICC(const TPxICC &) = delete;
    TPxICC &operator=(const TPxICC &) = delete;

    // Clear, copy the bytes, open the profile and read its texts. Bytes the
    // engine refuses are kept all the same (IsValid is then false).
    void LoadFromMemory(const void *Data, int64_t Length);
    void Assign(const TPxICC &Source);
    // Releases transform and profile, frees the bytes, clears Applied.
    void Clear();
    bool IsValid() const { return FProfile != nullptr; }
    // The 32-bit little-endian length (unless NoLength), then the raw bytes.
    void SaveToStream(TStream &Stream, bool NoLength) const;

    bool HasTransform() const { return FTransform != nullptr; }
    // Deletes the transform; when there was one the pixels went through it and Applied is set.
    void FreeTransform();
    // Converts Count pixels of InputKind at Input into OutputKind at Output
    // through a transform from this profile to Destination's (perceptual
    // intent). A transform is reused while the kinds, Flags, Intent and the
    // destination stay the same. Output kinds pkBGR and pkCMYKInverted are
    // written; for any other output kind, when a profile is not open or the
    // spaces do not fit the kinds, nothing is converted and the result is
    // false. Input is not changed.
    bool Transform(TPxICC &Destination, int InputKind, int Count, void *Output, const void *Input, int Flags,
                   int Intent, int OutputKind);
    // Clear, then open the system's sRGB profile (built by the engine; no raw bytes).
    void LoadSystemSrgb();

    const std::vector<uint8_t> &Raw() const { return FRaw; }
    bool Applied() const { return FApplied; }
    // The "cprt" and "desc" texts of profiles longer than 128 bytes.
    const AnsiString &Notice() const { return FNotice; }
    const AnsiString &Description() const { return FDescription; }

private:
    void Open();
    void ReadTexts();

    std::vector<uint8_t> FRaw;
    void *FProfile = nullptr;   // cmsHPROFILE
    bool FApplied = false;
    int FInputKind = -1, FOutputKind = -1;
    int FIntent = 0, FFlags = 0;
    const void *FDestProfile = nullptr;
    void *FTransform = nullptr; // cmsHTRANSFORM
    AnsiString FNotice, FDescription;
};

// The colour management is linked in: always true.
bool LoadColorManagement();

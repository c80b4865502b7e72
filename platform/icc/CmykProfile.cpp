#include "platform/icc/CmykProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <mutex>

std::atomic<bool> PxCmykProfileAllowed{true};

namespace {

struct TCmykProfile {
    cmsHTRANSFORM ToRgb = nullptr;
    cmsHTRANSFORM FromRgb = nullptr;
};

// Opened once; kept for the life of the process.
const TCmykProfile *Opened()
{
    static TCmykProfile Profile;
    static std::once_flag Once;
    std::call_once(Once, [] {
        cmsHPROFILE Cmyk = cmsOpenProfileFromFile(PxCmykProfilePath(), "r");
        if (!Cmyk)
            return;
        cmsHPROFILE Srgb = cmsCreate_sRGBProfile();
        if (Srgb && cmsGetColorSpace(Cmyk) == cmsSigCmykData) {
            const cmsUInt32Number Flags = cmsFLAGS_NOCACHE;
            Profile.ToRgb = cmsCreateTransform(Cmyk, TYPE_CMYK_16, Srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, Flags);
            Profile.FromRgb = cmsCreateTransform(Srgb, TYPE_RGB_16, Cmyk, TYPE_CMYK_16, INTENT_PERCEPTUAL, Flags);
            if (!Profile.ToRgb || !Profile.FromRgb) {
                if (Profile.ToRgb)
                    cmsDeleteTransform(Profile.ToRgb);
                if (Profile.FromRgb)
                    cmsDeleteTransform(Profile.FromRgb);
                Profile = TCmykProfile();
            }
        }
        if (Srgb)
            cmsCloseProfile(Srgb);
        cmsCloseProfile(Cmyk);
    });
    return Profile.ToRgb ? &Profile : nullptr;
}

constexpr int Chunk = 512; // pixels per transform call

} // namespace

const char *PxCmykProfilePath() { return "/usr/share/color/icc/ghostscript/default_cmyk.icc"; }

bool PxCmykProfileUsable() { return PxCmykProfileAllowed && Opened(); }

bool PxCmykProfileToBgr(const uint8_t *Cmyk, uint8_t *Bgr, int Count)
{
    if (!PxCmykProfileAllowed)
        return false;
    const TCmykProfile *P = Opened();
    if (!P)
        return false;
    uint16_t In[Chunk * 4], Out[Chunk * 3];
    for (int Done = 0; Done < Count;) {
        const int N = std::min(Chunk, Count - Done);
        const uint8_t *S = Cmyk + int64_t(Done) * 4;
        for (int i = 0; i < N * 4; ++i)
            In[i] = uint16_t((255 - S[i]) * 257);
        cmsDoTransform(P->ToRgb, In, Out, cmsUInt32Number(N));
        uint8_t *D = Bgr + int64_t(Done) * 3;
        for (int i = 0; i < N; ++i) {
            D[3 * i] = uint8_t(Out[3 * i + 2] >> 8);
            D[3 * i + 1] = uint8_t(Out[3 * i + 1] >> 8);
            D[3 * i + 2] = uint8_t(Out[3 * i] >> 8);
        }
        Done += N;
    }
    return true;
}

bool PxCmykProfileFromBgr(const uint8_t *Bgr, uint8_t *Cmyk, int Count)
{
    if (!PxCmykProfileAllowed)
        return false;
    const TCmykProfile *P = Opened();
    if (!P)
        return false;
    uint16_t In[Chunk * 3], Out[Chunk * 4];
    for (int Done = 0; Done < Count;) {
        const int N = std::min(Chunk, Count - Done);
        const uint8_t *S = Bgr + int64_t(Done) * 3;
        for (int i = 0; i < N; ++i) {
            In[3 * i] = uint16_t(S[3 * i + 2] * 257);
            In[3 * i + 1] = uint16_t(S[3 * i + 1] * 257);
            In[3 * i + 2] = uint16_t(S[3 * i] * 257);
        }
        cmsDoTransform(P->FromRgb, In, Out, cmsUInt32Number(N));
        uint8_t *D = Cmyk + int64_t(Done) * 4;
        for (int i = 0; i < N * 4; ++i)
            D[i] = uint8_t(255 - (Out[i] >> 8));
        Done += N;
    }
    return true;
}

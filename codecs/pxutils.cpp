#include "codecs/pxutils.h"

#include <lcms2.h>

#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int ChannelsOfKind(int Kind)
{
    switch (Kind) {
    case pkGray: return 1;
    case pkCMYKInverted:
    case pkCMYK: return 4;
    case pkRGB:
    case pkBGR:
    case pkCIELab:
    case pkRGB48:
    case pkRGB48BE:
    case pkThreeChannel: return 3;
    default: return 0;
    }
}

// 16-bit engine format of a profile's own space, or 0 when it does not have Channels channels.
cmsUInt32Number FormatFor(cmsHPROFILE Profile, int Channels)
{
    const cmsColorSpaceSignature Space = cmsGetColorSpace(Profile);
    if (Channels == 0 || int(cmsChannelsOf(Space)) != Channels)
        return 0;
    const int Pt = _cmsLCMScolorSpace(Space);
    if (Pt == 0)
        return 0;
    return COLORSPACE_SH(cmsUInt32Number(Pt)) | CHANNELS_SH(cmsUInt32Number(Channels)) | BYTES_SH(2);
}

// Widens Count pixels of Kind to 16-bit samples in the profile's channel order.
void Widen(int Kind, const uint8_t *In, int Count, uint16_t *Out)
{
    const int n = ChannelsOfKind(Kind);
    for (int i = 0; i < Count; ++i, Out += n) {
        switch (Kind) {
        case pkBGR:
            Out[0] = uint16_t(In[2] * 257);
            Out[1] = uint16_t(In[1] * 257);
            Out[2] = uint16_t(In[0] * 257);
            In += 3;
            break;
        case pkCMYKInverted:
            for (int c = 0; c < 4; ++c)
                Out[c] = uint16_t((255 - In[c]) * 257);
            In += 4;
            break;
        case pkRGB48:
            for (int c = 0; c < 3; ++c)
                Out[c] = uint16_t(In[2 * c] | In[2 * c + 1] << 8);
            In += 6;
            break;
        case pkRGB48BE:
            for (int c = 0; c < 3; ++c)
                Out[c] = uint16_t(In[2 * c] << 8 | In[2 * c + 1]);
            In += 6;
            break;
        default:
            for (int c = 0; c < n; ++c)
                Out[c] = uint16_t(In[c] * 257);
            In += n;
            break;
        }
    }
}

} // namespace

TPxICC::~TPxICC()
{
    Clear();
}

void TPxICC::Open()
{
    if (!FRaw.empty())
        FProfile = cmsOpenProfileFromMem(FRaw.data(), cmsUInt32Number(FRaw.size()));
    ReadTexts();
}

void TPxICC::ReadTexts()
{
    const int64_t Len = int64_t(FRaw.size());
    if (Len <= 128)
        return;
    FNotice.clear();
    FDescription.clear();
    const uint8_t *p = FRaw.data();
    const int64_t Count = int32_t(BigEndian32(p + 128));
    if (Count > 1000 || Count < 0)
        return;
    for (int64_t i = 0; i < Count; ++i) {
        const int64_t Entry = 132 + i * 12;
        if (Entry + 12 > Len)
            break;
        const int64_t Offset = int32_t(BigEndian32(p + Entry + 4));
        const int64_t Size = int32_t(BigEndian32(p + Entry + 8));
        if (Offset < 0 || Size < 0 || Offset > Len || Size > Len - Offset)
            break;
        const bool IsCprt = std::memcmp(p + Entry, "cprt", 4) == 0;
        const bool IsDesc = std::memcmp(p + Entry, "desc", 4) == 0;
        if ((!IsCprt && !IsDesc) || Size >= 1000)
            continue;
        const int64_t Skip = IsCprt ? 8 : 12;
        if (Size <= Skip)
            continue;
        const char *Text = reinterpret_cast<const char *>(p + Offset + Skip);
        const size_t TextLen = strnlen(Text, size_t(Size - Skip));
        if (TextLen < 1000)
            (IsCprt ? FNotice : FDescription).assign(Text, TextLen);
    }
}

void TPxICC::LoadFromMemory(const void *Data, int64_t Length)
{
    Clear();
    if (Data && Length > 0) {
        const auto *b = static_cast<const uint8_t *>(Data);
        FRaw.assign(b, b + Length);
    }
    Open();
}

void TPxICC::Assign(const TPxICC &Source)
{
    if (&Source == this)
        return;
    const std::vector<uint8_t> Raw = Source.FRaw;
    LoadFromMemory(Raw.data(), int64_t(Raw.size()));
}

void TPxICC::Clear()
{
    FreeTransform();
    if (FProfile)
        cmsCloseProfile(FProfile);
    FProfile = nullptr;
    FRaw.clear();
    FNotice.clear();
    FDescription.clear();
    FApplied = false;
}

void TPxICC::SaveToStream(TStream &Stream, bool NoLength) const
{
    if (!NoLength) {
        const uint32_t n = uint32_t(FRaw.size());
        const uint8_t le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        Stream.WriteBuffer(le, 4);
    }
    if (!FRaw.empty())
        Stream.WriteBuffer(FRaw.data(), int64_t(FRaw.size()));
}

void TPxICC::FreeTransform()
{
    if (FTransform) {
        cmsDeleteTransform(FTransform);
        FTransform = nullptr;
        FApplied = true;
    }
}

bool TPxICC::Transform(TPxICC &Destination, int InputKind, int Count, void *Output, const void *Input, int Flags,
                       int Intent, int OutputKind)
{
    if (OutputKind != pkBGR && OutputKind != pkCMYKInverted)
        return false;
    if (!FTransform || FInputKind != InputKind || FOutputKind != OutputKind || FIntent != Intent ||
        FFlags != Flags || FDestProfile != Destination.FProfile) {
        FreeTransform();
        if (!FProfile || !Destination.FProfile)
            return false;
        const cmsUInt32Number InFormat = FormatFor(FProfile, ChannelsOfKind(InputKind));
        const cmsUInt32Number OutFormat = FormatFor(Destination.FProfile, ChannelsOfKind(OutputKind));
        if (!InFormat || !OutFormat)
            return false;
        FTransform = cmsCreateTransform(FProfile, InFormat, Destination.FProfile, OutFormat, INTENT_PERCEPTUAL,
                                        cmsFLAGS_HIGHRESPRECALC);
        if (!FTransform)
            return false;
        FInputKind = InputKind;
        FOutputKind = OutputKind;
        FIntent = Intent;
        FFlags = Flags;
        FDestProfile = Destination.FProfile;
    }
    if (Count <= 0)
        return true;
    const int InCh = ChannelsOfKind(InputKind), OutCh = ChannelsOfKind(OutputKind);
    std::vector<uint16_t> In(size_t(Count) * size_t(InCh)), Out(size_t(Count) * size_t(OutCh));
    Widen(InputKind, static_cast<const uint8_t *>(Input), Count, In.data());
    cmsDoTransform(FTransform, In.data(), Out.data(), cmsUInt32Number(Count));
    auto *o = static_cast<uint8_t *>(Output);
    const uint16_t *v = Out.data();
    for (int i = 0; i < Count; ++i, v += OutCh) {
        if (OutputKind == pkBGR) {
            o[0] = uint8_t(v[2] >> 8);
            o[1] = uint8_t(v[1] >> 8);
            o[2] = uint8_t(v[0] >> 8);
            o += 3;
        } else {
            for (int c = 0; c < 4; ++c)
                o[c] = uint8_t(255 - (v[c] >> 8));
            o += 4;
        }
    }
    return true;
}

void TPxICC::LoadSystemSrgb()
{
    Clear();
    FProfile = cmsCreate_sRGBProfile();
}

bool LoadColorManagement()
{
    return true;
}

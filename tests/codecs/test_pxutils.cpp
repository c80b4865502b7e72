// ICC profiles over LittleCMS.
#include "codecs/pxutils.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<uint8_t> &d, size_t at, uint32_t v)
{
    d[at] = uint8_t(v >> 24);
    d[at + 1] = uint8_t(v >> 16);
    d[at + 2] = uint8_t(v >> 8);
    d[at + 3] = uint8_t(v);
}

// A profile-shaped block: 128-byte header, a tag table, "cprt" and "desc" tags.
std::vector<uint8_t> TextProfile(uint32_t TagCount)
{
    std::vector<uint8_t> d(300, 0);
    Put32(d, 128, TagCount);
    std::memcpy(&d[132], "cprt", 4);
    Put32(d, 136, 200);
    Put32(d, 140, 30);
    std::memcpy(&d[144], "desc", 4);
    Put32(d, 148, 240);
    Put32(d, 152, 40);
    std::memcpy(&d[200], "text", 4);
    std::strcpy(reinterpret_cast<char *>(&d[208]), "No copyright");
    std::memcpy(&d[240], "desc", 4);
    Put32(d, 248, 11);
    std::strcpy(reinterpret_cast<char *>(&d[252]), "Test space");
    return d;
}

std::vector<uint8_t> SavedProfile(cmsHPROFILE h)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    std::vector<uint8_t> d(n);
    cmsSaveProfileToMem(h, d.data(), &n);
    cmsCloseProfile(h);
    return d;
}

} // namespace

TEST(PxICC, BytesTheEngineRefusesAreKeptButNotOpen)
{
    std::vector<uint8_t> junk(100, 0x5A);
    TPxICC icc;
    icc.LoadFromMemory(junk.data(), int64_t(junk.size()));
    EXPECT_EQ(icc.Raw().size(), 100u);
    EXPECT_FALSE(icc.IsValid());
    EXPECT_TRUE(icc.Notice().empty());
    TPxICC srgb;
    srgb.LoadSystemSrgb();
    uint8_t px[3] = {1, 2, 3}, out[3];
    EXPECT_FALSE(icc.Transform(srgb, pkBGR, 1, out, px, 0, 0, pkBGR));
}

TEST(PxICC, TextsFromCprtAndDescTags)
{
    std::vector<uint8_t> d = TextProfile(2);
    TPxICC icc;
    icc.LoadFromMemory(d.data(), int64_t(d.size()));
    EXPECT_EQ(icc.Notice(), "No copyright");
    EXPECT_EQ(icc.Description(), "Test space");

    std::vector<uint8_t> many = TextProfile(1001);
    icc.LoadFromMemory(many.data(), int64_t(many.size()));
    EXPECT_TRUE(icc.Notice().empty());
    EXPECT_TRUE(icc.Description().empty());

    // A tag that points past the end stops the walk without reading there.
    std::vector<uint8_t> bad = TextProfile(2);
    Put32(bad, 136, 290);
    icc.LoadFromMemory(bad.data(), int64_t(bad.size()));
    EXPECT_TRUE(icc.Notice().empty());
}

TEST(PxICC, SaveToStreamWritesLengthAndBytes)
{
    std::vector<uint8_t> d = TextProfile(2);
    TPxICC icc;
    icc.LoadFromMemory(d.data(), int64_t(d.size()));
    TMemoryStream s;
    icc.SaveToStream(s, false);
    EXPECT_EQ(s.GetSize(), 4 + 300);
    const auto *m = static_cast<const uint8_t *>(s.Memory());
    EXPECT_EQ(m[0] | m[1] << 8, 300);
    TMemoryStream t;
    icc.SaveToStream(t, true);
    EXPECT_EQ(t.GetSize(), 300);
}

TEST(PxICC, TransformReusesUntilTheKindsChangeAndKeepsTheInput)
{
    std::vector<uint8_t> bytes = SavedProfile(cmsCreate_sRGBProfile());
    TPxICC src, dst;
    src.LoadFromMemory(bytes.data(), int64_t(bytes.size()));
    dst.LoadSystemSrgb();
    ASSERT_TRUE(src.IsValid());
    EXPECT_TRUE(dst.Raw().empty());

    uint8_t in[6] = {10, 100, 200, 255, 0, 0};
    const std::vector<uint8_t> before(in, in + 6);
    uint8_t out[6] = {};
    ASSERT_TRUE(src.Transform(dst, pkBGR, 2, out, in, 0, 0, pkBGR));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], in[i], 1) << i; // sRGB to sRGB
    EXPECT_EQ(std::vector<uint8_t>(in, in + 6), before);
    EXPECT_TRUE(src.HasTransform());

    ASSERT_TRUE(src.Transform(dst, pkBGR, 1, out, in, 0, 0, pkBGR));
    EXPECT_FALSE(src.Applied()); // the same transform served again

    const uint8_t rgb[3] = {200, 100, 10};
    ASSERT_TRUE(src.Transform(dst, pkRGB, 1, out, rgb, 0, 0, pkBGR));
    EXPECT_TRUE(src.Applied()); // the first one was released
    EXPECT_NEAR(out[0], 10, 1);
    EXPECT_NEAR(out[2], 200, 1);

    // Output kinds that are not written, and spaces that do not fit, convert nothing.
    EXPECT_FALSE(src.Transform(dst, pkBGR, 1, out, in, 0, 0, pkGray));
    EXPECT_FALSE(src.Transform(dst, pkBGR, 1, out, in, 0, 0, pkCMYKInverted));
    src.FreeTransform();
    EXPECT_FALSE(src.HasTransform());
}

TEST(PxICC, LabProfileToSrgbMatchesLittleCms)
{
    std::vector<uint8_t> bytes = SavedProfile(cmsCreateLab4Profile(nullptr));
    TPxICC lab, srgb;
    lab.LoadFromMemory(bytes.data(), int64_t(bytes.size()));
    srgb.LoadSystemSrgb();
    const uint8_t in[3] = {uint8_t(50 * 2.55), 128 + 20, 128 - 30};
    uint8_t out[3];
    ASSERT_TRUE(lab.Transform(srgb, pkCIELab, 1, out, in, 0, 0, pkBGR));

    cmsHPROFILE l = cmsCreateLab4Profile(nullptr), s = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(l, TYPE_Lab_DBL, s, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    cmsCIELab v{in[0] * 100.0 / 255.0, 20.0, -30.0};
    uint8_t ref[3];
    cmsDoTransform(t, &v, ref, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], ref[c], 2) << c;
    cmsDeleteTransform(t);
    cmsCloseProfile(l);
    cmsCloseProfile(s);
}

TEST(PxICC, AssignCopiesTheBytes)
{
    std::vector<uint8_t> bytes = SavedProfile(cmsCreate_sRGBProfile());
    TPxICC a, b;
    a.LoadFromMemory(bytes.data(), int64_t(bytes.size()));
    b.Assign(a);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.Raw(), a.Raw());
    b.Clear();
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(b.Raw().empty());
}

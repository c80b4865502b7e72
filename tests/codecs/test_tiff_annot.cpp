// Imaging annotations of TIFF tag 32932: saving, loading, both integer
// layouts and damaged blocks.
#include "codecs/pximagingannot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes &b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

int32_t Get32(const uint8_t *p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

TPxImagingObject Mark(int32_t Type)
{
    TPxImagingObject o;
    for (size_t i = 0; i < o.Attributes.size(); ++i)
        o.Attributes[i] = uint8_t(i * 7 + Type);
    std::memcpy(o.Attributes.data(), &Type, 4);
    return o;
}

// A named block of the 16- or 32-bit layout.
void Named(Bytes &b, int32_t Type, const char *Name, const Bytes &Data, bool Layout16 = false)
{
    Put32(b, Type);
    Put32(b, 12);
    char name[8] = {};
    std::memcpy(name, Name, std::strlen(Name));
    b.insert(b.end(), name, name + 8);
    Put32(b, int32_t(Data.size()));
    if (Layout16)
        Put32(b, 0);
    b.insert(b.end(), Data.begin(), Data.end());
}

} // namespace

TEST(TiffAnnot, EmptyListSavesNoTag) { EXPECT_TRUE(ImagingAnnotSave(TPxImagingAnnot()).empty()); }

TEST(TiffAnnot, MarksRoundTrip)
{
    TPxImagingAnnot a;
    TPxImagingObject line = Mark(imStraightLine);
    line.Points = {{1, 2}, {30, -4}, {500, 600}};
    a.Objects.push_back(line);
    TPxImagingObject text = Mark(imTypedText);
    const int32_t height = 240;
    std::memcpy(text.Attributes.data() + 44, &height, 4);
    text.Text = "Ovix 批注";
    a.Objects.push_back(text);
    TPxImagingObject pic = Mark(imEmbeddedPicture);
    pic.Picture = std::make_unique<TPxBitmap>(5, 3, px24RGB);
    pic.Picture->Fill(TPxRGB{10, 20, 30});
    a.Objects.push_back(std::move(pic));
    a.Objects.push_back(Mark(6)); // a mark type kept by its attributes only

    const Bytes block = ImagingAnnotSave(a);
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(Get32(block.data()), 0);
    EXPECT_EQ(Get32(block.data() + 4), 1);
    EXPECT_EQ(Get32(block.data() + 8), 2); // the all-marks "OiGroup" block
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block.data() + 16)), "OiGroup");

    TPxImagingAnnot b;
    b.UserChanged = true;
    ImagingAnnotLoad(b, block.data(), int64_t(block.size()));
    EXPECT_FALSE(b.UserChanged);
    ASSERT_EQ(b.Objects.size(), 4u);
    EXPECT_EQ(b.Objects[0].Attributes, line.Attributes);
    ASSERT_EQ(b.Objects[0].Points.size(), 3u);
    EXPECT_EQ(b.Objects[0].Points[1].X, 30);
    EXPECT_EQ(b.Objects[0].Points[1].Y, -4);
    EXPECT_EQ(b.Objects[1].Text, "Ovix 批注");
    EXPECT_EQ(Get32(b.Objects[1].Attributes.data() + 44), height); // same screen
    ASSERT_TRUE(b.Objects[2].Picture);
    EXPECT_EQ(b.Objects[2].Picture->Width(), 5);
    EXPECT_EQ(b.Objects[2].Picture->Height(), 3);
    EXPECT_EQ(b.Objects[2].Picture->GetPixelRGB(4, 2), (TPxRGB{10, 20, 30}));
    EXPECT_EQ(b.Objects[3].Attributes, a.Objects[3].Attributes);

    // Loading appends; Assign copies deeply.
    ImagingAnnotLoad(b, block.data(), int64_t(block.size()));
    EXPECT_EQ(b.Objects.size(), 8u);
    TPxImagingAnnot c;
    c.Assign(b);
    b.Clear();
    ASSERT_EQ(c.Objects.size(), 8u);
    EXPECT_EQ(c.Objects[2].Picture->Width(), 5);
}

TEST(TiffAnnot, SixteenBitLayoutAndDroppedMarks)
{
    Bytes b;
    Put32(b, 0);
    Put32(b, 0); // 16-bit layout: 4 more bytes in every named block header
    Named(b, 2, "OiGroup", {'0', 0}, true);
    Put32(b, 5);
    Put32(b, 164);
    Bytes attr(164, 0);
    attr[0] = imFreehandLine;
    b.insert(b.end(), attr.begin(), attr.end());
    Bytes points;
    Put32(points, 2);
    Put32(points, 2);
    for (int v : {7, 8, 9, 10})
        Put32(points, v);
    Named(b, 6, "OiAnoDat", points, true);
    Put32(b, 5); // a mark of type 0: dropped
    Put32(b, 164);
    b.insert(b.end(), 164, 0);
    TPxImagingAnnot a;
    ImagingAnnotLoad(a, b.data(), int64_t(b.size()));
    ASSERT_EQ(a.Objects.size(), 1u);
    ASSERT_EQ(a.Objects[0].Points.size(), 2u);
    EXPECT_EQ(a.Objects[0].Points[1].X, 9);
    EXPECT_EQ(a.Objects[0].Points[1].Y, 10);
}

TEST(TiffAnnot, DamagedBlocksStayInside)
{
    TPxImagingAnnot a;
    TPxImagingObject line = Mark(imStraightLine);
    line.Points = {{1, 2}, {3, 4}};
    a.Objects.push_back(line);
    a.Objects.push_back(Mark(imTextStamp));
    const Bytes good = ImagingAnnotSave(a);

    // Every truncation, read from an exactly sized copy.
    for (size_t n = 0; n <= good.size(); ++n) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[n + 1]);
        std::memcpy(copy.get(), good.data(), n);
        TPxImagingAnnot t;
        ImagingAnnotLoad(t, copy.get(), int64_t(n));
        EXPECT_LE(t.Objects.size(), 2u);
    }

    // Negative and oversized data sizes end the reading; the marks before stay.
    for (int32_t bad : {-12, 0x7FFFFFF0}) {
        Bytes b;
        Put32(b, 0);
        Put32(b, 1);
        Put32(b, 5);
        Put32(b, 164);
        Bytes attr(164, 0);
        attr[0] = imStraightLine;
        b.insert(b.end(), attr.begin(), attr.end());
        Bytes pts;
        Put32(pts, 1000000); // a point count far beyond the block
        Put32(pts, 1000000);
        Put32(pts, 5);
        Put32(pts, 6);
        Named(b, 6, "OiAnoDat", pts);
        Put32(b, 5);
        Put32(b, 164);
        b.insert(b.end(), attr.begin(), attr.end());
        Named(b, 6, "OiAnoDat", {1, 2, 3});
        std::memcpy(b.data() + b.size() - 3 - 4, &bad, 4);
        TPxImagingAnnot t;
        ImagingAnnotLoad(t, b.data(), int64_t(b.size()));
        ASSERT_EQ(t.Objects.size(), 2u);
        ASSERT_EQ(t.Objects[0].Points.size(), 1u); // only the pairs present
        EXPECT_EQ(t.Objects[0].Points[0].X, 5);
        EXPECT_TRUE(t.Objects[1].Points.empty());
    }

    // A text mark whose creation scale is 0 keeps its stored font height.
    Bytes b;
    Put32(b, 0);
    Put32(b, 1);
    Put32(b, 5);
    Put32(b, 164);
    Bytes attr(164, 0);
    attr[0] = imTypedText;
    attr[44] = 99;
    b.insert(b.end(), attr.begin(), attr.end());
    Bytes text;
    for (int v : {0, 1000, 0, 2})
        Put32(text, v);
    text.insert(text.end(), {'h', 'i', 0});
    Named(b, 6, "OiAnText", text);
    TPxImagingAnnot t;
    ImagingAnnotLoad(t, b.data(), int64_t(b.size()));
    ASSERT_EQ(t.Objects.size(), 1u);
    EXPECT_EQ(t.Objects[0].Text, "hi");
    EXPECT_EQ(Get32(t.Objects[0].Attributes.data() + 44), 99);
}

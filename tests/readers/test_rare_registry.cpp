// Format list, registration with the picture class, shared routines and the
// reader base.
#include "readers/RareFormats.h"
#include "readers/PCDPPMReaders.h"
#include "readers/RLAPSPReaders.h"
#include "readers/SimpleReaders.h"
#include <gtest/gtest.h>

namespace {

class TProbeA : public TRareGraphic {
public:
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TProbeA>(); }
};
class TProbeB : public TRareGraphic {
public:
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TProbeB>(); }
};

bool PictureMakes(const char *Ext, std::type_index Class)
{
    const std::unique_ptr<TGraphic> G = TPicture::CreateGraphicForExtension(QString::fromLatin1(Ext));
    return G && std::type_index(typeid(*G)) == Class;
}

QString DescriptionOf(const char *Ext)
{
    for (const TFileFormatInfo &F : TPicture::FileFormats())
        if (F.Extension == QLatin1String(Ext))
            return F.Description;
    return {};
}

}  // namespace

TEST(FormatList, RegistersAndLooksUp)
{
    TFileFormatList L;
    L.RegisterFormat(QStringLiteral("pa1"), QStringLiteral("Probe A"), QString(), fkRaster, false,
                     GraphicClassOf<TProbeA>());
    L.RegisterFormat(QStringLiteral("pa2"), QString(), QStringLiteral("Probe A two"), fkRaster, false,
                     GraphicClassOf<TProbeA>());
    EXPECT_EQ(L.IndexOfExtension(QStringLiteral("PA2")), 1);
    EXPECT_EQ(L.IndexOfExtension(QString()), -1);
    EXPECT_EQ(L.IndexOfClass(typeid(TProbeA)), 0);
    EXPECT_EQ(L.IndexOfClass(typeid(TProbeB)), -1);
    ASSERT_EQ(L.ClassEntries().size(), 1u);
    EXPECT_EQ(L.ClassEntries()[0]->UseCount, 2);
    EXPECT_TRUE(PictureMakes("PA1", typeid(TProbeA)));
    EXPECT_EQ(DescriptionOf("pa1"), QStringLiteral("Probe A"));
    EXPECT_EQ(DescriptionOf("pa2"), QStringLiteral("Probe A two"));

    try {
        L.RegisterFormat(QStringLiteral("PA1"), QString(), QString(), fkRaster, false, GraphicClassOf<TProbeB>());
        ADD_FAILURE();
    } catch (const EInvalidGraphic &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Attempt to register PA1 twice."));
    }
    L.RegisterFormat(QString(), QString(), QString(), fkRaster, false, GraphicClassOf<TProbeB>());
    EXPECT_EQ(L.ExtensionEntries().size(), 2u);

    // Replacing moves the extension to the new class; the texts stay.
    L.RegisterFormat(QStringLiteral("pa1"), QStringLiteral("Probe B"), QString(), fkVector, true,
                     GraphicClassOf<TProbeB>());
    EXPECT_EQ(L.ExtensionEntries()[0]->ClassRef->EntryClass.Key, std::type_index(typeid(TProbeB)));
    EXPECT_EQ(L.ExtensionEntries()[0]->Kinds, fkRaster);
    EXPECT_TRUE(PictureMakes("pa1", typeid(TProbeB)));
    L.RegisterFormat(QStringLiteral("pa2"), QString(), QString(), fkRaster, true, GraphicClassOf<TProbeB>());
    EXPECT_EQ(L.IndexOfClass(typeid(TProbeA)), -1);  // no extension left
    EXPECT_EQ(L.ClassEntries()[0]->UseCount, 2);

    L.UnregisterFormat(QStringLiteral("none"), typeid(TProbeB));  // silent
    L.UnregisterFormat(QStringLiteral("pa1"), typeid(TProbeB));
    EXPECT_EQ(L.ClassEntries()[0]->UseCount, 1);
    L.UnregisterFormat(QString(), typeid(TProbeB));
    EXPECT_TRUE(L.ClassEntries().empty());
    EXPECT_TRUE(L.ExtensionEntries().empty());
    EXPECT_FALSE(PictureMakes("pa2", typeid(TProbeB)));
    TPicture::UnregisterGraphicClass<TProbeA>();
}

TEST(FormatList, LeavesRegistrationsItDidNotMake)
{
    {
        TFileFormatList L;
        L.RegisterFormat(QStringLiteral("bmp"), QStringLiteral("Windows bitmaps"), QString(), fkRaster, false,
                         GraphicClassOf<TBitmap>());
        L.RegisterFormat(QStringLiteral("dib"), QString(), QString(), fkRaster, false, GraphicClassOf<TBitmap>());
        EXPECT_TRUE(PictureMakes("dib", typeid(TBitmap)));
    }
    EXPECT_FALSE(PictureMakes("dib", typeid(TBitmap)));
    EXPECT_TRUE(PictureMakes("bmp", typeid(TBitmap)));  // the platform's own registration
}

TEST(FormatList, StartAndShutDown)
{
    RegisterRareGraphics();
    RegisterRareGraphics();  // only counts
    ASSERT_NE(FormatRegistry(), nullptr);
    const auto ViewerRows = std::count_if(RareFormatTable().begin(), RareFormatTable().end(),
                                          [](const TRareFormatRow &R) { return !R.FullSetOnly; });
    EXPECT_EQ(FormatRegistry()->ExtensionEntries().size(), size_t(ViewerRows));
    EXPECT_EQ(TPicture::CreateGraphicForExtension(QStringLiteral("tif")), nullptr);  // full set only
    struct {
        const char *Ext;
        std::type_index Class;
        const char *Description;
    } Rows[] = {{"sgi", typeid(TSGIGraphic), "SGI true color images"},
                {"rgba", typeid(TSGIGraphic), "SGI true color images with alpha"},
                {"bw", typeid(TSGIGraphic), "SGI black/white images"},
                {"cel", typeid(TAutodeskGraphic), "Autodesk images"},
                {"pic", typeid(TAutodeskGraphic), "Autodesk images"},
                {"cut", typeid(TCUTGraphic), "Dr. Halo images"},
                {"rpf", typeid(TRLAGraphic), "Alias/Wavefront images"},
                {"rla", typeid(TRLAGraphic), "Alias/Wavefront images"},
                {"pcd", typeid(TPCDGraphic), "Kodak Photo-CD images"},
                {"psp", typeid(TPSPGraphic), "Paintshop Pro images"},
                {"rle", typeid(TBitmap), "Run length encoded Windows bitmaps"},
                {"dib", typeid(TBitmap), "Device independant Windows bitmaps"}};
    for (const auto &R : Rows) {
        EXPECT_TRUE(PictureMakes(R.Ext, R.Class)) << R.Ext;
        EXPECT_EQ(DescriptionOf(R.Ext), QString::fromLatin1(R.Description)) << R.Ext;
    }
    UnregisterRareGraphics();
    EXPECT_TRUE(PictureMakes("sgi", typeid(TSGIGraphic)));
    UnregisterRareGraphics();
    EXPECT_EQ(FormatRegistry(), nullptr);
    for (const auto &R : Rows)
        EXPECT_EQ(TPicture::CreateGraphicForExtension(QString::fromLatin1(R.Ext)), nullptr) << R.Ext;
    EXPECT_TRUE(PictureMakes("bmp", typeid(TBitmap)));
    UnregisterRareGraphics();  // one too many: nothing happens
    RegisterRareGraphics(TRareReaderSet::Full);
    EXPECT_TRUE(PictureMakes("rgb", typeid(TSGIGraphic)));
    UnregisterRareGraphics();
}

TEST(ReaderBase, PropertiesResetAndCopy)
{
    TSGIGraphic A;
    EXPECT_FALSE(A.CanLoadFile(QStringLiteral(OVIX_SOURCE_DIR "/CMakeLists.txt")));
    EXPECT_THROW(A.CanLoadFile(QStringLiteral("/nonexistent/x.sgi")), EFOpenError);
    TProbeA P;
    TCustomMemoryStream Empty;
    EXPECT_FALSE(P.CanLoadStream(Empty));
    EXPECT_FALSE(P.ReadProperties(Empty, 0));
    EXPECT_FLOAT_EQ(P.Properties().GammaOfFile, 1.0f);
    EXPECT_EQ(P.Properties().Scheme, scUndefined);
}

TEST(SharedRoutines, ByteOrderAndPredictors)
{
    EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
    uint8_t W[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapWords(W, 2);
    EXPECT_EQ(std::vector<uint8_t>(W, W + 8), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6, 7, 8}));
    SwapLongs(W + 4, 1);
    EXPECT_EQ(std::vector<uint8_t>(W + 4, W + 8), (std::vector<uint8_t>{8, 7, 6, 5}));

    std::vector<uint8_t> Row = {10, 1, 255, 2};
    UndoPredictor1(Row.data(), 3);
    EXPECT_EQ(Row, (std::vector<uint8_t>{10, 11, 10, 12}));
    Row = {1, 2, 3, 1, 1, 1, 0, 0, 0};
    UndoPredictor3(Row.data(), 2);
    EXPECT_EQ(Row, (std::vector<uint8_t>{1, 2, 3, 2, 3, 4, 2, 3, 4}));
    Row = {1, 2, 3, 4, 1, 1, 1, 1};
    UndoPredictor4(Row.data(), 1);
    EXPECT_EQ(Row, (std::vector<uint8_t>{1, 2, 3, 4, 2, 3, 4, 5}));
}

TEST(SharedRoutines, UpsampleDoublesAPlane)
{
    // 3 x 2 samples in a plane of 6 x 4 (scan length 6).
    std::vector<uint8_t> Plane(24, 0xEE);
    const uint8_t In[2][3] = {{0, 10, 20}, {100, 110, 121}};
    for (int R = 0; R < 2; ++R)
        std::copy(In[R], In[R] + 3, Plane.begin() + R * 6);
    Upsample2x(3, 2, 6, Plane.data());
    const std::vector<uint8_t> Want = {
        0,  5,  10, 15, 20, 20,   // row 0 spread
        50, 55, 60, 65, 71, 71,   // between: vertical and diagonal averages
        100, 105, 110, 116, 121, 121,  // row 1 spread
        100, 105, 110, 116, 121, 121,  // last row copied
    };
    EXPECT_EQ(Plane, Want);
}

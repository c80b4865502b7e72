// TGraphic and TPicture: the format registry, loading by extension,
// conversion to bitmaps, safe saving.
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/FileSizeLimit.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A tiny picture class: "TGX", width, height, colour index into Colors.
class TTestGraphic : public TGraphic {
public:
    static constexpr TColor Colors[] = {clRed, clLime, clBlue};

    QString ClassName() const override { return QStringLiteral("TTestGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTestGraphic>(); }

    void Assign(const TGraphic &Source) override
    {
        if (auto *T = dynamic_cast<const TTestGraphic *>(&Source)) {
            FW = T->FW;
            FH = T->FH;
            FColor = T->FColor;
            Changed();
            return;
        }
        TGraphic::Assign(Source);
    }
    bool Empty() const override { return FW == 0 || FH == 0; }
    int Width() const override { return FW; }
    int Height() const override { return FH; }
    void SetWidth(int V) override { FW = V; }
    void SetHeight(int V) override { FH = V; }
    TColor Color() const { return Colors[FColor]; }

    void LoadFromStream(TStream &S) override
    {
        Progress(this, psStarting, 0, false, QRect(), QStringLiteral("Loading..."));
        uint8_t D[6];
        if (S.Read(D, 6) != 6 || D[0] != 'T' || D[1] != 'G' || D[2] != 'X' || D[5] > 2)
            throw EInvalidGraphic(QStringLiteral("Not a test graphic"));
        FW = D[3];
        FH = D[4];
        FColor = D[5];
        Progress(this, psEnding, 100, true, QRect(), QStringLiteral("Loading..."));
        Changed();
    }
    void SaveToStream(TStream &S) override
    {
        const uint8_t D[6] = {'T', 'G', 'X', uint8_t(FW), uint8_t(FH), uint8_t(FColor)};
        S.WriteBuffer(D, 3);
        if (FailMidway)
            throw EWriteError(QStringLiteral("Stream write error"));
        S.WriteBuffer(D + 3, 3);
    }

    bool FailMidway = false;
    int FW = 0, FH = 0, FColor = 0;

protected:
    void Draw(TCanvas &C, const QRect &R) override
    {
        C.Brush.Style = bsSolid;
        C.Brush.Color = Color();
        C.FillRect(R);
    }
};

class TOtherGraphic : public TTestGraphic {
public:
    QString ClassName() const override { return TGraphic::ClassName(); }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TOtherGraphic>(); }
};

void WriteBytes(const QString &Name, const QByteArray &Data)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

QByteArray ReadBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

class GraphicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TPicture::RegisterFileFormat<TTestGraphic>(QStringLiteral("tgx"), QStringLiteral("Test graphics"));
    }
    void TearDown() override
    {
        TPicture::UnregisterGraphicClass<TTestGraphic>();
        TPicture::UnregisterGraphicClass<TOtherGraphic>();
    }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

    QTemporaryDir Dir;
};

}  // namespace

TEST_F(GraphicTest, LoadPicksTheClassByExtension)
{
    const QString File = Path("photo.TGX");  // letter case of the extension is ignored
    WriteBytes(File, QByteArray("TGX\x05\x03\x02", 6));
    TPicture P;
    int Changes = 0;
    std::vector<TProgressStage> Stages;
    P.OnChange = [&](void *) { ++Changes; };
    P.OnProgress = [&](void *, TProgressStage Stage, uint8_t, bool, const QRect &, const QString &Msg) {
        EXPECT_EQ(Msg, QStringLiteral("Loading..."));
        Stages.push_back(Stage);
    };
    P.LoadFromFile(File);
    auto *G = dynamic_cast<TTestGraphic *>(P.Graphic());
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(P.Width(), 5);
    EXPECT_EQ(P.Height(), 3);
    EXPECT_EQ(G->Color(), clBlue);
    EXPECT_GE(Changes, 1);
    EXPECT_EQ(Stages, (std::vector<TProgressStage>{psStarting, psEnding}));

    // Later changes of the graphic reach the picture.
    const int Before = Changes;
    G->SetTransparent(true);
    EXPECT_EQ(Changes, Before + 1);
}

TEST_F(GraphicTest, UnknownExtensionAndFailedLoads)
{
    struct Case {
        const char *Name;
        QString Message;
    };
    for (const Case &C : {Case{"picture.xyz", QStringLiteral("Unknown picture file extension (.xyz)")},
                          Case{"noextension", QStringLiteral("Unknown picture file extension (.)")}}) {
        TPicture P;
        try {
            P.LoadFromFile(Path(C.Name));
            ADD_FAILURE() << C.Name;
        } catch (const EInvalidGraphic &E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }

    // A failed load keeps the picture that was there.
    TPicture P;
    WriteBytes(Path("good.tgx"), QByteArray("TGX\x02\x02\x00", 6));
    WriteBytes(Path("bad.tgx"), QByteArray("NOPE"));
    P.LoadFromFile(Path("good.tgx"));
    TGraphic *Old = P.Graphic();
    EXPECT_THROW(P.LoadFromFile(Path("bad.tgx")), EInvalidGraphic);
    EXPECT_THROW(P.LoadFromFile(Path("missing.tgx")), EFOpenError);
    EXPECT_EQ(P.Graphic(), Old);
}

TEST_F(GraphicTest, RegistryOrderAndRemoval)
{
    EXPECT_NE(dynamic_cast<TBitmap *>(TPicture::CreateGraphicForExtension(QStringLiteral(".BMP")).get()), nullptr);
    EXPECT_NE(dynamic_cast<TTestGraphic *>(TPicture::CreateGraphicForExtension(QStringLiteral("tgx")).get()), nullptr);

    // A later registration of an extension takes precedence; removing it uncovers the earlier one.
    TPicture::RegisterFileFormat(QStringLiteral("TGX"), QStringLiteral("Other"),
                                 [] { return std::make_unique<TOtherGraphic>(); });
    EXPECT_NE(dynamic_cast<TOtherGraphic *>(TPicture::CreateGraphicForExtension(QStringLiteral("tgx")).get()), nullptr);
    int Seen = 0;
    for (const TFileFormatInfo &F : TPicture::FileFormats())
        if (F.Extension == QStringLiteral("tgx")) {
            ++Seen;
            EXPECT_EQ(F.Description, QStringLiteral("Other"));
            EXPECT_EQ(F.ClassKey, std::type_index(typeid(TOtherGraphic)));
        }
    EXPECT_EQ(Seen, 1);
    TPicture::UnregisterGraphicClass<TOtherGraphic>();
    EXPECT_NE(dynamic_cast<TTestGraphic *>(TPicture::CreateGraphicForExtension(QStringLiteral("tgx")).get()), nullptr);

    // Registering a class again for an extension changes nothing: the class
    // registered later keeps precedence.
    TPicture::RegisterFileFormat<TOtherGraphic>(QStringLiteral("tgx"), QStringLiteral("Other"));
    TPicture::RegisterFileFormat<TTestGraphic>(QStringLiteral("tgx"), QStringLiteral("Test graphics"));
    EXPECT_NE(dynamic_cast<TOtherGraphic *>(TPicture::CreateGraphicForExtension(QStringLiteral("tgx")).get()), nullptr);
    TPicture::UnregisterGraphicClass<TOtherGraphic>();

    const QString Filter = TPicture::GraphicFilter();
    EXPECT_TRUE(Filter.startsWith(QStringLiteral("All (*.bmp;"))) << Filter.toStdString();
    EXPECT_TRUE(Filter.contains(QStringLiteral("|Bitmaps (*.bmp)|*.bmp"))) << Filter.toStdString();
    EXPECT_TRUE(Filter.contains(QStringLiteral("|Test graphics (*.tgx)|*.tgx"))) << Filter.toStdString();
    EXPECT_TRUE(TPicture::GraphicFileMask().contains(QStringLiteral("*.tgx")));

    TPicture::UnregisterFileFormat(QStringLiteral(".tgx"));
    EXPECT_EQ(TPicture::CreateGraphicForExtension(QStringLiteral("tgx")), nullptr);
    EXPECT_FALSE(TPicture::GraphicFilter().contains(QStringLiteral("tgx")));
}

TEST_F(GraphicTest, RegistryIsSafeAcrossThreads)
{
    std::atomic<bool> Stop = false;
    std::atomic<int> Misses = 0;
    std::vector<std::thread> Readers;
    for (int T = 0; T < 3; ++T)
        Readers.emplace_back([&] {
            while (!Stop)
                if (!TPicture::CreateGraphicForExtension(QStringLiteral("bmp")))
                    ++Misses;
        });
    for (int I = 0; I < 300; ++I) {
        TPicture::RegisterFileFormat<TOtherGraphic>(QStringLiteral("oth"), QStringLiteral("Other"));
        TPicture::UnregisterGraphicClass<TOtherGraphic>();
    }
    Stop = true;
    for (std::thread &T : Readers)
        T.join();
    EXPECT_EQ(Misses, 0);
}

TEST_F(GraphicTest, BitmapsLoadThroughThePicture)
{
    TBitmap A;
    A.SetPixelFormat(pf24bit);
    A.SetSize(3, 2);
    A.Canvas().SetPixels(2, 1, clFuchsia);
    A.SaveToFile(Path("x.Bmp"));
    TPicture P;
    P.LoadFromFile(Path("x.Bmp"));
    auto *B = dynamic_cast<TBitmap *>(P.Graphic());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(&P.Bitmap(), B);
    EXPECT_EQ(B->Canvas().Pixels(2, 1), clFuchsia);
}

TEST_F(GraphicTest, PictureConvertsToBitmapAndCopies)
{
    TPicture P;
    EXPECT_EQ(P.Width(), 0);
    auto G = std::make_unique<TTestGraphic>();
    G->FW = 3;
    G->FH = 2;
    G->FColor = 1;
    P.SetGraphic(std::move(G));

    TPicture Copy;
    Copy.Assign(P);
    ASSERT_NE(dynamic_cast<TTestGraphic *>(Copy.Graphic()), nullptr);
    EXPECT_NE(Copy.Graphic(), P.Graphic());
    EXPECT_EQ(Copy.Width(), 3);

    // The graphic is drawn into a 24-bit bitmap that replaces it.
    TBitmap &B = P.Bitmap();
    EXPECT_EQ(P.Graphic(), &B);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Height(), 2);
    EXPECT_EQ(B.Canvas().Pixels(2, 1), clLime);
    EXPECT_EQ(dynamic_cast<TTestGraphic *>(Copy.Graphic())->Color(), clLime);

    TPicture Empty;
    EXPECT_TRUE(Empty.Bitmap().Empty());
}

TEST_F(GraphicTest, AssignBetweenClasses)
{
    TTestGraphic G;
    G.FW = 2;
    G.FH = 2;
    G.FColor = 2;
    TBitmap B;
    B.SetPixelFormat(pf8bit);
    B.SetSize(9, 9);
    B.Assign(G);  // drawn; the bitmap keeps its declared format
    EXPECT_EQ(B.PixelFormat(), pf8bit);
    EXPECT_EQ(B.Width(), 2);
    EXPECT_EQ(B.Canvas().Pixels(1, 1), clBlue);

    try {
        G.Assign(B);
        ADD_FAILURE();
    } catch (const EConvertError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TBitmap to a TTestGraphic"));
    }
    TOtherGraphic O;
    EXPECT_TRUE(O.ClassName().endsWith(QStringLiteral("TOtherGraphic"))) << O.ClassName().toStdString();
}

TEST_F(GraphicTest, ModifiedFlag)
{
    TTestGraphic G;
    int Changes = 0;
    G.OnChange = [&](void *) { ++Changes; };
    EXPECT_FALSE(G.Modified());
    G.SetModified(true);
    EXPECT_TRUE(G.Modified());
    EXPECT_EQ(Changes, 1);
    G.SetModified(false);
    EXPECT_FALSE(G.Modified());
    EXPECT_EQ(Changes, 1);
    G.SetTransparent(false);  // unchanged: no notification
    EXPECT_EQ(Changes, 1);
}

// A save that fails part-way leaves the existing file as it was.
TEST_F(GraphicTest, FailedSaveKeepsTheOldFile)
{
    const QString File = Path("keep.tgx");
    WriteBytes(File, QByteArray("ORIGINAL"));
    TTestGraphic G;
    G.FW = 1;
    G.FH = 1;
    G.FailMidway = true;
    EXPECT_THROW(G.SaveToFile(File), EWriteError);
    EXPECT_EQ(ReadBytes(File), QByteArray("ORIGINAL"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.tgx")});

    G.FailMidway = false;
    G.SaveToFile(File);
    EXPECT_EQ(ReadBytes(File), QByteArray("TGX\x01\x01\x00", 6));
    EXPECT_THROW(G.SaveToFile(Path("no/such/folder/x.tgx")), EFCreateError);
}

// A disk that fills while the last buffered bytes go out: the save fails and
// the old file stays, for pictures and for memory streams alike.
TEST_F(GraphicTest, FullDiskKeepsTheOldFile)
{
    const QString File = Path("full.tgx");
    WriteBytes(File, QByteArray("ORIGINAL"));
    TTestGraphic G;
    G.FW = 1;
    G.FH = 1;
    TMemoryStream Big;
    Big.SetSize(1000);
    {
        TFileSizeLimit Full(3);
        EXPECT_THROW(G.SaveToFile(File), EFCreateError);
        EXPECT_THROW(Big.SaveToFile(File), Exception);
    }
    EXPECT_EQ(ReadBytes(File), QByteArray("ORIGINAL"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.tgx")});
}

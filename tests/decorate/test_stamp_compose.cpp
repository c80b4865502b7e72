// Stamp composition: first size and place, the size scale, picture layers with
// masks, effects, text layers, flattening, OK, and the layer view's mouse.
#include "core/ui/uZyMsgBox.h"
#include "decorate/uArtText.h"
#include "decorate/uStampCompose.h"
#include "decorate/ui/uStampComposer.h"
#include "decorate/ui/uStampLayerView.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Random.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TPxRGB Px(const TPxBitmap &B, int X, int Y)
{
    return B.GetPixelRGB(X, Y);
}

uint8_t AlphaAt(TPxBitmap &B, int X, int Y)
{
    return B.AlphaChannel().ScanLine(Y)[X];
}

void SetPicture(TStampLayerList &Layers, int W, int H, TPxRGB Colour = {255, 255, 255})
{
    Layers.Base().Bitmap.Allocate(W, H, px24RGB);
    Layers.Base().Bitmap.Fill(Colour);
}

// A stamp layer with an opaque bitmap of one colour.
TStampLayer &AddSolid(TStampLayerList &Layers, int W, int H, TPxRGB Colour)
{
    TStampLayer &L = Layers.Layer(Layers.Add());
    L.Bitmap.Allocate(W, H, px24RGB);
    L.Bitmap.Fill(Colour);
    L.Bitmap.AlphaChannel();
    return L;
}

QString SaveImage(const QDir &Dir, const QString &Name, const QImage &Image)
{
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(Image.save(Path)) << Path.toStdString();
    return Path;
}

QImage Solid(int W, int H, QRgb Colour, QImage::Format Format = QImage::Format_RGB32)
{
    QImage I(W, H, Format);
    I.fill(QColor::fromRgba(Colour));
    return I;
}

// Answers every message box, keeping the texts.
struct MessageLog {
    QStringList Texts;
    MessageLog()
    {
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Texts << Text;
            return QMessageBox::Ok;
        });
    }
    ~MessageLog() { SetMessageBoxHook({}); }
};

} // namespace

// ---- size and place ----

TEST(StampGeometry, FirstSize)
{
    struct Case {
        QSize B, P;
        int Zoom;
        QSize Expected;
    } Cases[] = {
        {{40, 20}, {1000, 800}, 50, {320, 160}},   // shorter side 80 screen pixels
        {{20, 40}, {1000, 800}, 50, {160, 320}},
        {{40, 20}, {1000, 800}, 400, {40, 20}},    // zoomed in: own size
        {{200, 50}, {1000, 800}, 50, {200, 50}},   // already 100 screen pixels wide
        {{3000, 1000}, {1000, 800}, 100, {1000, 333}},
        {{1000, 3000}, {1000, 800}, 100, {266, 800}},
        {{8, 4}, {1000, 800}, 200, {20, 20}},      // at least 20 x 20
    };
    for (const Case &C : Cases)
        EXPECT_EQ(FirstStampSize(C.B, C.P, C.Zoom), C.Expected) << C.B.width() << "x" << C.B.height() << " @" << C.Zoom;
}

TEST(StampGeometry, PlacingATurnedLayer)
{
    struct Case {
        int Where;
        QPoint Start, Expected;
    } Cases[] = {
        {1, {0, 0}, {-25, 25}},
        {2, {0, 0}, {-25, 525}},
        {3, {0, 0}, {725, 25}},
        {4, {0, 0}, {725, 525}},
        {0, {0, 0}, {350, 275}},
        {-1, {-200, 900}, {-25, 525}}, // brought back inside
        {-1, {10, 10}, {10, 10}},      // already inside
    };
    for (const Case &C : Cases) {
        TStampLayer L;
        L.Width = 100;
        L.Height = 50;
        L.Rotation = 90;
        L.PosX = C.Start.x();
        L.PosY = C.Start.y();
        PlaceStampLayer(L, QSize(800, 600), C.Where);
        EXPECT_EQ(QPoint(L.PosX, L.PosY), C.Expected) << "where " << C.Where;
        EXPECT_TRUE(L.Touched);
    }
    TStampLayer Big;
    Big.Width = 1600;
    Big.Height = 600;
    PlaceStampLayer(Big, QSize(800, 600), 0);
    EXPECT_EQ(QSize(Big.Width, Big.Height), QSize(800, 300));
    EXPECT_EQ(QPoint(Big.PosX, Big.PosY), QPoint(0, 150));
}

TEST(StampGeometry, SizeSliderScale)
{
    const std::pair<int, int> Marks[] = {{1, 1}, {100, 100}, {150, 200}, {200, 300}, {250, 450}, {300, 600}, {400, 1000}};
    for (auto [Pos, Percent] : Marks) {
        EXPECT_EQ(StampSizePercent(Pos), Percent) << Pos;
        EXPECT_EQ(StampSizeSliderPos(Percent), Pos) << Percent;
    }

    TStampLayer L;
    L.Bitmap.Allocate(40, 20, px24RGB);
    L.Width = 80;
    L.Height = 40;
    EXPECT_EQ(StampScalePercent(L), 200);
    SetStampScalePercent(L, 450);
    EXPECT_EQ(QSize(L.Width, L.Height), QSize(180, 90)); // same aspect, area 4.5^2 times
    EXPECT_TRUE(L.Touched);
    L.RenderSize = 150;
    EXPECT_EQ(StampEffectiveFontSize(L), 675);
}

// ---- picture layers ----

class StampComposer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPicture(Layers, 1000, 800);
        Layers.Zoom = 100;
    }
    QTemporaryDir Dir;
    QDir D{Dir.path()};
    TStampLayerList Layers;
    TStampComposer C{Layers};
};

TEST_F(StampComposer, MasksGiveAlphaOnlyWhenTheyFit)
{
    // A BMP with a same-sized mask: alpha 255 - red.
    QImage Mask = Solid(40, 20, 0xFFFFFF);
    QPainter(&Mask).fillRect(0, 0, 20, 20, Qt::black);
    const QString Bmp = SaveImage(D, QStringLiteral("s.bmp"), Solid(40, 20, 0xFF0000));
    const QString BmpMask = SaveImage(D, QStringLiteral("s_mask.bmp"), Mask);
    ASSERT_TRUE(C.AddPictureLayer(Bmp, BmpMask));
    TStampLayer &L = *Layers.CurrentStamp();
    EXPECT_EQ(AlphaAt(L.Bitmap, 5, 5), 255);
    EXPECT_EQ(AlphaAt(L.Bitmap, 35, 5), 0);
    EXPECT_EQ(L.MaskOrDescriptor, WideToAnsi(BmpMask));

    // One pixel smaller: ignored, fully opaque.
    const QString Small = SaveImage(D, QStringLiteral("t_mask.bmp"), Solid(39, 20, 0xFFFFFF));
    L.Touched = true;
    ASSERT_TRUE(C.AddPictureLayer(Bmp, Small));
    EXPECT_EQ(Layers.Count(), 3);
    EXPECT_EQ(AlphaAt(Layers.CurrentStamp()->Bitmap, 35, 5), 255);

    // A PNG keeps its own transparency though a mask lies beside it.
    QImage Png = Solid(40, 20, 0xFF00FF00, QImage::Format_ARGB32);
    {
        QPainter Pt(&Png);
        Pt.setCompositionMode(QPainter::CompositionMode_Source);
        Pt.fillRect(0, 0, 10, 20, QColor(0, 0, 0, 0));
    }
    Layers.CurrentStamp()->Touched = true;
    ASSERT_TRUE(C.AddPictureLayer(SaveImage(D, QStringLiteral("p.png"), Png), BmpMask));
    TStampLayer &P = *Layers.CurrentStamp();
    EXPECT_EQ(AlphaAt(P.Bitmap, 5, 5), 0);
    EXPECT_EQ(AlphaAt(P.Bitmap, 35, 5), 255);
    EXPECT_TRUE(P.MaskOrDescriptor.empty());

    // A file that does not load adds nothing.
    P.Touched = true;
    EXPECT_FALSE(C.AddPictureLayer(D.filePath(QStringLiteral("none.png")), QString()));
    EXPECT_EQ(Layers.Count(), 4);
}

TEST_F(StampComposer, UntouchedStampIsSwappedNotPiled)
{
    const QString A = SaveImage(D, QStringLiteral("a.bmp"), Solid(40, 20, 0xFF0000));
    const QString B = SaveImage(D, QStringLiteral("b.bmp"), Solid(40, 20, 0x00FF00));
    const QString Cf = SaveImage(D, QStringLiteral("c.bmp"), Solid(40, 20, 0x0000FF));
    ASSERT_TRUE(C.AddPictureLayer(A, QString()));
    ASSERT_TRUE(C.AddPictureLayer(B, QString()));
    ASSERT_TRUE(C.AddPictureLayer(Cf, QString()));
    EXPECT_EQ(Layers.Count(), 2);
    EXPECT_EQ(Layers.Layer(1).Source, Cf);
    EXPECT_FALSE(Layers.Layer(1).Touched);

    Layers.Layer(1).PosX += 5; // the user moved it
    Layers.Layer(1).Touched = true;
    ASSERT_TRUE(C.AddPictureLayer(A, QString()));
    EXPECT_EQ(Layers.Count(), 3);
    EXPECT_EQ(Layers.Current(), 2);
}

TEST_F(StampComposer, FirstSizeFollowsTheZoomAndTheRememberedPlace)
{
    const QString A = SaveImage(D, QStringLiteral("a.bmp"), Solid(40, 20, 0xFF0000));
    Layers.Zoom = 50;
    ASSERT_TRUE(C.AddPictureLayer(A, QString()));
    const TStampLayer &L = *Layers.CurrentStamp();
    EXPECT_EQ(QSize(L.Width, L.Height), QSize(320, 160));
    EXPECT_EQ(QPoint(L.PosX, L.PosY), QPoint(340, 320));
    EXPECT_EQ(C.SizeSliderPos, StampSizeSliderPos(800));

    // The remembered place of the last watermark, scaled to this picture.
    TStampLayerList Other;
    SetPicture(Other, 1000, 800);
    TStampComposer R(Other);
    R.StampList = {A};
    R.StampIndex = 0;
    R.lsFn = A;
    R.PictureRecord.PictureWidth = 500;
    R.PictureRecord.PosX = 50;
    R.PictureRecord.PosY = 20;
    R.PictureRecord.ScaleX = R.PictureRecord.ScaleY = 2;
    R.PictureRecord.Transparency = 100;
    ASSERT_TRUE(R.AddPictureLayer(A, QString()));
    const TStampLayer &M = *Other.CurrentStamp();
    EXPECT_EQ(QSize(M.Width, M.Height), QSize(160, 80));
    EXPECT_EQ(QPoint(M.PosX, M.PosY), QPoint(100, 40));
    EXPECT_EQ(M.Transparency, 100);
    EXPECT_FALSE(R.FirstWatermark);
    EXPECT_EQ(R.PictureRecord.PosX, NoRememberedPlace); // used once
}

TEST_F(StampComposer, BorderGrowsBitmapAndDisplayAlike)
{
    const QString A = SaveImage(D, QStringLiteral("a.bmp"), Solid(40, 20, 0xFF0000));
    ASSERT_TRUE(C.AddPictureLayer(A, QString()));
    TStampLayer &L = *Layers.CurrentStamp();
    ASSERT_EQ(QSize(L.Width, L.Height), QSize(160, 80));
    C.Look.Border = true;
    C.Look.BorderWidth = 5;
    C.Look.BorderColor = clWhite;
    C.ApplyLayerEffect(true);
    EXPECT_EQ(L.Effect, 2);
    EXPECT_EQ(QSize(L.Bitmap.Width(), L.Bitmap.Height()), QSize(70, 50));
    EXPECT_EQ(QSize(L.Width, L.Height), QSize(280, 200));
    // The border ring is opaque and white; far corners stay see-through.
    EXPECT_EQ(AlphaAt(L.Bitmap, 10, 25), 255);
    EXPECT_EQ(Px(L.Bitmap, 10, 25), (TPxRGB{255, 255, 255}));
    EXPECT_EQ(AlphaAt(L.Bitmap, 0, 0), 0);
    EXPECT_TRUE(L.Touched);
}

TEST_F(StampComposer, FlipMirrorsFromStateToState)
{
    TStampLayer &L = AddSolid(Layers, 4, 2, {0, 0, 0});
    uint8_t *Row = L.Bitmap.ScanLine(0);
    Row[0] = Row[1] = Row[2] = 255; // white at (0, 0)
    const std::tuple<bool, int, QPoint> Steps[] = {
        {true, 0, {3, 0}}, // left-right
        {true, 1, {0, 1}}, // from 1 to 2: both
        {false, 0, {0, 0}},
    };
    for (auto [On, Dir, White] : Steps) {
        C.Look.Flip = On;
        C.Look.FlipDirection = Dir;
        C.FlipChanged();
        EXPECT_EQ(Px(L.Bitmap, White.x(), White.y()), (TPxRGB{255, 255, 255})) << On << Dir;
        EXPECT_EQ(L.Flip, On ? Dir + 1 : 0);
    }
}

// ---- text layers ----

TEST(StampTextRender, ColumnsFromTheRight)
{
    // Three lines, the first wide: in columns from the right it is drawn last
    // on the right; from the left, first on the left.
    auto Ink = [](int Alignment) {
        TStampTextRender T;
        T.Lines = {QStringLiteral("WWWW"), QStringLiteral("i"), QStringLiteral("i")};
        T.Descriptor.Alignment = Alignment;
        T.FontFamily = QApplication::font().family();
        T.NewText = true;
        T.PictureWidth = 800;
        TPxBitmap Mask;
        int Size = 0;
        EXPECT_TRUE(RenderStampTextMask(T, Mask, Size));
        EXPECT_GE(Size, 100);
        EXPECT_LE(Size, 300);
        int Left = 0, Right = 0;
        for (int y = 0; y < Mask.Height(); ++y)
            for (int x = 0; x < Mask.Width(); ++x)
                if (Px(Mask, x, y).r < 128)
                    (x < Mask.Width() / 2 ? Left : Right)++;
        return std::make_pair(Left, Right);
    };
    const auto [L4, R4] = Ink(4);
    EXPECT_GT(R4, 2 * L4);
    const auto [L3, R3] = Ink(3);
    EXPECT_GT(L3, 2 * R3);
}

// Vertical alignments write a one-line text downwards with an ordinary font:
// its characters stand one below the other, each upright (a horizontal
// stroke stays horizontal), first character on top.
TEST(StampTextRender, ColumnsStackTheCharactersOfAnyFont)
{
    for (const QString &Family : {QApplication::font().family(), QStringLiteral("WenQuanYi Micro Hei")})
        for (const int Alignment : {3, 4}) {
            SCOPED_TRACE(Family.toStdString() + " " + std::to_string(Alignment));
            TStampTextRender T;
            T.Lines = {QStringLiteral("一一一")};
            T.Descriptor.Alignment = Alignment;
            T.FontFamily = Family;
            T.NewText = true;
            T.PictureWidth = 800;
            TPxBitmap Mask;
            int Size = 0;
            ASSERT_TRUE(RenderStampTextMask(T, Mask, Size));
            // The ink's box, and the bands of rows that carry ink.
            int L = Mask.Width(), R = -1, Top = Mask.Height(), Bottom = -1, Bands = 0;
            bool InBand = false;
            for (int y = 0; y < Mask.Height(); ++y) {
                bool Ink = false;
                for (int x = 0; x < Mask.Width(); ++x)
                    if (Px(Mask, x, y).r < 128) {
                        Ink = true;
                        L = std::min(L, x);
                        R = std::max(R, x);
                        Top = std::min(Top, y);
                        Bottom = std::max(Bottom, y);
                    }
                Bands += Ink && !InBand;
                InBand = Ink;
            }
            ASSERT_GE(R, 0) << "no ink";
            EXPECT_GT(Bottom - Top, 2 * (R - L)) << "a column, not a row";
            EXPECT_EQ(Bands, 3) << "three strokes, one below the other";
            // Each stroke is a horizontal bar: much wider than it is high.
            int BandTop = -1;
            for (int y = Top; y <= Bottom + 1; ++y) {
                bool Ink = false;
                for (int x = L; x <= R && y <= Bottom; ++x)
                    Ink = Ink || Px(Mask, x, y).r < 128;
                if (Ink && BandTop < 0)
                    BandTop = y;
                if (!Ink && BandTop >= 0) {
                    EXPECT_GT(R - L, 3 * (y - BandTop)) << "stroke at row " << BandTop;
                    BandTop = -1;
                }
            }
        }
}

TEST(StampTextRender, GradientRamps)
{
    TPxBitmap B(4, 2, px24RGB);
    FillTextGradient(B, 0, clBlack, clWhite);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Px(B, x, 1).r, x * 255 / 4);
    FillTextGradient(B, 1, clBlack, clWhite); // from the right
    EXPECT_EQ(Px(B, 0, 0).r, 255);
    EXPECT_EQ(Px(B, 3, 0).r, 64);

    TPxBitmap M(5, 1, px24RGB);
    FillTextGradient(M, 4, clWhite, clBlack); // start in the middle, end at the edges
    EXPECT_EQ(Px(M, 0, 0), Px(M, 4, 0));
    EXPECT_EQ(Px(M, 1, 0), Px(M, 3, 0));
    EXPECT_EQ(Px(M, 0, 0).r, 0);
    EXPECT_GT(Px(M, 2, 0).r, Px(M, 1, 0).r);

    TPxBitmap V(1, 3, px24RGB);
    FillTextGradient(V, 2, TColor(0x0000FF), TColor(0xFF0000));
    EXPECT_EQ(Px(V, 0, 0), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(Px(V, 0, 2).b, 2 * 255 / 3);
}

TEST(StampTextRender, SprayAndOutlineChangeTheInk)
{
    auto Count = [](bool Hollow, int Spray) {
        SetRandSeed(7);
        TArtTextRenderer R;
        R.Font = QApplication::font();
        R.SetSize(60);
        R.Outline = Hollow;
        R.Spray = Spray;
        const QSize S = R.MeasureLine(QStringLiteral("H"));
        TPxBitmap B(S.width() + 40, S.height() + 40, px24RGB);
        B.Fill(TPxRGB{255, 255, 255});
        R.DrawLine(B, 20, 20, QStringLiteral("H"), 20, 20);
        int Dark = 0, Outside = 0;
        for (int y = 0; y < B.Height(); ++y)
            for (int x = 0; x < B.Width(); ++x)
                if (Px(B, x, y).r < 128) {
                    ++Dark;
                    if (x < 20 || y < 20 || x >= 20 + S.width() || y >= 20 + S.height())
                        ++Outside;
                }
        return std::make_pair(Dark, Outside);
    };
    const auto Filled = Count(false, 0);
    const auto Hollow = Count(true, 0);
    const auto Spray = Count(false, 100);
    EXPECT_GT(Filled.first, 0);
    EXPECT_LT(Hollow.first, Filled.first);
    EXPECT_EQ(Filled.second, 0);
    EXPECT_GT(Spray.second, 0); // scattered into the margin
}

TEST_F(StampComposer, TextLayersAndPlaceholders)
{
    MessageLog Log;
    C.Mode = 10;
    C.TextPageShown = true;
    C.PictureFile = SaveImage(D, QStringLiteral("IMG_7.jpg"), Solid(8, 8, 0x808080));
    C.StoreText(ssAddText); // nothing typed: the placeholder
    ASSERT_EQ(Layers.Count(), 2);
    EXPECT_TRUE(IsPlaceholderLayer(Layers.Layer(1)));
    EXPECT_EQ(StampDrawnText(Layers.Layer(1).Source), StampTextPlaceholder);
    EXPECT_TRUE(Layers.Layer(1).Touched);

    TBitmap Picture;
    EXPECT_FALSE(C.BtnOKClick(Picture));
    EXPECT_EQ(Log.Texts, QStringList{QStringLiteral("请添加需要的文字！")});
    EXPECT_EQ(Layers.Count(), 2); // the window stays with its layers

    C.TypedText = QStringLiteral("  <原文件名>\r\n");
    C.TextSettings.TextColor = TColor(0x0000FF);
    C.StoreText(ssEdit);
    ASSERT_EQ(Layers.Count(), 2);
    const TStampLayer &L = Layers.Layer(1);
    EXPECT_EQ(StampTypedText(L.Source), QStringLiteral("<原文件名>"));
    EXPECT_EQ(StampDrawnText(L.Source), QStringLiteral("IMG_7"));
    TTextLayerDescriptor Back;
    ASSERT_TRUE(ParseTextDescriptor(L.MaskOrDescriptor, Back));
    EXPECT_EQ(Back.TextColor, TColor(0x0000FF));
    EXPECT_GE(L.RenderSize, 100);
}

TEST_F(StampComposer, SecondTextTakesTheRememberedSizeCentred)
{
    C.TextRecord.PictureWidth = 500; // this picture is twice as wide
    C.TextRecord.ScaleX = C.TextRecord.ScaleY = 0.25;
    C.TextRecord.PosX = CentreRememberedSize;
    C.TypedText = QStringLiteral("AB");
    C.StoreText(ssAddText);
    ASSERT_EQ(Layers.Count(), 2);
    const TStampLayer &L = Layers.Layer(1);
    EXPECT_EQ(L.Width, std::max(10, int(std::lround(L.Bitmap.Width() * 0.5))));
    EXPECT_EQ(L.Height, std::max(10, int(std::lround(L.Bitmap.Height() * 0.5))));
    EXPECT_EQ(L.PosX, (1000 - L.Width) / 2);
    EXPECT_EQ(L.PosY, (800 - L.Height) / 2);
    EXPECT_EQ(C.TextRecord.PosX, NoRememberedPlace);
    EXPECT_FALSE(C.FirstText);

    C.StoreText(ssNone); // a further text
    EXPECT_EQ(Layers.Count(), 3);
    Layers.SetCurrent(0);
    C.StoreText(ssEdit); // "修改" with nothing current stores nothing
    EXPECT_EQ(Layers.Count(), 3);
}

TEST_F(StampComposer, NothingAddedMessages)
{
    MessageLog Log;
    TBitmap Picture;
    C.Mode = 0;
    EXPECT_FALSE(C.BtnOKClick(Picture));
    C.Mode = 2;
    EXPECT_FALSE(C.BtnOKClick(Picture));
    EXPECT_EQ(Log.Texts, (QStringList{QStringLiteral("请选择需要添加的水印！"), QStringLiteral("请选择需要添加的涂鸦！")}));
}

// ---- flattening ----

TEST(StampFlatten, UprightTurnedLayer)
{
    TStampLayerList Layers;
    SetPicture(Layers, 100, 80);
    TStampLayer &L = AddSolid(Layers, 40, 20, {0, 0, 255});
    L.PosX = 30;
    L.PosY = 40;
    L.Rotation = 90;
    L.ResampleFilter = FlattenFilter(L);
    EXPECT_EQ(L.ResampleFilter, slfLanczos3);
    UprightStampLayer(L);
    EXPECT_EQ(L.Rotation, 0);
    EXPECT_NEAR(L.Width, 20, 1);
    EXPECT_NEAR(L.Height, 40, 1);
    EXPECT_NEAR(L.PosX, 40, 1); // the centre stays at (50, 50)
    EXPECT_NEAR(L.PosY, 30, 1);
    EXPECT_EQ(L.Width, L.Bitmap.Width());

    TStampLayer Small;
    Small.Bitmap.Allocate(10, 10, px24RGB);
    Small.Width = 20;
    Small.Height = 11;
    EXPECT_EQ(FlattenFilter(Small), slfBSpline);
}

TEST(StampFlatten, MergesWithTransparencyBlendAndClip)
{
    TStampLayerList Layers;
    SetPicture(Layers, 100, 80, {128, 128, 128});
    TStampLayer &A = AddSolid(Layers, 10, 5, {0, 0, 255}); // red, scaled to 40 x 20
    A.PosX = 70;
    A.PosY = 70; // reaches past the right and bottom edges
    A.Width = 40;
    A.Height = 20;
    TStampLayer &B = AddSolid(Layers, 10, 10, {0, 0, 255});
    B.PosX = 0;
    B.PosY = 0;
    B.Operation = 1; // multiply
    TStampLayer &T = AddSolid(Layers, 10, 10, {255, 255, 255});
    T.PosX = 20;
    T.PosY = 0;
    T.Transparency = 128;
    Layers.Add(); // an empty stamp draws nothing

    ASSERT_TRUE(FlattenStampLayers(Layers));
    EXPECT_EQ(Layers.Count(), 1);
    const TPxBitmap &P = Layers.Base().Bitmap;
    EXPECT_EQ(QSize(P.Width(), P.Height()), QSize(100, 80));
    EXPECT_NEAR(Px(P, 75, 75).r, 255, 1);
    EXPECT_NEAR(Px(P, 99, 79).r, 255, 1);
    EXPECT_NEAR(Px(P, 99, 79).g, 0, 1);
    EXPECT_EQ(Px(P, 69, 75), (TPxRGB{128, 128, 128}));
    EXPECT_EQ(Px(P, 5, 5), (TPxRGB{0, 0, 128}));      // grey x red
    EXPECT_NEAR(Px(P, 25, 5).r, 192, 1);              // half way to white
    EXPECT_EQ(Px(P, 45, 5), (TPxRGB{128, 128, 128}));

    TBitmap Out;
    FlattenViewToBitmap(Layers, Out, clWhite);
    EXPECT_EQ(Out.Width(), 100);
    EXPECT_EQ(Out.ToQImage().pixel(5, 5) & 0xFFFFFF, 0x800000u);
}

TEST_F(StampComposer, OkComposesAndRemembers)
{
    const QString A = SaveImage(D, QStringLiteral("a.bmp"), Solid(40, 20, 0xFF0000));
    C.StampList = {A};
    C.StampIndex = 0;
    ASSERT_TRUE(C.AddPictureLayer(A, QString()));
    TStampLayer &L = *Layers.CurrentStamp();
    L.PosX = 10;
    L.PosY = 12;
    TBitmap Picture;
    ASSERT_TRUE(C.BtnOKClick(Picture));
    EXPECT_EQ(Layers.Count(), 1);
    EXPECT_EQ(QSize(Picture.Width(), Picture.Height()), QSize(1000, 800));
    EXPECT_EQ(Picture.ToQImage().pixel(20, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Picture.ToQImage().pixel(500, 500) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(C.PictureRecord.PosX, 10);
    EXPECT_EQ(C.PictureRecord.PictureWidth, 1000);
    EXPECT_DOUBLE_EQ(C.PictureRecord.ScaleX, 4.0);
    EXPECT_DOUBLE_EQ(C.PictureRecord.WidthShare, 0.04);
    EXPECT_EQ(C.lsFn, A);
}

TEST_F(StampComposer, FailedComposeKeepsTheWindowAndItsLayers)
{
    MessageLog Log;
    TStampLayer &L = AddSolid(Layers, 10, 10, {0, 0, 255});
    L.Width = 30000; // beyond what can be allocated
    L.Height = 30000;
    TBitmap Picture;
    Picture.SetSize(3, 3);
    EXPECT_FALSE(C.BtnOKClick(Picture));
    EXPECT_EQ(Log.Texts, QStringList{QStringLiteral("系统资源不足！")});
    EXPECT_EQ(Layers.Count(), 2);
    EXPECT_EQ(Picture.Width(), 3); // the caller's picture is unchanged
    EXPECT_FALSE(C.Composing);
}

// ---- the layer view ----

TEST(StampLayerView, MouseMovesSizesAndPicks)
{
    TStampLayerList Layers;
    SetPicture(Layers, 200, 100);
    TStampLayer &L = AddSolid(Layers, 20, 10, {0, 0, 255});
    L.PosX = 50;
    L.PosY = 40;
    TStampLayerView View(Layers);
    View.resize(200, 100); // zoom 100: the picture fills the view
    int Changes = 0;
    View.OnLayerChange = [&] { ++Changes; };

    auto Mouse = [&](QEvent::Type Type, QPointF Picture) {
        const QPointF At = View.ToWidget(Picture);
        QMouseEvent E(Type, At, View.mapToGlobal(At), Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View, &E);
    };
    auto Drag = [&](QPointF From, QPointF To) {
        Mouse(QEvent::MouseButtonPress, From);
        Mouse(QEvent::MouseMove, To);
        Mouse(QEvent::MouseButtonRelease, To);
    };

    Drag({60, 45}, {70, 50}); // inside the stamp: moves it
    EXPECT_EQ(QPoint(L.PosX, L.PosY), QPoint(60, 45));
    EXPECT_TRUE(L.Touched);
    EXPECT_EQ(Changes, 1);

    Drag({80, 55}, {100, 65}); // bottom-right grip: twice the size, top-left stays
    EXPECT_EQ(QSize(L.Width, L.Height), QSize(40, 20));
    EXPECT_EQ(QPoint(L.PosX, L.PosY), QPoint(60, 45));

    Drag({150, 90}, {160, 90}); // outside every stamp: none current
    EXPECT_EQ(Layers.Current(), 0);
    EXPECT_EQ(QPoint(L.PosX, L.PosY), QPoint(60, 45));

    Mouse(QEvent::MouseButtonPress, {70, 50});
    Mouse(QEvent::MouseButtonRelease, {70, 50});
    EXPECT_EQ(Layers.Current(), 1);

    const QImage Shown = View.grab().toImage();
    EXPECT_EQ(Shown.pixel(View.ToWidget({80, 55}).toPoint()) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Shown.pixel(View.ToWidget({20, 20}).toPoint()) & 0xFFFFFF, 0xFFFFFFu);
}

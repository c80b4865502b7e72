// Cards, calendars and free cards on small pictures: placement, masks, the
// card controls, calendar months and day cells, the free card's mask flips
// and its size cap.
#include "core/uZyDateTimeLib.h"
#include "decorate/uCardCompose.h"
#include "decorate/uFreeCardCompose.h"
#include "frame_fixtures.h"

#include <gtest/gtest.h>

using namespace frametest;

namespace {

class CardView : public TFrameComposeView {
public:
    void ShowBestSize(const QString &) override {}
    void SyncTransparentCheck(bool) override {}
    void EnableKeepRatioCheck(bool) override {}
    bool KeepRatioChecked() const override { return false; }
    void ShowPreviewMessage(const QString &Text) override { Caption = Text; }
    void ShowSizeStatus(const QString &Text) override { Status = Text; }
    void ShowCardControls(const TCardControls &C) override { Controls = C; }
    void EnableFreeCardBorderColor(bool Enabled) override { BorderColour = Enabled; }
    QString Caption, Status;
    TCardControls Controls;
    int BorderColour = -1;
};

class CardCompose : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        FrameProperty.FrameKind = fkCard;
        FrameComposeState.MaterialChanged = true;
        FrameComposeState.Card = TCardChoices();
        FrameComposeState.FreeCard = TFreeCardChoices();
        FrameComposeState.WorkingTemplate.Assign(nullptr);
        FrameComposeState.TemplateFullSize = QSize();
    }
    // A white 40 x 30 card whose window is (10, 5) - (30, 25).
    QString Card(const std::string &Lines, const QImage *Mask = nullptr)
    {
        std::string Extra = "Rect_Pic=10,5,30,25\r\n" + Lines;
        if (Mask) {
            QDir().mkpath(Root + "src");
            EXPECT_TRUE(Mask->save(Root + "src/cmask.png"));
            Extra += "FileMask=cmask.png\r\n";
        }
        return MakeMaterial(Root + "src", "card", Filled(40, 30, White), Extra);
    }
};

} // namespace

// Where a 10 x 5 picture lands in the 20 x 20 window, unmasked.
TEST_F(CardCompose, PlacesThePictureByFitRectAndCentre)
{
    struct Case {
        const char *Lines;
        QRect Place;
        QRect Drawn;
    } Cases[] = {
        {"", QRect(15, 12, 10, 5), QRect(15, 12, 10, 5)},  // fitted, never enlarged, centred
        {"CenterH=2\r\nCenterV=0\r\n", QRect(20, 5, 10, 5), QRect(20, 5, 10, 5)},  // touches the right and top edges
        {"CenterH=0\r\nCenterV=2\r\n", QRect(10, 20, 10, 5), QRect(10, 20, 10, 5)},
        // covers the window, centred, and is cut to it
        {"FitRect=0\r\n", QRect(0, 5, 40, 20), QRect(10, 5, 20, 20)},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Lines);
        const QString Material = Card(C.Lines);
        FrameComposeState.MaterialChanged = true;
        TBitmap Photo, Out;
        MakePhoto(Photo, 10, 5);
        ASSERT_TRUE(ComposeCard(Photo, Out, Material, 1));
        ASSERT_EQ(Out.Width(), 40);
        ASSERT_EQ(Out.Height(), 30);
        EXPECT_EQ(FrameComposeState.RememberedPlacement, C.Place);
        const QRect P = C.Drawn;
        EXPECT_TRUE(NearColour(PixelAt(Out, P.left(), P.top()), frametest::Photo));
        EXPECT_TRUE(NearColour(PixelAt(Out, P.right(), P.bottom()), frametest::Photo));
        if (P.left() > 0) {
            EXPECT_TRUE(NearColour(PixelAt(Out, P.left() - 1, P.top()), White));
        }
        EXPECT_TRUE(NearColour(PixelAt(Out, 20, 27), White));
    }
}

TEST_F(CardCompose, MaterialMaskCutsACoveringPictureToTheWindow)
{
    const QImage Black = Filled(20, 20, frametest::Black);
    const QString Material = Card("FitRect=0\r\n", &Black);
    TBitmap Photo;
    MakePhoto(Photo, 10, 5);
    ASSERT_TRUE(ComposeCard(Photo, Photo, Material, 1));
    EXPECT_TRUE(NearColour(PixelAt(Photo, 15, 10), frametest::Photo));
    EXPECT_TRUE(NearColour(PixelAt(Photo, 5, 10), White)) << "outside the window the template shows";
    EXPECT_TRUE(NearColour(PixelAt(Photo, 35, 20), White));
}

// The user's angle and flip turn the placed picture; the material's Rotate and
// Turn win over them and lock their controls; a full turn keeps the picture.
TEST_F(CardCompose, RotationAndFlipOfThePlacedPicture)
{
    // A 20 x 10 picture in quarters (red, blue over green, yellow) fills the window's middle.
    QImage Quarters(20, 10, QImage::Format_RGB32);
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
            Quarters.setPixel(X, Y, Y < 5 ? (X < 10 ? Red : Blue) : (X < 10 ? Green : Yellow));
    struct Case {
        const char *Lines;
        int Angle, Flip;
        QPoint At;
        QRgb Colour;
        bool AngleEnabled, FlipEnabled;
    } Cases[] = {
        {"", 0, 0, {12, 11}, Red, true, true},
        {"", 0, 1, {12, 11}, Blue, true, true},     // left-right
        {"", 0, 2, {12, 11}, Green, true, true},    // top-bottom
        {"", 360, 0, {12, 11}, Red, true, true},    // a full turn through the rotation
        {"", 360, 0, {28, 18}, Yellow, true, true},
        {"", 90, 0, {18, 12}, Red, true, true},     // turned clockwise: upright 10 x 20 from (10, 10)
        {"", 90, 0, {12, 12}, Green, true, true},
        {"", -90, 0, {12, 12}, Blue, true, true},
        {"Turn=1\r\n", 0, 2, {12, 11}, Blue, true, false},   // the material's mirror, not the user's flip
        {"Rotate=90\r\n", -90, 0, {18, 12}, Red, false, true},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(std::string(C.Lines) + " angle " + std::to_string(C.Angle) + " flip " + std::to_string(C.Flip));
        const QString Material = Card(C.Lines);
        FrameComposeState.MaterialChanged = true;
        FrameComposeState.Card.Angle = C.Angle;
        FrameComposeState.Card.Flip = C.Flip;
        CardView View;
        FrameComposeState.View = &View;
        TBitmap Photo;
        Photo.FromQImage(Quarters);
        Photo.SetPixelFormat(pf24bit);
        ASSERT_TRUE(ComposeCard(Photo, Photo, Material, 1));
        FrameComposeState.View = nullptr;
        EXPECT_TRUE(NearColour(PixelAt(Photo, C.At.x(), C.At.y()), C.Colour, 40));
        EXPECT_EQ(View.Controls.AngleEnabled, C.AngleEnabled);
        EXPECT_EQ(View.Controls.FlipEnabled, C.FlipEnabled);
    }
}

// Effects above 200 take their parameters; 213 raises the red channel.
TEST_F(CardCompose, EffectParametersAreReadAbove200)
{
    for (const char *Param : {"0", "100"}) {
        const QString Material = Card(std::string("Eff=213\r\nEffParam=") + Param + "\r\n");
        FrameComposeState.MaterialChanged = true;
        TBitmap Photo;
        MakePhoto(Photo, 10, 5, Grey);
        ASSERT_TRUE(ComposeCard(Photo, Photo, Material, 1));
        const int Red = qRed(PixelAt(Photo, 20, 14));
        if (std::string(Param) == "0")
            EXPECT_NEAR(Red, 0x80, 2);
        else
            EXPECT_GT(Red, 0xA0);
    }
}

// OK stays enabled on every picture: it places the ones still to come.
TEST_F(CardCompose, MultiPictureCardsKeepOkEnabled)
{
    CardView View;
    FrameComposeState.View = &View;
    const QString Material = Card("PicNum=3\r\n");
    ASSERT_TRUE(Filled(8, 8, Red).save(Root + "second.png"));
    FrameComposeState.Card.PictureFile = Root + "second.png";
    for (int N = 1; N <= 3; ++N) {
        SCOPED_TRACE(N);
        FrameComposeState.MaterialChanged = true;
        TBitmap Photo, Out;
        MakePhoto(Photo, 40, 30);
        ASSERT_TRUE(ComposeCard(Photo, Out, Material, N));
        EXPECT_EQ(View.Controls.PicNum, 3);
        EXPECT_TRUE(View.Controls.PictureGroupEnabled);
        EXPECT_EQ(View.Controls.PictureGroupCaption, QStringLiteral("多图卡片另选图片 - %1/3 张").arg(N));
        EXPECT_TRUE(View.Controls.OkEnabled);
    }
    EXPECT_EQ(View.Status, "合成图片：40*30");

    // A missing picture for number 2 fails with its message; the target stays.
    FrameComposeState.Card.PictureFile = Root + "gone.png";
    FrameComposeState.View = nullptr;
    TBitmap Photo, Out;
    MakePhoto(Photo, 40, 30);
    MakePhoto(Out, 3, 3);
    EXPECT_FALSE(ComposeCard(Photo, Out, Material, 2));
    EXPECT_EQ(Out.Width(), 3);
    EXPECT_EQ(Messages.value(0), "请选择要合成的第 2 张图片！");

    // One whose file ends early is named as such, not composed grey.
    QImage Noise(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            Noise.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, (x ^ y) & 255));
    ASSERT_TRUE(Noise.save(Root + "cut.jpg", "JPEG", 90));
    QFile Cut(Root + "cut.jpg");
    ASSERT_TRUE(Cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(Cut.resize(Cut.size() / 3));
    Cut.close();
    FrameComposeState.Card.PictureFile = Root + "cut.jpg";
    FrameComposeState.MaterialChanged = true;
    Messages.clear();
    EXPECT_FALSE(ComposeCard(Photo, Out, Material, 2));
    EXPECT_EQ(Out.Width(), 3);
    EXPECT_EQ(Messages.value(0), "第 2 张图片的文件不完整：" + Root + "cut.jpg");
}

// The preview works on the template reduced into the preview box; a second
// preview of the same material reuses it.
TEST_F(CardCompose, PreviewReducesTheTemplateAndItsWindow)
{
    CardView View;
    FrameComposeState.View = &View;
    FrameComposeState.Preview = true;
    FrameComposeState.PreviewBox = QSize(20, 20);
    const QString Material = Card("");
    for (int Pass = 0; Pass < 2; ++Pass) {
        SCOPED_TRACE(Pass);
        TBitmap Photo, Out;
        MakePhoto(Photo, 10, 10);
        ASSERT_TRUE(ComposeCard(Photo, Out, Material, 1));
        EXPECT_FALSE(FrameComposeState.MaterialChanged);
        ASSERT_EQ(Out.Width(), 20);
        ASSERT_EQ(Out.Height(), 15);
        // The window (10, 5) - (30, 25) at half size (halves to even); the picture fitted into it.
        EXPECT_EQ(FrameComposeState.RememberedPlacement, QRect(5, 2, 10, 10));
        EXPECT_EQ(FrameComposeState.PlacementSurface, QSize(20, 15));
        EXPECT_TRUE(NearColour(PixelAt(Out, 10, 8), frametest::Photo));
    }
    EXPECT_EQ(View.Status, "合成图片：40*30");
}

TEST_F(CardCompose, MissingMaterialIsReported)
{
    TBitmap Photo;
    MakePhoto(Photo, 10, 5);
    EXPECT_FALSE(ComposeCard(Photo, Photo, "none.ini", 1));
    EXPECT_EQ(Messages.value(0), "该相框插件不存在，请选择其它相框！");
}

TEST(CalendarMonths, FirstMonthOfABlock)
{
    // Chosen month, count, first month: 2, 3, 6 and 12 months start at the
    // block that holds the chosen month, other counts at the month itself.
    const int Cases[][3] = {{5, 3, 4}, {11, 4, 11}, {7, 12, 1}, {12, 12, 1}, {8, 2, 7},
                            {12, 2, 11}, {12, 6, 7}, {5, 5, 5}, {3, 1, 3}, {0, 2, 1}, {13, 3, 10}};
    for (const auto &C : Cases)
        EXPECT_EQ(FirstCalendarMonth(C[0], C[1]), C[2]) << C[0] << " of " << C[1];
}

TEST(CalendarMonths, MonthsPastDecemberBelongToTheNextYear)
{
    const std::vector<std::pair<int, int>> Expected{{2024, 11}, {2024, 12}, {2025, 1}, {2025, 2}};
    EXPECT_EQ(CalendarSlotMonths(2024, 11, 4), Expected);
    EXPECT_EQ(CalendarSlotMonths(2024, 1, 12).back(), std::make_pair(2024, 12));
    EXPECT_TRUE(CalendarSlotMonths(2024, 1, 0).empty());
}

class MonthCells : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QTemporaryDir Dir;
};

TEST_F(MonthCells, RowsAndColumns)
{
    TZyHoliday Holidays(Dir.filePath("cal.cnfg"));
    // February 2015 starts on a Sunday and fills rows 1 to 4 exactly.
    auto Feb = LayoutMonthDays(2015, 2, Holidays, false, clBlack, clRed);
    ASSERT_EQ(Feb.size(), 28u);
    EXPECT_EQ(Feb.front().Row, 1);
    EXPECT_EQ(Feb.front().Column, 0);
    EXPECT_EQ(Feb.back().Row, 4);
    EXPECT_EQ(Feb.back().Column, 6);
    // July 2023 starts on a Saturday: the 31st is in row 6.
    auto July = LayoutMonthDays(2023, 7, Holidays, false, clBlack, clRed);
    EXPECT_EQ(July.front().Column, 6);
    EXPECT_EQ(July.back().Row, 6);
    EXPECT_EQ(July.back().Column, 1);
    // Weekends take the holiday colour, other days the day colour.
    EXPECT_EQ(July[0].Colour, clRed);
    EXPECT_EQ(July[2].Colour, clBlack);
}

TEST_F(MonthCells, SpecialDaysKeepTheirColourWithoutTheLunarCalendar)
{
    TZyHoliday Holidays(Dir.filePath("cal.cnfg"));
    Holidays.SpecColor = clGreen;
    Holidays.SpecialDays.SetStrings(9, "|2008-10-1,0:once|");
    Holidays.SpecialDays.SetStrings(7, "|8-15,1:moon|");
    auto October = LayoutMonthDays(2008, 10, Holidays, false, clBlack, clRed);
    EXPECT_EQ(October[0].Colour, clGreen);
    EXPECT_EQ(October[0].Text, "once");
    EXPECT_EQ(October[1].Colour, clBlack);
    // Lunar 8-15 of 2008 is 14 September.
    auto September = LayoutMonthDays(2008, 9, Holidays, false, clBlack, clRed);
    EXPECT_EQ(September[13].Colour, clGreen);
    EXPECT_EQ(September[13].Text, "moon");
    // With the lunar calendar a plain day shows its lunar day.
    auto Lunar = LayoutMonthDays(2008, 9, Holidays, true, clBlack, clRed);
    EXPECT_FALSE(Lunar[1].Text.isEmpty());
}

TEST_F(CardCompose, CalendarDrawsMonthsOnTheTemplate)
{
    FrameProperty.FrameKind = fkCalendar;
    FrameProperty.CalendarYear = 2024;
    FrameProperty.CalendarMonth = 5;
    FrameProperty.LunarCalendar = true;
    for (TFont &F : FrameProperty.Fonts)
        F.Color = clBlack;
    QDir().mkpath(Root + "Calendar");
    const QString Material = MakeMaterial(Root + "Calendar", "cal", Filled(120, 90, White),
                                          "Rect_Pic=0,0,20,20\r\nCalMonthNum=3\r\n");
    QFile Ini(Material);
    ASSERT_TRUE(Ini.open(QIODevice::Append));
    Ini.write("[Month1]\r\nLeftTop_Week=30,10\r\nWeekWH=70,70\r\n");
    Ini.close();
    TBitmap Photo, Out;
    MakePhoto(Photo, 20, 20);
    ASSERT_TRUE(ComposeCard(Photo, Out, "cal.ini", 1));
    EXPECT_EQ(FrameProperty.FirstMonth, 4);
    EXPECT_EQ(FrameProperty.MonthCount, 3);
    EXPECT_EQ(FrameProperty.GridWidth, 70);
    int Dark = 0;
    for (int Y = 10; Y < 80; ++Y)
        for (int X = 30; X < 100; ++X)
            Dark += qRed(PixelAt(Out, X, Y)) < 128;
    EXPECT_GT(Dark, 20) << "the month grid was drawn";
    CloseFrameHolidays();
}

// Which month each grid shows, read from the day cells drawn. Two, three,
// six and twelve months start at the block that holds the chosen month (May
// on three months shows April, May and June); other counts start at the
// chosen month and run on into the next year, each grid laid out for its
// own year.
TEST_F(CardCompose, CalendarGridsShowTheirMonths)
{
    struct Cell {
        int Slot, Row, Column;
        bool Drawn;
        const char *Why;
    };
    struct Case {
        int Count, Year, Month, FirstMonth;
        std::vector<Cell> Cells;
    } Cases[] = {
        {3, 2024, 5, 4,
         {{0, 1, 1, true, "1 April 2024 is a Monday"},
          {0, 1, 0, false, "nothing before it"},
          {1, 1, 3, true, "1 May 2024 is a Wednesday"},
          {1, 1, 2, false, "nothing before it"},
          {2, 1, 6, true, "1 June 2024 is a Saturday"},
          {2, 1, 5, false, "nothing before it"},
          {2, 6, 0, true, "30 June 2024 in row 6"}}},
        {4, 2027, 12, 12,
         {{0, 1, 3, true, "1 December 2027 is a Wednesday"},
          {0, 1, 2, false, "nothing before it"},
          {1, 1, 6, true, "1 January 2028 is a Saturday"},
          {1, 1, 5, false, "nothing before it (2027 began on a Friday)"},
          {1, 6, 1, true, "31 January 2028 in row 6"},
          {2, 1, 2, true, "1 February 2028 is a Tuesday"},
          {2, 5, 2, true, "29 February 2028"},
          {2, 5, 3, false, "no 30 February"}}},
    };
    FrameProperty.FrameKind = fkCalendar;
    FrameProperty.LunarCalendar = false;
    for (TFont &F : FrameProperty.Fonts)
        F.Color = clBlack;
    QDir().mkpath(Root + "Calendar");
    for (const Case &K : Cases) {
        SCOPED_TRACE(testing::Message() << K.Count << " months from " << K.Month << "/" << K.Year);
        FrameProperty.CalendarYear = K.Year;
        FrameProperty.CalendarMonth = K.Month;
        // Grids of 140 x 140 (cells of 20 x 20) at x = 10, 160 and 310; a fourth
        // slot lies off the template and draws nothing.
        const QString Name = QString("cal%1").arg(K.Count);
        const QString Material =
            MakeMaterial(Root + "Calendar", Name, Filled(460, 160, White),
                         "Rect_Pic=0,0,5,5\r\nCalMonthNum=" + std::to_string(K.Count) +
                             "\r\nLeftTop_Year=2000,2000\r\n");
        QFile Ini(Material);
        ASSERT_TRUE(Ini.open(QIODevice::Append));
        Ini.write("[Month1]\r\nLeftTop_Week=10,10\r\nWeekWH=140,140\r\nLeftTop_Month=2000,2000\r\n"
                  "[Month2]\r\nLeftTop_Week=160,10\r\nLeftTop_Month=2000,2000\r\n"
                  "[Month3]\r\nLeftTop_Week=310,10\r\nLeftTop_Month=2000,2000\r\n"
                  "[Month4]\r\nLeftTop_Week=2000,2000\r\nLeftTop_Month=2000,2000\r\n");
        Ini.close();
        TBitmap Photo, Out;
        MakePhoto(Photo, 5, 5);
        ASSERT_TRUE(ComposeCard(Photo, Out, Name + ".ini", 1));
        EXPECT_EQ(FrameProperty.FirstMonth, K.FirstMonth);
        // Dark pixels of one day cell (row 1..6, column 0..6) of a slot.
        auto Inked = [&Out](int Slot, int Row, int Column) {
            const int X0 = 10 + 150 * Slot + 20 * Column, Y0 = 10 + 20 * Row;
            int Dark = 0;
            for (int Y = Y0; Y < Y0 + 20; ++Y)
                for (int X = X0; X < X0 + 20; ++X)
                    Dark += qRed(PixelAt(Out, X, Y)) < 128;
            return Dark;
        };
        for (const Cell &C : K.Cells)
            EXPECT_EQ(Inked(C.Slot, C.Row, C.Column) > 4, C.Drawn) << C.Why;
    }
    CloseFrameHolidays();
}

// Grid, place and font sizes a material gives are bounded by the template:
// far-off places draw nothing, and nothing is drawn larger than the picture.
TEST_F(CardCompose, HostileCalendarSizesAreBoundedByTheTemplate)
{
    FrameProperty.FrameKind = fkCalendar;
    FrameProperty.CalendarYear = 2024;
    FrameProperty.CalendarMonth = 5;
    QDir().mkpath(Root + "Calendar");
    const char *Months[] = {
        "LeftTop_Week=2147483000,2147483000\r\nWeekWH=70,60\r\n",
        "LeftTop_Week=-2147483000,10\r\nWeekWH=2147483647,2147483647\r\n",
        "LeftTop_Week=0,0\r\nWeekWH=700,7000\r\n",
        "LeftTop_Week=0,0\r\nWeekWH=700,70000\r\n",
        "LeftTop_Week=0,0\r\nLeftTop_Month=2147483600,2147483600\r\nWeekWH=90,60\r\n",
    };
    int N = 0;
    for (const char *Month : Months) {
        const QString Name = QStringLiteral("cal%1").arg(N++);
        const QString Material =
            MakeMaterial(Root + "Calendar", Name, Filled(96, 64, White),
                         "Rect_Pic=0,0,20,20\r\nCalMonthNum=1\r\nLeftTop_Year=2147483600,5\r\n"
                         "Font_Year=\"Sans\", 100000, [], [clBlack]\r\nFont_Month=\"Sans\", 70000, [], [clBlack]\r\n");
        QFile Ini(Material);
        ASSERT_TRUE(Ini.open(QIODevice::Append));
        Ini.write(QByteArray("[Month1]\r\n") + Month);
        Ini.close();
        TBitmap Photo, Out;
        MakePhoto(Photo, 20, 20);
        ASSERT_TRUE(ComposeCard(Photo, Out, Name + ".ini", 1)) << Month;
        EXPECT_LE(FrameProperty.GridWidth, 96) << Month;
        EXPECT_LE(FrameProperty.GridHeight, 64) << Month;
        EXPECT_LE(FrameProperty.Fonts[0].Size(), 64) << Month;
        EXPECT_LE(FrameProperty.Fonts[1].Size(), 64) << Month;
    }
    CloseFrameHolidays();
}

class FreeCard : public CardCompose {
protected:
    void SetUp() override
    {
        CardCompose::SetUp();
        FrameProperty.FrameKind = fkFreeCard;
    }
    // A 20 x 10 piece, left half red, right half blue.
    void Piece(TBitmap &B)
    {
        QImage I = Filled(20, 10, Red);
        FillImage(I, QRect(10, 0, 10, 10), Blue);
        B.FromQImage(I);
        B.SetPixelFormat(pf24bit);
    }
    // A plain mask showing the left half.
    void ChooseLeftMask()
    {
        QImage M = Filled(20, 10, White);
        FillImage(M, QRect(0, 0, 10, 10), frametest::Black);
        QDir().mkpath(Root + "CalMask/a");
        ASSERT_TRUE(M.save(Root + "CalMask/a/m.png"));
        WriteText(Root + "CalMask/a/m.ini", "[Mask]\r\nName=m\r\nFile=m.png\r\n");
        FrameProperty.MaskFile = Root + "CalMask/a/m.ini";
        FrameProperty.MaskBorder = false;
    }
};

TEST_F(FreeCard, FlipChoiceTwoMirrorsOnlyTheMask)
{
    ASSERT_TRUE(Filled(40, 40, White).save(Root + "bg.png"));
    ChooseLeftMask();
    for (bool Flip : {false, true}) {
        SCOPED_TRACE(Flip);
        ResetFramePlacement();
        FrameComposeState.FreeCard.FlipOn = Flip;
        FrameComposeState.FreeCard.Flip = 2;
        TBitmap B, Out;
        Piece(B);
        ASSERT_TRUE(ComposeFreeCard(B, Out, Root + "bg.png"));
        ASSERT_EQ(Out.Width(), 40);
        EXPECT_TRUE(NearColour(PixelAt(Out, 4, 5), Flip ? White : Red));
        EXPECT_TRUE(NearColour(PixelAt(Out, 15, 5), Flip ? Blue : White)) << "the piece keeps its orientation";
    }
}

TEST_F(FreeCard, ResultIsCappedAt2048)
{
    QImage Wide(3000, 1000, QImage::Format_RGB32);
    Wide.fill(Green);
    ASSERT_TRUE(Wide.save(Root + "wide.png"));
    TBitmap B, Out;
    Piece(B);
    FrameComposeState.FreeCard.UseMask = false;
    ASSERT_TRUE(ComposeFreeCard(B, Out, Root + "wide.png"));
    EXPECT_EQ(Out.Width(), 2048);
    EXPECT_EQ(Out.Height(), 683);
}

TEST_F(FreeCard, WithoutABackgroundThePreviewShowsThePlainPicture)
{
    FrameComposeState.Preview = true;
    FrameComposeState.PreviewBox = QSize(10, 10);
    TBitmap B, Out;
    Piece(B);
    EXPECT_TRUE(ComposeFreeCard(B, Out, QString()));
    EXPECT_EQ(Out.Width(), 10);
    EXPECT_EQ(Out.Height(), 5);
    EXPECT_TRUE(FrameComposeState.FreeCardBackgroundFailed);
    EXPECT_TRUE(Messages.isEmpty());
}

// A Ctrl-drag narrows the window to the piece's left half: the piece keeps
// its size and only that half shows.
TEST_F(FreeCard, MaskWindowAdjustedApartFromThePiece)
{
    ASSERT_TRUE(Filled(40, 40, White).save(Root + "bg.png"));
    FrameComposeState.FreeCard.UseMask = false;
    TBitmap B, Out;
    Piece(B);
    ASSERT_TRUE(ComposeFreeCard(B, Out, Root + "bg.png"));
    EXPECT_EQ(FrameComposeState.FreeCardPicture, QRect(0, 0, 20, 10));

    BeginFreeCardMaskDrag(QRect(0, 0, 20, 10));
    AdjustFreeCardMask(QRect(0, 0, 10, 10), true);
    EXPECT_DOUBLE_EQ(FrameComposeState.FreeCardScaleX, 0.5);
    EXPECT_DOUBLE_EQ(FrameComposeState.FreeCardScaleY, 1.0);
    SelectionOptions Options;
    FrameComposeState.Placement = std::make_unique<TRectangleGeometry>(Options);
    FrameComposeState.Placement->StartPoint = QPoint(0, 0);
    FrameComposeState.Placement->EndPoint = QPoint(10, 10);
    Piece(B);
    ASSERT_TRUE(ComposeFreeCard(B, Out, Root + "bg.png"));
    EXPECT_TRUE(NearColour(PixelAt(Out, 7, 5), Red)) << "the piece is not squeezed into the window";
    EXPECT_TRUE(NearColour(PixelAt(Out, 15, 5), White));

    // Moving the window changes only the shifts; a piece of no width resets.
    AdjustFreeCardMask(QRect(5, 0, 10, 10), false);
    EXPECT_DOUBLE_EQ(FrameComposeState.FreeCardScaleX, 0.5);
    EXPECT_DOUBLE_EQ(FrameComposeState.FreeCardShiftX, 0.25);
    FrameComposeState.FreeCardPicture = QRect(0, 0, 0, 10);
    AdjustFreeCardMask(QRect(5, 0, 10, 10), true);
    EXPECT_DOUBLE_EQ(FrameComposeState.FreeCardScaleX, 1.0);
    EXPECT_DOUBLE_EQ(FrameComposeState.FreeCardShiftX, 0.0);
}

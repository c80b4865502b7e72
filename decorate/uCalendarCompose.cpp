// Calendar templates: zodiac sign, year, month labels, background plates and
// month grids drawn with the program's text renderer.
#include "decorate/uCardCompose.h"
#include "platform/rtl/Rounding.h"

#include "core/uZyBaseLib.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyImageFont.h"
#include "decorate/uPluginEncrypt.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uFilter.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum { fsYear, fsMonth, fsWeekTitle, fsDay, fsHoliday, fsZodiac };

// A position a material gives: near enough to the picture that the sizes
// added to it (all bounded by the picture) cannot overflow. Anything farther
// would not be seen.
bool Placeable(const QPoint &At, const TBitmap &Bitmap)
{
    const int64_t Reach = 16 * (int64_t(Bitmap.Width()) + Bitmap.Height()) + 1024;
    return std::abs(int64_t(At.x())) <= Reach && std::abs(int64_t(At.y())) <= Reach;
}

// One text at (X, Y); BoxWidth and BoxHeight above 0 centre it in that box.
void DrawCalendarText(TBitmap &Bitmap, const QString &Text, const TFont &Font, int Smooth, TColor Colour, int X,
                      int Y, int BoxWidth = 0, int BoxHeight = 0, int Transparency = 0)
{
    if (Text.isEmpty() || !Placeable(QPoint(X, Y), Bitmap))
        return;
    TZyImageFont F;
    Colour = ColorToRGB(Colour);
    F.Font = Font;
    // No letter taller than the picture it is drawn on.
    const int Tallest = std::max(1, Bitmap.Height());
    if (std::abs(int64_t(F.Font.Height())) > Tallest)
        F.Font.SetHeight(-Tallest);
    F.Font.Color = Colour;
    F.Color = Colour;
    F.Shadow = false;
    F.ShadowColor = ColorToRGB(clBtnShadow);
    F.ShadowX = F.ShadowY = 0;
    F.Supersampling = Smooth;
    F.SetTransparency(Transparency);
    F.Alignment = BoxWidth > 0 ? 1 : 0;
    F.X = X;
    F.Y = Y;
    F.PrepareText(Text);
    F.DrawTo(Bitmap, BoxWidth, 1.0, BoxHeight, BoxWidth > 0 ? 1 : 0, BoxHeight > 0 ? 1 : 0);
}

// A horizontal line of one pixel from X0 to X1 (inclusive), clipped.
void DrawHLine(TBitmap &Bitmap, int X0, int X1, int Y, TColor Colour)
{
    if (Y < 0 || Y >= Bitmap.Height())
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int From = std::max(0, X0), To = std::min(Bitmap.Width() - 1, X1);
    const TColor C = ColorToRGB(Colour);
    uint8_t *Row = Bitmap.ScanLine(Y);
    for (int X = From; X <= To; ++X) {
        Row[X * 3] = uint8_t(C >> 16);
        Row[X * 3 + 1] = uint8_t(C >> 8);
        Row[X * 3 + 2] = uint8_t(C);
    }
}

void FillBitmap(TBitmap &Bitmap, const QRect &Area, TColor Colour)
{
    const TColor C = ColorToRGB(Colour);
    const QRect R = Area & QRect(0, 0, Bitmap.Width(), Bitmap.Height());
    for (int Y = R.top(); Y < R.top() + R.height(); ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y);
        for (int X = R.left(); X < R.left() + R.width(); ++X) {
            Row[X * 3] = uint8_t(C >> 16);
            Row[X * 3 + 1] = uint8_t(C >> 8);
            Row[X * 3 + 2] = uint8_t(C);
        }
    }
}

// The size in points of a material's font text.
int FontTextSize(const AnsiString &Text)
{
    TFont Font;
    StringToFont(Text, Font, false);
    return Font.Size();
}

} // namespace

std::vector<std::pair<int, int>> CalendarSlotMonths(int Year, int FirstMonth, int Count)
{
    std::vector<std::pair<int, int>> Slots;
    for (int F = 1; F <= Count; ++F) {
        const int Index = F + FirstMonth - 2;  // months after January of Year
        Slots.emplace_back(Year + Index / 12, Index % 12 + 1);
    }
    return Slots;
}

std::vector<TCalendarDay> LayoutMonthDays(int Year, int Month, const TZyHoliday &Holidays, bool Lunar,
                                          TColor DayColour, TColor HolidayColour)
{
    std::vector<TCalendarDay> Days;
    int First = 0, Count = 0;
    GetMonthLayout(Year, Month, First, Count);
    for (int D = 1; D <= Count; ++D) {
        TCalendarDay Cell;
        Cell.Day = D;
        const int I = D + First - 1;
        Cell.Row = I / 7 + 1;
        Cell.Column = I % 7;
        const TDateTime Date = EncodeDate(Year, Month, D);
        TLunarDate LunarDate;
        SolarToLunar(LunarDate, Date);

        QString Solar, LunarSpecial;
        Holidays.GetSolarSpecialDay(Year, Month, D, Solar);
        if (LunarDate.Month > 0)
            Holidays.GetLunarSpecialDay(LunarDate.Year, LunarDate.Month, LunarDate.Day, LunarSpecial);
        QString Text = Solar;
        if (!LunarSpecial.isEmpty())
            Text = Text.isEmpty() ? LunarSpecial : Text + QLatin1Char(' ') + LunarSpecial;
        if (!Text.isEmpty()) {
            Cell.Colour = Holidays.SpecColor;
        } else {
            if (Lunar && LunarDate.Month > 0 && !LunarDate.Leap)
                Holidays.GetLunarHoliday(LunarDate.Month, LunarDate.Day, Text);
            if (Text.isEmpty()) {
                const int Week = Cell.Column < First ? Cell.Row - 1 : Cell.Row;
                Holidays.GetSolarHoliday(Month, D, Cell.Column, Week, Text);
            }
            Cell.Colour = !Text.isEmpty() || Cell.Column == 0 || Cell.Column == 6 ? HolidayColour : DayColour;
            if (Lunar) {
                const QString Term = GetSolarTermName(Date);
                if (!Term.isEmpty())
                    Text = Text.isEmpty() ? Term : Text + QLatin1Char(' ') + Term;
                if (Text.isEmpty())
                    Text = GetLunarDayText(LunarDate);
            }
        }
        Cell.Text = Text;
        Days.push_back(Cell);
    }
    return Days;
}

bool DrawMonthGrid(TBitmap &Template, int Year, int Month, int X0, int Y0, int GridWidth, int GridHeight)
{
    const TFrameProperty &P = FrameProperty;
    // The grid is never larger than the picture, nor placed far off it.
    GridWidth = std::min(GridWidth, Template.Width());
    GridHeight = std::min(GridHeight, Template.Height());
    const int W = GridWidth / 7, H = GridHeight / 7;
    if (W < 1 || H < 1 || Month < 1 || Month > 12 || !Placeable(QPoint(X0, Y0), Template))
        return false;
    try {
        Template.SetPixelFormat(pf24bit);
        const bool English = P.CalendarLanguage == 1;
        TFont DayFont = P.Fonts[fsDay];
        TFont SecondFont;
        int SecondTop = 0;
        if (P.LunarCalendar) {
            const int Main = RoundEven(0.5 * H);
            DayFont.SetHeight(-Main);
            SecondFont = DayFont;
            SecondFont.SetHeight(-RoundEven(0.8 * H - Main));
            SecondTop = QFontMetrics(DayFont.ToQFont()).height() * 15 / 16;
        } else {
            DayFont.SetHeight(-(7 * H / 10));
        }
        for (const TCalendarDay &Cell : LayoutMonthDays(Year, Month, FrameHolidays(), P.LunarCalendar,
                                                        P.Fonts[fsDay].Color, P.Fonts[fsHoliday].Color)) {
            const int X = X0 + Cell.Column * W, Y = Y0 + Cell.Row * H;
            DrawCalendarText(Template, IntToStr(Cell.Day), DayFont, P.FontSmooth[fsDay], Cell.Colour, X, Y, W);
            if (P.LunarCalendar)
                DrawCalendarText(Template, Cell.Text, SecondFont, P.FontSmooth[fsHoliday], Cell.Colour, X,
                                 Y + SecondTop, W);
        }
        TFont TitleFont = P.Fonts[fsWeekTitle];
        TitleFont.SetHeight(-(7 * H / 10));
        for (int I = 0; I < 7; ++I)
            DrawCalendarText(Template, GetWeekDayLabel(English, I), TitleFont, P.FontSmooth[fsWeekTitle],
                             I == 0 || I == 6 ? P.Fonts[fsHoliday].Color : P.Fonts[fsWeekTitle].Color, X0 + I * W, Y0,
                             W, P.BackgroundPlate ? H : 0);
        const TColor LineColour = P.BackgroundPlate ? P.PlateBorderColor : P.Fonts[fsWeekTitle].Color;
        if (P.LineAboveWeekdays && !P.BackgroundPlate) {
            DrawHLine(Template, X0, X0 + GridWidth, Y0 + 2, LineColour);
            DrawHLine(Template, X0, X0 + GridWidth, Y0 + 3, LineColour);
        }
        if (P.LineBelowWeekdays) {
            DrawHLine(Template, X0, X0 + GridWidth, Y0 + H - 3, LineColour);
            DrawHLine(Template, X0, X0 + GridWidth, Y0 + H - 4, LineColour);
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void DrawCalendar(TBitmap &Template, const TPluginEncrypt &Reader)
{
    TFrameComposeState &S = FrameComposeState;
    TFrameProperty &P = FrameProperty;
    Template.SetPixelFormat(pf24bit);

    // The material's sizes and flags, once per material.
    if (Reader.FileName != S.LastMaterial) {
        const AnsiString DefaultFont = "\"Microsoft Sans Serif\", 10, [], [clBlack]";
        // Sizes in points, at most the picture's height.
        const int Largest = std::max(1, Template.Height());
        P.Fonts[fsYear].SetSize(std::clamp(FontTextSize(Reader.ReadString("Font_Year", DefaultFont)), 1, Largest));
        P.Fonts[fsMonth].SetSize(std::clamp(FontTextSize(Reader.ReadString("Font_Month", DefaultFont)), 1, Largest));
        P.LineAboveWeekdays = Reader.ReadBool("DrawWeekLineUp", false) && !P.BackgroundPlate;
        P.LineBelowWeekdays = Reader.ReadBool("DrawWeekLineDown", false);
        P.MonthCount = Reader.ReadInteger("CalMonthNum", 1);
        P.YearVertical = Reader.ReadInteger("YearHorzVert", 0);
        S.LastMaterial = Reader.FileName;
    }
    const int Year = P.CalendarYear;
    const bool English = P.CalendarLanguage == 1;

    // Zodiac sign.
    if (P.ZodiacSign && Reader.ReadBool("Shengxiao", false)) {
        TDateTime June;
        if (TryEncodeDate(Year, 6, 1, June)) {
            const QPoint At = ParseFramePair(Reader.ReadString("LeftTop_Shengxiao", "0,0"));
            DrawCalendarText(Template, GetZodiacName(June), P.Fonts[fsZodiac], P.FontSmooth[fsZodiac],
                             P.Fonts[fsZodiac].Color, At.x(), At.y(), 0, 0, 40);
        }
    }
    // Year.
    {
        const QPoint At = ParseFramePair(Reader.ReadString("LeftTop_Year", "0,0"));
        DrawCalendarText(Template, P.YearVertical != 0 ? IntToVerticalText(Year) : IntToStr(Year), P.Fonts[fsYear],
                         P.FontSmooth[fsYear], P.Fonts[fsYear].Color, At.x(), At.y());
    }
    // First month, orientation and grid size.
    P.FirstMonth = FirstCalendarMonth(P.CalendarMonth, P.MonthCount);
    const int Orientation = Reader.ReadInteger("MonthHorzVert", -1);
    if (Orientation == -1) {
        P.MonthLabelVertical = Reader.ReadPrefixedInteger("Month1", "MonthHorzVert", 0);
        const QPoint Size = ParseFramePair(Reader.ReadPrefixedString("Month1", "WeekWH", "0,0"));
        P.GridWidth = std::clamp(Size.x(), 0, Template.Width());
        P.GridHeight = std::clamp(Size.y(), 0, Template.Height());
    } else {
        P.MonthLabelVertical = Orientation;
        const QPoint Size = ParseFramePair(Reader.ReadString("WeekWH", "0,0"));
        P.GridWidth = std::clamp(Size.x(), 0, Template.Width());
        P.GridHeight = std::clamp(Size.y(), 0, Template.Height());
    }

    // The month slots.
    const int Border = P.BackgroundPlate ? std::max(0, P.PlateBorderWidth) : 0;
    const int Count = std::clamp(P.MonthCount, 0, 12);
    const auto Slots = CalendarSlotMonths(Year, P.FirstMonth, Count);
    for (int F = 1; F <= int(Slots.size()); ++F) {
        const auto [SlotYear, Month] = Slots[size_t(F - 1)];
        const AnsiString Section = "Month" + std::to_string(F);
        const QPoint LabelAt = ParseFramePair(Reader.ReadPrefixedString(Section, "LeftTop_Month", "0,0"));
        DrawCalendarText(Template, FormatMonthLabel(English, Month, P.MonthLabelVertical != 0), P.Fonts[fsMonth],
                         P.FontSmooth[fsMonth], P.Fonts[fsMonth].Color, LabelAt.x(), LabelAt.y());
        const QPoint GridAt = ParseFramePair(Reader.ReadPrefixedString(Section, "LeftTop_Week", "0,0"));
        if (!Placeable(GridAt, Template))
            continue;
        if (P.BackgroundPlate && P.GridWidth > 0 && P.GridHeight > 0 && P.GridWidth <= Template.Width() &&
            P.GridHeight <= Template.Height()) {
            TBitmap Plate;
            Plate.SetPixelFormat(pf24bit);
            Plate.SetSize(P.GridWidth, P.GridHeight);
            if (Border > 0)
                FillBitmap(Plate, QRect(0, 0, P.GridWidth, P.GridHeight), P.PlateBorderColor);
            FillBitmap(Plate, QRect(Border, Border, P.GridWidth - 2 * Border, P.GridHeight - 2 * Border),
                       P.PlateFillColor);
            BlendBitmapAtOpacity(Template, Plate, GridAt.x(), P.PlateTransparent, P.PlateOpacity, GridAt.y());
        }
        DrawMonthGrid(Template, SlotYear, Month, GridAt.x() + Border, GridAt.y() + Border,
                      P.GridWidth - 2 * Border, P.GridHeight - 2 * Border);
    }
}

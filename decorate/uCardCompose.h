#pragma once
// Cards and calendars: a finished template picture with windows into which the
// user's pictures are placed, and the month grids, year, month labels and
// zodiac sign a calendar template carries. Both composers share the settings
// record and the composition state of uFrameCompose.h and work in preview and
// apply mode (no batch use). Main thread only.
#include "decorate/uFrameCompose.h"

#include <utility>
#include <vector>

class TPluginEncrypt;

// The card composer for kinds 3 (calendar) and 4 (card). Picture is the source
// of picture 1 (the reduced working copy in preview, the window's picture in
// apply mode); Target receives the result. PictureNumber 1 to PicNum is the
// picture being placed; numbers from 2 take FrameComposeState.Card.PictureFile.
// False, with the target unchanged, on failure.
bool ComposeCard(TBitmap &Picture, TBitmap &Target, const QString &Material, int PictureNumber);
// Whether the pictures numbered From to PicNum can be placed, before any of
// them is: false, with the message the composer gives, when the chosen
// picture cannot be loaded or its file ends early.
bool CardPicturesUsable(int From, int PicNum);

// The calendar of the material drawn onto the template (kind 3).
void DrawCalendar(TBitmap &Template, const TPluginEncrypt &Reader);
// One month grid with its origin and size in template pixels; false when
// drawing failed (what was drawn stays).
bool DrawMonthGrid(TBitmap &Template, int Year, int Month, int X0, int Y0, int GridWidth, int GridHeight);

// A day cell of a month grid: row 1 to 6 below the weekday titles, column 0
// (Sunday) to 6, the colour of its number and the text of its second line.
struct TCalendarDay {
    int Day = 0;
    int Row = 0;
    int Column = 0;
    TColor Colour = clBlack;
    QString Text;
};
// The cells of a month: special days (calendar date, then lunar date) in the
// special-day colour; otherwise holidays (lunar with the lunar calendar, then
// Western) or weekends in the holiday colour; with the lunar calendar the
// solar term follows, and a cell without text shows its lunar day.
std::vector<TCalendarDay> LayoutMonthDays(int Year, int Month, const TZyHoliday &Holidays, bool Lunar,
                                          TColor DayColour, TColor HolidayColour);
// The year and month of each of Count slots from FirstMonth on; months past
// December belong to the next year.
std::vector<std::pair<int, int>> CalendarSlotMonths(int Year, int FirstMonth, int Count);

// The first month of the block of Count months that holds Month, for counts
// 2, 3, 6 and 12; Month itself for any other count (the months after
// December then run on into the next year).
int FirstCalendarMonth(int Month, int Count);

// The picture reduced for the preview box: fitted (never enlarged); when the
// fitted height is below 200, fitted again into the box's width and a height
// of 500. False for an empty picture.
bool MakeFramePreviewCopy(const TBitmap &Picture, TBitmap &Copy, const QSize &Box);

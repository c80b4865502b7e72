#pragma once
// Calendar data for the month calendars of the card and calendar tools: the
// Chinese lunar date of every day from 1900-01-31 to 2100-12-31, the 24 solar
// terms, the zodiac animal, holidays and user special days from the calendar
// configuration file, captions in Chinese or English and the weekday layout
// of a month. Also small date helpers: "yyyy-m-d" parsing and file dates.
//
// The tables are constant; everything except TZyHoliday objects may be used
// from any thread. Nothing here raises to its caller.
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

#include <QString>
#include <cstdint>

// A lunar date; all zero outside the supported range.
struct TLunarDate {
    int32_t Year = 0;
    int32_t Month = 0; // 1..12
    int32_t Day = 0;   // 1..30
    bool Leap = false; // the day lies in the year's leap month
};

// Holidays and special days of the calendar configuration file (an ini file:
// [Holiday] Chn1..Chn12 by lunar month, En1..En12 by calendar month, [Spec]
// Day1..Day12 and SpecColor). A value is a chain of entries "|key:text".
class TZyHoliday {
public:
    // Reads the three lists (12 entries each, missing keys empty) and the
    // special-day colour (default "clNavy"). An unreadable file gives empty
    // lists.
    explicit TZyHoliday(const QString &FileName);
    // Writes the special days and their colour back to the file.
    ~TZyHoliday();
    TZyHoliday(const TZyHoliday &) = delete;
    TZyHoliday &operator=(const TZyHoliday &) = delete;

    TStringList SpecialDays;   // entry m - 1: [Spec] Day<m>
    TStringList LunarHolidays; // entry m - 1: [Holiday] Chn<m>
    TStringList SolarHolidays; // entry m - 1: [Holiday] En<m>
    TColor SpecColor = clNavy;
    QString FileName;

    // Each lookup clears Text first; a month outside 1..12 or a missing key
    // leaves it empty. The year form of a special day is tried first.
    void GetSolarSpecialDay(int Year, int Month, int Day, QString &Text) const;
    void GetLunarSpecialDay(int Year, int Month, int Day, QString &Text) const;
    void GetLunarHoliday(int Month, int Day, QString &Text) const;
    // WeekDay 0 = Sunday .. 6; Occurrence 1..5 within the month.
    void GetSolarHoliday(int Month, int Day, int WeekDay, int Occurrence, QString &Text) const;
};

// The text of Key in a value "|key1:text1|key2:text2|": what lies between the
// first ':' after the key and the next '|'; empty when the key is missing or
// the text is not closed by '|'.
QString FindHolidayEntry(const AnsiString &Value, const AnsiString &Key);

void SolarToLunar(TLunarDate &Result, TDateTime Date);
// Instant of term 0..23 of the year (term 0 = 小寒).
TDateTime GetSolarTermDate(int Year, int Term);
// Name of the solar term on that calendar day (1901..2050), or empty.
QString GetSolarTermName(TDateTime Date);
// Zodiac animal of the date's year; the year changes at 立春.
QString GetZodiacName(TDateTime Date);
// 一月 .. 十二月, 闰 in front for a leap month; other numbers just "月".
QString GetLunarMonthName(int Month, bool Leap);
// 初一 .. 三十; empty for other numbers.
QString GetLunarDayName(int Day);
// Empty for day 0, the month name on day 1, else the day name.
QString GetLunarDayText(const TLunarDate &Date);
// English: "Jan", or with Vertical "J\r\na\r\nn"; Chinese "%d 月" or "%d\r\n月".
QString FormatMonthLabel(bool English, int Month, bool Vertical);
// WeekDay 0 = Sunday .. 6; empty outside.
QString GetWeekDayLabel(bool English, int WeekDay);
// Weekday of the first (0 = Sunday) and the number of days of the month.
void GetMonthLayout(int Year, int Month, int &FirstWeekDay, int &DayCount);

// "yyyy-m-d": the date, today when the text is no valid date. The process-wide
// date format is left alone.
TDateTime StrToDateYMD(const QString &Text);
// "yyyy-m-d h:n:s": the date-time, now when invalid.
TDateTime StrToDateTimeYMD(const QString &Text);
// A file time (100-ns intervals since 1601-01-01 UTC) as a local date-time.
TDateTime FileTimeToDateTime(int64_t FileTime);
// Last-write time as a local date-time; 1980-01-01 when there is no such file.
TDateTime GetFileDateTime(const QString &FileName);
// Sets the last-write time; false when the system refused.
bool SetFileDateTime(const QString &FileName, TDateTime Value);

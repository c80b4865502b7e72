#pragma once
// Dates and times as the platform keeps them: TDateTime counts days since
// 1899-12-30 (the integral part) and the time of day (the fraction). Before that
// day the value is negative and the fraction still counts forward from midnight
// in magnitude (-1.25 is 1899-12-29 06:00).
//
// The format settings are process-wide. The program sets them once at start-up;
// they are read under a lock, so any thread may format and parse at any time.
#include <QString>
#include <array>
#include <cstdint>

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int DateDelta = 693594;

struct TFormatSettings {
    QChar DateSeparator = u'-';
    QChar TimeSeparator = u':';
    // Before the milliseconds in time texts; number texts always use '.'.
    QChar DecimalSeparator = u'.';
    QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString LongDateFormat = QStringLiteral("yyyy'年'm'月'd'日'");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    // Names and AM/PM texts of the Chinese (PRC) locale, the system's own.
    QString TimeAMString = QStringLiteral("上午");
    QString TimePMString = QStringLiteral("下午");
    std::array<QString, 12> ShortMonthNames{"一月", "二月", "三月", "四月", "五月", "六月",
                                            "七月", "八月", "九月", "十月", "十一月", "十二月"};
    std::array<QString, 12> LongMonthNames = ShortMonthNames;
    // Sunday first.
    std::array<QString, 7> ShortDayNames{"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    std::array<QString, 7> LongDayNames{"星期日", "星期一", "星期二", "星期三",
                                        "星期四", "星期五", "星期六"};
    // Two-digit years fall within this many years before the current year and
    // the years after it up to a century; 0 puts them in the current century.
    int TwoDigitYearCenturyWindow = 50;
};

// A copy of the process-wide settings, and replacing them as a whole.
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings &Settings);
// The single settings the program changes at start-up.
QChar DateSeparator();
void SetDateSeparator(QChar Value);
QChar TimeSeparator();
void SetTimeSeparator(QChar Value);
QString ShortDateFormat();
void SetShortDateFormat(const QString &Value);
QString LongDateFormat();
void SetLongDateFormat(const QString &Value);
QString ShortTimeFormat();
void SetShortTimeFormat(const QString &Value);
QString LongTimeFormat();
void SetLongTimeFormat(const QString &Value);

// Local clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Encode raises EConvertError "Invalid argument to date encode" / "Invalid argument
// to time encode" for values out of range (years 1..9999, hours 0..23 ...).
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime &Time);
// The time of day is rounded to the millisecond; a value that rounds up to the
// next midnight decodes as that next day at 00:00:00.000.
void DecodeDate(TDateTime Date, uint16_t &Year, uint16_t &Month, uint16_t &Day);
void DecodeTime(TDateTime Time, uint16_t &Hour, uint16_t &Min, uint16_t &Sec, uint16_t &MSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime Date);
bool IsLeapYear(int Year);
TDateTime IncDay(TDateTime Value, int NumberOfDays = 1);

// Pattern letters (case-insensitive): c, d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (minutes after h/hh), yy yyyy, h hh (12-hour when am/pm, a/p or ampm appears),
// n nn, s ss, z zzz, t tt, am/pm, a/p, ampm, '/' = DateSeparator, ':' = TimeSeparator,
// '...' and "..." literal text; anything else is copied. An empty format means "c".
QString FormatDateTime(const QString &Format, TDateTime DateTime);
QString FormatDateTime(const QString &Format, TDateTime DateTime, const TFormatSettings &Settings);
// ShortDateFormat / LongTimeFormat / "c".
QString DateToStr(TDateTime Date);
QString TimeToStr(TDateTime Time);
QString DateTimeToStr(TDateTime DateTime);

// Parsing follows the order of day, month and year in ShortDateFormat, numbers
// separated by DateSeparator (two numbers: the current year), then an optional
// time h[:n[:s[.z]]] with an optional AM/PM. Blanks around are allowed.
// The raising forms raise EConvertError "'%s' is not a valid date" (time, date and time).
bool TryStrToDate(const QString &S, TDateTime &Value);
bool TryStrToTime(const QString &S, TDateTime &Value);
bool TryStrToDateTime(const QString &S, TDateTime &Value);
bool TryStrToDateTime(const QString &S, TDateTime &Value, const TFormatSettings &Settings);
TDateTime StrToDate(const QString &S);
TDateTime StrToTime(const QString &S);
TDateTime StrToDateTime(const QString &S);
TDateTime StrToDateDef(const QString &S, TDateTime Default);
TDateTime StrToDateTimeDef(const QString &S, TDateTime Default);

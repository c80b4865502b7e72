#include "core/uZyDateTimeLib.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

#include "core/uZyLunarTables.inc"

constexpr int FirstLunarYear = 1900;
constexpr int LastLunarYear = 2100;
// 1900-01-31 and 2101-01-01 as date-time values.
constexpr int LunarRangeStart = 32;
constexpr int LunarRangeEnd = 73416;

const int TermMinutes[24] = {0,      21208,  42467,  63836,  85337,  107014, 128867, 150921,
                             173149, 195551, 218072, 240693, 263343, 285989, 308563, 331033,
                             353350, 375494, 397447, 419210, 440795, 462224, 483532, 504758};

const char16_t *const TermNames[24] = {u"小寒", u"大寒", u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨",
                                       u"立夏", u"小满", u"芒种", u"夏至", u"小暑", u"大暑", u"立秋", u"处暑",
                                       u"白露", u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至"};
const char16_t *const ZodiacNames[12] = {u"鼠", u"牛", u"虎", u"兔", u"龙", u"蛇",
                                         u"马", u"羊", u"猴", u"鸡", u"狗", u"猪"};
const char16_t *const Digits[10] = {u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十"};
const char *const EnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char16_t *const ChineseWeekDays[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
const char *const EnglishWeekDays[7] = {"S", "M", "T", "W", "T", "F", "S"};

int YearWord(int Year) { return LunarYearInfo[Year - FirstLunarYear]; }

// 1..12, or 0 when the year has no leap month (the nibble 15 included).
int LeapMonth(int Year)
{
    const int Nibble = YearWord(Year) & 15;
    return Nibble <= 12 ? Nibble : 0;
}

int LeapMonthDays(int Year)
{
    if (LeapMonth(Year) == 0)
        return 0;
    return Year < LastLunarYear && (YearWord(Year + 1) & 15) == 15 ? 30 : 29;
}

int LunarMonthDays(int Year, int Month) { return (YearWord(Year) & (0x10000 >> Month)) ? 30 : 29; }

int LunarYearDays(int Year)
{
    return 348 + std::popcount(unsigned(YearWord(Year) & 0xFFF0)) + LeapMonthDays(Year);
}

QString DigitName(int Value) { return QString::fromUtf16(Digits[Value - 1]); }

TDateTime DateTimeFromQt(const QDateTime &Value)
{
    const QDate D = Value.date();
    const QTime T = Value.time();
    return EncodeDate(D.year(), D.month(), D.day()) + EncodeTime(T.hour(), T.minute(), T.second(), T.msec());
}

QDateTime DateTimeToQt(TDateTime Value)
{
    uint16_t Y, M, D, H, N, S, Z;
    DecodeDate(Value, Y, M, D);
    DecodeTime(Value, H, N, S, Z);
    return QDateTime(QDate(Y, M, D), QTime(H, N, S, Z));
}

// A parse under its own format settings, so the process-wide ones stay.
bool TryParseYMD(const QString &Text, const QString &Format, TDateTime &Value)
{
    TFormatSettings Settings = GetFormatSettings();
    Settings.DateSeparator = u'-';
    Settings.ShortDateFormat = Format;
    return TryStrToDateTime(Text, Value, Settings);
}

} // namespace

// ---- holidays and special days ----

TZyHoliday::TZyHoliday(const QString &AFileName) : FileName(AFileName)
{
    AnsiString ColorName = "clNavy";
    try {
        TmhQuickIni Ini(FileName);
        for (int M = 1; M <= 12; ++M) {
            const AnsiString N = std::to_string(M);
            LunarHolidays.Add(Ini.ReadString("Holiday", "Chn" + N, ""));
            SolarHolidays.Add(Ini.ReadString("Holiday", "En" + N, ""));
            // The user's memos, in any script: kept in stored form.
            SpecialDays.Add(PathToStoredText(Ini.ReadWideString("Spec", "Day" + N, QString())));
        }
        ColorName = Ini.ReadString("Spec", "SpecColor", "clNavy");
    } catch (const std::exception &) {
        LunarHolidays.Clear();
        SolarHolidays.Clear();
        SpecialDays.Clear();
    }
    while (LunarHolidays.Count() < 12)
        LunarHolidays.Add("");
    while (SolarHolidays.Count() < 12)
        SolarHolidays.Add("");
    while (SpecialDays.Count() < 12)
        SpecialDays.Add("");
    try {
        SpecColor = StringToColor(ColorName);
    } catch (const std::exception &) {
        SpecColor = clNavy;
    }
}

TZyHoliday::~TZyHoliday()
{
    try {
        TmhQuickIni Ini(FileName);
        for (int I = 0; I < SpecialDays.Count(); ++I)
            Ini.WriteWideString("Spec", "Day" + std::to_string(I + 1), StoredTextToPath(SpecialDays[I]));
        Ini.WriteString("Spec", "SpecColor", ColorToString(SpecColor));
    } catch (const std::exception &) {
    }
}

QString FindHolidayEntry(const AnsiString &Value, const AnsiString &Key)
{
    if (Key.size() < 2)
        return {};
    // Searched as text: a memo typed in any script is kept in the "utf8:" form,
    // and a GBK character's second byte may be a '|'.
    const QString Text = StoredTextToPath(Value);
    const qsizetype P = Text.indexOf(QString::fromLatin1(Key.data(), qsizetype(Key.size())));
    if (P < 0)
        return {};
    // From after the key's '|' and first character.
    const qsizetype Colon = Text.indexOf(QLatin1Char(':'), P + 2);
    if (Colon < 0)
        return {};
    const qsizetype Bar = Text.indexOf(QLatin1Char('|'), Colon + 1);
    if (Bar < 0)
        return {};
    return Text.mid(Colon + 1, Bar - Colon - 1);
}

namespace {

AnsiString Key(const char *Format, int A, int B = 0, int C = 0)
{
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Format, A, B, C);
    return Buffer;
}

const AnsiString *MonthEntry(const TStringList &List, int Month)
{
    return Month >= 1 && Month <= 12 && Month <= List.Count() ? &List[Month - 1] : nullptr;
}

void FindSpecialDay(const TStringList &List, int Year, int Month, int Day, char Kind, QString &Text)
{
    Text.clear();
    const AnsiString *Value = MonthEntry(List, Month);
    if (!Value)
        return;
    const AnsiString YearFormat = AnsiString("|%d-%d-%d,") + Kind + ":";
    const AnsiString EveryYearFormat = AnsiString("|%d-%d,") + Kind + ":";
    Text = FindHolidayEntry(*Value, Key(YearFormat.c_str(), Year, Month, Day));
    if (Text.isEmpty())
        Text = FindHolidayEntry(*Value, Key(EveryYearFormat.c_str(), Month, Day));
}

} // namespace

void TZyHoliday::GetSolarSpecialDay(int Year, int Month, int Day, QString &Text) const
{
    FindSpecialDay(SpecialDays, Year, Month, Day, '0', Text);
}

void TZyHoliday::GetLunarSpecialDay(int Year, int Month, int Day, QString &Text) const
{
    FindSpecialDay(SpecialDays, Year, Month, Day, '1', Text);
}

void TZyHoliday::GetLunarHoliday(int Month, int Day, QString &Text) const
{
    Text.clear();
    if (const AnsiString *Value = MonthEntry(LunarHolidays, Month))
        Text = FindHolidayEntry(*Value, Key("|%d:", Day));
}

void TZyHoliday::GetSolarHoliday(int Month, int Day, int WeekDay, int Occurrence, QString &Text) const
{
    Text.clear();
    const AnsiString *Value = MonthEntry(SolarHolidays, Month);
    if (!Value)
        return;
    Text = FindHolidayEntry(*Value, Key("|%d:", Day));
    if (Text.isEmpty())
        Text = FindHolidayEntry(*Value, Key("|%d,%d:", WeekDay, Occurrence));
}

// ---- lunar dates and solar terms ----

void SolarToLunar(TLunarDate &Result, TDateTime Date)
{
    Result = TLunarDate();
    if (!(Date >= LunarRangeStart && Date < LunarRangeEnd))
        return;
    int Offset = int(std::floor(Date)) - LunarRangeStart;
    int Year = FirstLunarYear;
    int Length = 0;
    while (Offset > 0) {
        Length = LunarYearDays(Year);
        Offset -= Length;
        ++Year;
    }
    if (Offset < 0) {
        --Year;
        Offset += Length;
    }
    const int Leap = LeapMonth(Year);
    bool InLeap = false;
    int Month = 1;
    for (;; ++Month) {
        Length = LunarMonthDays(Year, Month);
        Offset -= Length;
        if (Offset >= 0 && Month == Leap) {
            Length = LeapMonthDays(Year);
            Offset -= Length;
            InLeap = Offset < 0;
        }
        if (Offset < 0)
            break;
    }
    Result.Year = Year;
    Result.Month = Month;
    Result.Day = Offset + Length + 1;
    Result.Leap = InLeap;
}

TDateTime GetSolarTermDate(int Year, int Term)
{
    if (Term < 0 || Term > 23)
        return 0;
    const double Ms = std::nearbyint((Year - 1900) * 31556925974.7 + TermMinutes[Term] * 60000.0);
    return EncodeDate(1900, 1, 6) + EncodeTime(2, 5, 0, 0) + Ms / MSecsPerDay;
}

QString GetSolarTermName(TDateTime Date)
{
    uint16_t Y, M, D;
    DecodeDate(Date, Y, M, D);
    if (Y < 1901 || Y > 2050)
        return {};
    const int Byte = SolarTermDays[(Y - 1901) * 12 + M - 1];
    const bool IsTerm = D >= 15 ? D == 15 + (Byte & 15) : D == 15 - (Byte >> 4);
    if (!IsTerm)
        return {};
    const int Number = D <= 15 ? 2 * M - 1 : 2 * M;
    return QString::fromUtf16(TermNames[Number - 1]);
}

QString GetZodiacName(TDateTime Date)
{
    uint16_t Y, M, D;
    DecodeDate(Date, Y, M, D);
    int Cycle = Y - 1864;
    if (Date < GetSolarTermDate(Y, 2))
        --Cycle;
    return QString::fromUtf16(ZodiacNames[((Cycle % 12) + 12) % 12]);
}

// ---- captions ----

QString GetLunarMonthName(int Month, bool Leap)
{
    if (Month < 1 || Month > 12)
        return QStringLiteral("月");
    QString Name = Month <= 10 ? DigitName(Month) : DigitName(10) + DigitName(Month - 10);
    return (Leap ? QStringLiteral("闰") : QString()) + Name + QStringLiteral("月");
}

QString GetLunarDayName(int Day)
{
    if (Day < 1 || Day > 30)
        return {};
    if (Day <= 10)
        return QStringLiteral("初") + DigitName(Day);
    if (Day < 20)
        return DigitName(10) + DigitName(Day - 10);
    if (Day == 20)
        return QStringLiteral("二十");
    if (Day < 30)
        return QStringLiteral("廿") + DigitName(Day - 20);
    return QStringLiteral("三十");
}

QString GetLunarDayText(const TLunarDate &Date)
{
    if (Date.Day == 0)
        return {};
    if (Date.Day == 1)
        return GetLunarMonthName(Date.Month, Date.Leap);
    return GetLunarDayName(Date.Day);
}

QString FormatMonthLabel(bool English, int Month, bool Vertical)
{
    if (English) {
        if (Month < 1 || Month > 12)
            return {};
        const QString Name = QString::fromLatin1(EnglishMonths[Month - 1]);
        if (!Vertical)
            return Name;
        return QString(Name[0]) + "\r\n" + Name[1] + "\r\n" + Name[2];
    }
    return Vertical ? QString::number(Month) + QStringLiteral("\r\n月") : QString::number(Month) + QStringLiteral(" 月");
}

QString GetWeekDayLabel(bool English, int WeekDay)
{
    if (WeekDay < 0 || WeekDay > 6)
        return {};
    return English ? QString::fromLatin1(EnglishWeekDays[WeekDay]) : QString::fromUtf16(ChineseWeekDays[WeekDay]);
}

void GetMonthLayout(int Year, int Month, int &FirstWeekDay, int &DayCount)
{
    const QDate First(Year, Month, 1);
    if (!First.isValid()) {
        FirstWeekDay = 0;
        DayCount = 0;
        return;
    }
    FirstWeekDay = First.dayOfWeek() % 7;
    DayCount = First.daysInMonth();
}

// ---- date texts and file dates ----

TDateTime StrToDateYMD(const QString &Text)
{
    TDateTime Value;
    const QString Trimmed = Text.trimmed();
    if (Trimmed.contains(u' ') || Trimmed.contains(u':') || !TryParseYMD(Trimmed, QStringLiteral("yyyy-m-d"), Value))
        return Date();
    return Value;
}

TDateTime StrToDateTimeYMD(const QString &Text)
{
    TDateTime Value;
    if (!TryParseYMD(Text, QStringLiteral("yyyy-m-d h:n:s"), Value))
        return Now();
    return Value;
}

TDateTime FileTimeToDateTime(int64_t FileTime)
{
    // 100-ns intervals from 1601-01-01 to 1970-01-01.
    constexpr int64_t UnixEpoch = 116444736000000000LL;
    const QDateTime Utc = QDateTime::fromMSecsSinceEpoch((FileTime - UnixEpoch) / 10000, QTimeZone::utc());
    return DateTimeFromQt(Utc.toLocalTime());
}

TDateTime GetFileDateTime(const QString &FileName)
{
    const QFileInfo Info(FileName);
    if (FileName.isEmpty() || !Info.exists())
        return EncodeDate(1980, 1, 1);
    return DateTimeFromQt(Info.lastModified().toLocalTime());
}

bool SetFileDateTime(const QString &FileName, TDateTime Value)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    return File.setFileTime(DateTimeToQt(Value), QFileDevice::FileModificationTime);
}

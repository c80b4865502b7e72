#include "core/uZyDateTimeLib.h"

#include <gtest/gtest.h>
#include <lunar-date/lunar-date.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <cstdio>

namespace {

// The library's free leaves part of the object allocated, so one object
// lives for the whole run.
LunarDate *OracleDate()
{
    static LunarDate *const Date = lunar_date_new();
    return Date;
}

struct TLunarOracle {
    LunarDate *Date = OracleDate();

    // False when the library refuses the day.
    bool Set(const QDate &Day)
    {
        GError *Error = nullptr;
        lunar_date_set_solar_date(Date, GDateYear(Day.year()), GDateMonth(Day.month()), GDateDay(Day.day()), 12, &Error);
        if (Error) {
            g_clear_error(&Error);
            return false;
        }
        return true;
    }
    TLunarDate Lunar()
    {
        gchar *Text = lunar_date_strftime(Date, "%(nian) %(yue) %(ri)");
        TLunarDate R;
        char Month[16] = {};
        EXPECT_EQ(std::sscanf(Text, "%d %15s %d", &R.Year, Month, &R.Day), 3) << Text;
        R.Leap = Month[0] == '*';
        R.Month = std::atoi(Month + (R.Leap ? 1 : 0));
        g_free(Text);
        return R;
    }
    bool IsTermDay()
    {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gchar *Text = lunar_date_get_jieri(Date, ",");
        G_GNUC_END_IGNORE_DEPRECATIONS
        const bool Result = Text && *Text;
        g_free(Text);
        return Result;
    }
};

TDateTime Day(int Y, int M, int D) { return EncodeDate(Y, M, D); }

TLunarDate Lunar(TDateTime Date)
{
    TLunarDate R;
    SolarToLunar(R, Date);
    return R;
}

} // namespace

TEST(LunarCalendar, EveryDayAgreesWithLiblunarDate)
{
    TLunarOracle Oracle;
    int Checked = 0;
    // The library starts one day after our range.
    for (QDate D(1900, 2, 1); D <= QDate(2100, 12, 31); D = D.addDays(1)) {
        ASSERT_TRUE(Oracle.Set(D)) << D.toString(Qt::ISODate).toStdString();
        const TLunarDate Want = Oracle.Lunar();
        const TLunarDate Got = Lunar(Day(D.year(), D.month(), D.day()) + 0.75);
        ASSERT_TRUE(Got.Year == Want.Year && Got.Month == Want.Month && Got.Day == Want.Day && Got.Leap == Want.Leap)
            << D.toString(Qt::ISODate).toStdString() << ": " << Got.Year << "-" << Got.Month << "-" << Got.Day
            << (Got.Leap ? " leap" : "") << " want " << Want.Year << "-" << Want.Month << "-" << Want.Day
            << (Want.Leap ? " leap" : "");
        ++Checked;
    }
    EXPECT_GT(Checked, 73000);
}

TEST(LunarCalendar, RangeEndsAndLeapMonth)
{
    TLunarDate R = Lunar(Day(1900, 1, 31));
    EXPECT_EQ(R.Year, 1900);
    EXPECT_EQ(R.Month, 1);
    EXPECT_EQ(R.Day, 1);
    EXPECT_FALSE(R.Leap);
    R = Lunar(Day(2023, 1, 22));
    EXPECT_EQ(R.Year * 10000 + R.Month * 100 + R.Day, 20230101);
    for (TDateTime Outside : {Day(1900, 1, 30), Day(2101, 1, 1)}) {
        R = Lunar(Outside);
        EXPECT_EQ(R.Year + R.Month + R.Day, 0);
        EXPECT_EQ(GetLunarDayText(R), "");
    }
    // 2023: a leap month after the second month, starting on 22 March.
    R = Lunar(Day(2023, 3, 21));
    EXPECT_EQ(R.Month, 2);
    EXPECT_FALSE(R.Leap);
    R = Lunar(Day(2023, 3, 22));
    EXPECT_EQ(R.Month, 2);
    EXPECT_EQ(R.Day, 1);
    EXPECT_TRUE(R.Leap);
    EXPECT_EQ(GetLunarDayText(R), "闰二月");
    R = Lunar(Day(2023, 4, 20));
    EXPECT_EQ(R.Month * 100 + R.Day, 301);
    EXPECT_FALSE(R.Leap);
}

TEST(LunarCalendar, TermDaysAgreeWithLiblunarDate)
{
    TLunarOracle Oracle;
    for (QDate D(1901, 1, 1); D <= QDate(2050, 12, 31); D = D.addDays(1)) {
        ASSERT_TRUE(Oracle.Set(D));
        ASSERT_EQ(!GetSolarTermName(Day(D.year(), D.month(), D.day())).isEmpty(), Oracle.IsTermDay())
            << D.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(GetSolarTermName(Day(1901, 1, 6)), "小寒");
    EXPECT_EQ(GetSolarTermName(Day(1901, 1, 21)), "大寒");
    EXPECT_EQ(GetSolarTermName(Day(2023, 2, 4)), "立春");
    EXPECT_EQ(GetSolarTermName(Day(2024, 12, 21)), "冬至");
    EXPECT_EQ(GetSolarTermName(Day(1900, 1, 6)), "");
    EXPECT_EQ(GetSolarTermName(Day(2051, 1, 5)), "");
}

TEST(LunarCalendar, SolarTermInstantAndZodiac)
{
    // 立春 2023 fell on 4 February.
    uint16_t Y, M, D;
    DecodeDate(GetSolarTermDate(2023, 2), Y, M, D);
    EXPECT_EQ(Y * 10000 + M * 100 + D, 20230204);
    EXPECT_NEAR(GetSolarTermDate(1900, 0), Day(1900, 1, 6) + (2 * 60 + 5) / 1440.0, 1e-9);

    struct {
        TDateTime Date;
        const char *Animal;
    } const Cases[] = {
        {Day(2023, 1, 15), "虎"}, {Day(2023, 2, 10), "兔"}, {Day(2023, 2, 3), "虎"},
        {Day(2024, 2, 5), "龙"},  {Day(1900, 6, 1), "鼠"},  {Day(1899, 6, 1), "猪"},
        {Day(1864, 6, 1), "鼠"},  {Day(1800, 6, 1), "猴"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(GetZodiacName(C.Date), C.Animal) << FormatDateTime("yyyy-mm-dd", C.Date).toStdString();
}

TEST(CalendarCaptions, NamesAndLayout)
{
    const std::pair<int, const char *> Days[] = {{1, "初一"},  {10, "初十"}, {11, "十一"}, {19, "十九"},
                                                 {20, "二十"}, {21, "廿一"}, {29, "廿九"}, {30, "三十"},
                                                 {0, ""},      {31, ""}};
    for (const auto &[N, Name] : Days)
        EXPECT_EQ(GetLunarDayName(N), Name) << N;
    EXPECT_EQ(GetLunarMonthName(1, false), "一月");
    EXPECT_EQ(GetLunarMonthName(10, false), "十月");
    EXPECT_EQ(GetLunarMonthName(11, false), "十一月");
    EXPECT_EQ(GetLunarMonthName(12, true), "闰十二月");
    EXPECT_EQ(GetLunarMonthName(13, false), "月");
    EXPECT_EQ(GetLunarDayText(TLunarDate{2023, 5, 1, false}), "五月");
    EXPECT_EQ(GetLunarDayText(TLunarDate{2023, 5, 15, false}), "十五");

    EXPECT_EQ(FormatMonthLabel(true, 5, false), "May");
    EXPECT_EQ(FormatMonthLabel(true, 12, true), "D\r\ne\r\nc");
    EXPECT_EQ(FormatMonthLabel(false, 7, false), "7 月");
    EXPECT_EQ(FormatMonthLabel(false, 11, true), "11\r\n月");
    EXPECT_EQ(GetWeekDayLabel(false, 0), "日");
    EXPECT_EQ(GetWeekDayLabel(true, 4), "T");

    int First, Count;
    GetMonthLayout(2024, 2, First, Count);
    EXPECT_EQ(First, 4); // Thursday
    EXPECT_EQ(Count, 29);
    GetMonthLayout(2023, 10, First, Count);
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Count, 31);
}

TEST(CalendarHolidays, LookupsAndWriteBack)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("cal.cnfg");
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[Holiday]\r\n"
                "Chn1=|1:\xb4\xba\xbd\xda|15:Lantern|\r\n"          // 春节 in GBK
                "En5=|1:Labour|0,2:Mother|\r\n"
                "En10=|1:National\r\n"                                // not closed
                "[Spec]\r\n"
                "Day5=|2024-5-20,0:Once|5-20,0:Yearly|5-3,1:LunarDay|\r\n"
                "SpecColor=clRed\r\n");
    }
    {
        TZyHoliday H(Name);
        EXPECT_EQ(H.SpecColor, clRed);
        QString Text = "stale";
        H.GetLunarHoliday(1, 1, Text);
        EXPECT_EQ(Text, "春节");
        H.GetLunarHoliday(1, 15, Text);
        EXPECT_EQ(Text, "Lantern");
        H.GetLunarHoliday(1, 5, Text);
        EXPECT_EQ(Text, "");
        // Second Sunday of May.
        H.GetSolarHoliday(5, 12, 0, 2, Text);
        EXPECT_EQ(Text, "Mother");
        H.GetSolarHoliday(5, 1, 3, 1, Text);
        EXPECT_EQ(Text, "Labour");
        H.GetSolarHoliday(10, 1, 2, 1, Text);
        EXPECT_EQ(Text, "");
        H.GetSolarHoliday(13, 1, 0, 1, Text);
        EXPECT_EQ(Text, "");
        H.GetSolarSpecialDay(2024, 5, 20, Text);
        EXPECT_EQ(Text, "Once");
        H.GetSolarSpecialDay(2025, 5, 20, Text);
        EXPECT_EQ(Text, "Yearly");
        H.GetSolarSpecialDay(2025, 5, 3, Text);
        EXPECT_EQ(Text, "");
        H.GetLunarSpecialDay(2025, 5, 3, Text);
        EXPECT_EQ(Text, "LunarDay");
        H.GetLunarSpecialDay(2025, 0, 3, Text);
        EXPECT_EQ(Text, "");
        H.SpecialDays.SetStrings(0, "|1-1,0:New|");
        H.SpecColor = clBlue;
    }
    TZyHoliday Again(Name);
    EXPECT_EQ(Again.SpecColor, clBlue);
    QString Text;
    Again.GetSolarSpecialDay(2030, 1, 1, Text);
    EXPECT_EQ(Text, "New");
    Again.GetSolarHoliday(5, 12, 0, 2, Text);
    EXPECT_EQ(Text, "Mother");

    TZyHoliday Missing(Dir.filePath("none/cal.cnfg"));
    EXPECT_EQ(Missing.SpecColor, clNavy);
    EXPECT_EQ(Missing.SpecialDays.Count(), 12);
}

TEST(DateHelpers, ParsingLeavesProcessFormatAlone)
{
    const QString FormatBefore = ShortDateFormat();
    const QChar SeparatorBefore = DateSeparator();
    EXPECT_EQ(StrToDateYMD("2024-5-20"), Day(2024, 5, 20));
    EXPECT_EQ(StrToDateYMD(" 2024-05-20 "), Day(2024, 5, 20));
    EXPECT_EQ(StrToDateYMD("2024-2-30"), Date());
    EXPECT_EQ(StrToDateYMD("garbage"), Date());
    EXPECT_NEAR(StrToDateTimeYMD("2024-5-20 13:45:30"), Day(2024, 5, 20) + EncodeTime(13, 45, 30, 0), 1e-9);
    EXPECT_NEAR(StrToDateTimeYMD("2024-13-20 1:2:3"), Now(), 1.0 / 24);
    EXPECT_EQ(ShortDateFormat(), FormatBefore);
    EXPECT_EQ(DateSeparator(), SeparatorBefore);
}

TEST(DateHelpers, FileDates)
{
    QTemporaryDir Dir;
    EXPECT_EQ(GetFileDateTime(Dir.filePath("missing.jpg")), Day(1980, 1, 1));
    EXPECT_FALSE(SetFileDateTime(Dir.filePath("missing.jpg"), Day(2001, 2, 3)));
    EXPECT_FALSE(QFile::exists(Dir.filePath("missing.jpg")));

    const QString Name = Dir.filePath("a.txt");
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    const TDateTime Stamp = Day(2001, 2, 3) + EncodeTime(4, 5, 6, 0);
    EXPECT_TRUE(SetFileDateTime(Name, Stamp));
    EXPECT_NEAR(GetFileDateTime(Name), Stamp, 1.0 / SecsPerDay);

    // 2001-02-03 04:05:06 UTC as a file time.
    const int64_t FileTime = (int64_t(981173106) * 10000000) + 116444736000000000LL;
    const QDateTime Local = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc()).toLocalTime();
    EXPECT_NEAR(FileTimeToDateTime(FileTime),
                Day(Local.date().year(), Local.date().month(), Local.date().day()) +
                    EncodeTime(Local.time().hour(), Local.time().minute(), Local.time().second(), 0),
                1e-6);
}

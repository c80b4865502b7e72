// Run-time helpers: code pages, Format, number and date texts, string rules, random numbers.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

QString W(const char *Utf8) { return QString::fromUtf8(Utf8); }
AnsiString A(const char *Utf8) { return WideToAnsi(QString::fromUtf8(Utf8)); }

// The message of the EConvertError Call raises ("" when it raises nothing).
QString ConvertErrorOf(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const EConvertError &E) {
        return E.Message();
    }
    return {};
}

} // namespace

// ---- Code pages ----

TEST(AnsiString, GbkBytesAndRoundTrips)
{
    EXPECT_EQ(WideToAnsi(W("文件夹")), AnsiString("\xCE\xC4\xBC\xFE\xBC\xD0"));
    EXPECT_EQ(AnsiToWide("\xCE\xC4\xBC\xFE\xBC\xD0"), W("文件夹"));
    for (const char *Text : {"文件夹", "缩略图 %d * %d", "plain ascii", "", "€ 1,5"}) {
        SCOPED_TRACE(Text);
        EXPECT_EQ(AnsiToWide(WideToAnsi(W(Text))), W(Text));
        EXPECT_TRUE(WideFitsAnsi(W(Text)));
    }
    // Embedded NULs are text like any other.
    const AnsiString WithNul("a\0\xCE\xC4", 4);
    EXPECT_EQ(WideToAnsi(AnsiToWide(WithNul)), WithNul);
}

TEST(AnsiString, LossyAndInvalid)
{
    // One '?' per character GBK lacks, a surrogate pair counting once.
    EXPECT_EQ(WideToAnsi(W("a😀b")), "a?b");
    EXPECT_EQ(WideToAnsi(W("文😀😀")), AnsiString("\xCE\xC4??"));
    EXPECT_FALSE(WideFitsAnsi(W("相册😀")));
    const QString LoneSurrogate(QChar(0xD800));
    EXPECT_EQ(WideToAnsi(LoneSurrogate + u'x'), "?x");
    EXPECT_FALSE(WideFitsAnsi(LoneSurrogate));

    // Invalid GBK bytes: one U+FFFD each; a lead byte keeps a following valid byte.
    const QString Bad(QChar(0xFFFD));
    EXPECT_EQ(AnsiToWide("a\xFF" "b"), "a" + Bad + "b");
    EXPECT_EQ(AnsiToWide("\x81"), Bad);
    EXPECT_EQ(AnsiToWide("\x81 x"), Bad + " x");
    EXPECT_EQ(AnsiToWide("\x80"), W("€"));
}

// ---- Format ----

TEST(Format, Table)
{
    struct Case {
        QString Got, Want;
    };
    const int64_t MinusOne64 = -1;
    const Case Cases[] = {
        {Format("%d", 42), "42"},
        {Format("%5d|%-5d|", 42, 42), "   42|42   |"},
        {Format("%.4d", -5), "-0005"},
        {Format("%3d", -12345), "-12345"},
        {Format("%d", int64_t(9000000000)), "9000000000"},
        {Format("%u", -1), "4294967295"},
        {Format("%x %X %.4x", 255, 255, 10), "FF FF 000A"},
        {Format("%x", -1), "FFFFFFFF"},
        {Format("%x", MinusOne64), "FFFFFFFFFFFFFFFF"},
        {Format("%f", 1.0), "1.00"},
        {Format("%.2f", 3.14159), "3.14"},
        {Format("%0.2f", 2.5), "2.50"},
        {Format("%.2f", 0.125), "0.13"}, // half away from zero
        {Format("%.0f", 2.5), "3"},
        {Format("%.2f", -0.001), "0.00"},
        {Format("%8.3f|", -1.5), "  -1.500|"},
        {Format("%e", 1234.5), "1.23450000000000E+003"},
        {Format("%.3e", -0.000123456), "-1.23E-004"},
        {Format("%g", 0.5), "0.5"},
        {Format("%g", 1234567.0), "1234567"},
        {Format("%n", 1234567.891), "1,234,567.89"},
        {Format("%s|%5s|%-5s|%.2s", "abc", "ab", "ab", "abcdef"), "abc|   ab|ab   |ab"},
        {Format("%s %s %s", QString("Q"), AnsiString("\xCE\xC4"), 'c'), W("Q 文 c")},
        {Format("100%%"), "100%"},
        {Format("%1:s %0:s %s", "a", "b"), "b a b"},
        {Format("%*d|%-*d|%.*f", 5, 42, 3, 7, 1, 2.25), "   42|7  |2.3"},
        {Format(W("缩略图 %d * %d"), 160, 120), W("缩略图 160 * 120")},
        {Format(QStringLiteral("%s"), {QString("x")}), "x"},
    };
    for (size_t I = 0; I < std::size(Cases); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Cases[I].Got, Cases[I].Want);
    }
}

TEST(Format, AnsiFormatKeepsGbkBytes)
{
    EXPECT_EQ(Format(A("缩略图 %d * %d"), 160, 120), A("缩略图 160 * 120"));
    EXPECT_EQ(Format(AnsiString("[%s]"), W("文件夹")), A("[文件夹]"));
    EXPECT_EQ(Format(AnsiString("%-4s|"), AnsiString("\xCE\xC4")), AnsiString("\xCE\xC4  |"));
    // Precision never splits a double-byte character.
    EXPECT_EQ(Format(AnsiString("%.3s"), A("文件夹")), AnsiString("\xCE\xC4"));
}

TEST(Format, BadFormatsRaise)
{
    const QString Invalid = "Format '%1' invalid or incompatible with argument";
    EXPECT_EQ(ConvertErrorOf([] { Format("%d", 1.5); }), Invalid.arg("%d"));
    EXPECT_EQ(ConvertErrorOf([] { Format("%f", 1); }), Invalid.arg("%f"));
    EXPECT_EQ(ConvertErrorOf([] { Format("%s", 5); }), Invalid.arg("%s"));
    EXPECT_EQ(ConvertErrorOf([] { Format("%q", 5); }), Invalid.arg("%q"));
    EXPECT_EQ(ConvertErrorOf([] { Format("abc %", 5); }), Invalid.arg("abc %"));
    EXPECT_EQ(ConvertErrorOf([] { Format("%d %d", 1); }), "No argument for format '%d %d'");
    EXPECT_EQ(ConvertErrorOf([] { Format("%*d", 99999999, 1); }), Invalid.arg("%*d"));
}

// ---- Numbers ----

TEST(Numbers, IntegerTexts)
{
    struct Case {
        const char *Text;
        int Want;
    };
    const int Def = -99;
    const Case Cases[] = {
        {"123", 123},          {"  42", 42},           {"42 ", Def},        {"-17", -17},
        {"+5", 5},             {"$1F", 31},            {"0x1f", 31},        {"x10", 16},
        {"-$10", -16},         {"$FFFFFFFF", -1},      {"$100000000", Def}, {"2147483647", 2147483647},
        {"2147483648", Def},   {"-2147483648", std::numeric_limits<int>::min()},
        {"", Def},             {"abc", Def},           {"1.5", Def},        {"$", Def},
        {"12a", Def},          {"- 1", Def},           {"\t1", Def},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(StrToIntDef(QString(C.Text), Def), C.Want);
        EXPECT_EQ(StrToIntDef(AnsiString(C.Text), Def), C.Want);
    }
    EXPECT_EQ(StrToInt64Def(QString("9223372036854775807"), 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64Def(QString("$FFFFFFFFFFFFFFFF"), 0), -1);
    EXPECT_EQ(StrToInt64Def(QString("9223372036854775808"), 7), 7);
    EXPECT_EQ(StrToInt64Def(AnsiString("-9000000000"), 0), -9000000000LL);

    EXPECT_EQ(ConvertErrorOf([] { StrToInt(QString("abc")); }), "'abc' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf([] { StrToInt(A("文")); }), W("'文' is not a valid integer value"));
    int V = 5;
    EXPECT_FALSE(TryStrToInt(QString("x"), V));
    EXPECT_EQ(V, 5);

    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(uint64_t(18446744073709551615ULL)), "18446744073709551615");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 1), "FFFFFFFFFFFFFFFF");
}

TEST(Numbers, FloatTexts)
{
    struct Case {
        const char *Text;
        double Want;
    };
    const double Def = -99;
    const Case Cases[] = {
        {"1.5", 1.5}, {" -2.25 ", -2.25}, {"1e3", 1000}, {"1E-2", 0.01}, {".5", 0.5}, {"5.", 5},
        {"+7", 7},    {"abc", Def},       {"1,5", Def},  {"", Def},      {"1e", Def}, {".", Def},
        {"1e400", Def}, {"1e-400", 0},    {"0.000", 0},  {"1.5x", Def},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(StrToFloatDef(QString(C.Text), Def), C.Want);
        EXPECT_EQ(StrToFloatDef(AnsiString(C.Text), Def), C.Want);
    }
    EXPECT_EQ(ConvertErrorOf([] { StrToFloat(QString("x")); }), "'x' is not a valid floating point value");

    struct Out {
        double Value;
        const char *Want;
    };
    const Out Outs[] = {
        {0.1, "0.1"},         {1.0 / 3, "0.333333333333333"}, {2.0 / 3, "0.666666666666667"},
        {100, "100"},         {-2.5, "-2.5"},                  {0, "0"},
        {-0.0, "0"},          {1e15, "1E15"},                  {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},   {0.00001, "1E-5"},               {-1.5e-7, "-1.5E-7"},
        {1e300, "1E300"},     {0.1 + 0.2, "0.3"},              {NAN, "NAN"},
        {-INFINITY, "-INF"},
    };
    for (const Out &O : Outs) {
        SCOPED_TRACE(O.Want);
        EXPECT_EQ(FloatToStr(O.Value), O.Want);
    }
    // What FloatToStr writes reads back.
    for (double V : {0.1, 1.0 / 3, 12345.678, -1.5e-7, 1e20})
        EXPECT_NEAR(StrToFloat(FloatToStr(V)), V, std::fabs(V) * 1e-14);
}

TEST(Numbers, FormatFloatPatterns)
{
    struct Case {
        const char *Pattern;
        double Value;
        const char *Want;
    };
    const Case Cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"0.00", 2.675, "2.67"}, // the double is just below 2.675
        {"0.00", 0.125, "0.13"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 999, "999"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"0.##", 2.5, "2.5"},
        {"0.##", 2, "2"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"0", 1234, "1234"},
        {"0.0;(0.0);'zero'", -1.25, "(1.3)"},
        {"0.0;(0.0);'zero'", 0, "zero"},
        {"0.0;(0.0);'zero'", 0.01, "zero"},
        {"0.00", -0.001, "0.00"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.0E-0", 0.00025, "2.5E-4"},
        {"'$'#,##0.00", 1234.5, "$1,234.50"},
        {"", 0.5, "0.5"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(std::string(C.Pattern) + " " + std::to_string(C.Value));
        EXPECT_EQ(FormatFloat(C.Pattern, C.Value), C.Want);
    }
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
}

// ---- Strings ----

TEST(Strings, TrimAndCase)
{
    EXPECT_EQ(Trim(QString(" \t a b \r\n")), "a b");
    EXPECT_EQ(TrimLeft(QString("  a ")), "a ");
    EXPECT_EQ(TrimRight(AnsiString("  a \x01")), "  a");
    EXPECT_EQ(Trim(AnsiString("\x01\x02")), "");

    EXPECT_EQ(UpperCase(W("abcé")), W("ABCé"));
    EXPECT_EQ(AnsiUpperCase(W("abcé")), W("ABCÉ"));
    EXPECT_EQ(WideLowerCase(W("ÀB")), W("àb"));
    // "\x81\x61" is one GBK character whose second byte looks like 'a'.
    EXPECT_EQ(UpperCase(AnsiString("\x81\x61" "a")), AnsiString("\x81\x61" "A"));
    EXPECT_EQ(LowerCase(AnsiString("\x81\x41" "A")), AnsiString("\x81\x41" "a"));
    EXPECT_EQ(AnsiUpperCase(A("αb乤")), A("ΑB乤"));
    EXPECT_EQ(AnsiLowerCase(AnsiString("AB\xFF")), AnsiString("ab\xFF"));
}

TEST(Strings, Comparisons)
{
    EXPECT_TRUE(SameText(QString("ABC"), QString("abc")));
    EXPECT_FALSE(SameText(W("É"), W("é"))); // ASCII folding only
    EXPECT_LT(CompareText(QString("a"), QString("B")), 0);
    EXPECT_GT(CompareStr(QString("a"), QString("B")), 0);
    EXPECT_EQ(CompareStr(AnsiString("ab"), AnsiString("ab")), 0);

    EXPECT_EQ(AnsiCompareText(QString("a"), QString("A")), 0);
    EXPECT_EQ(AnsiCompareText(W("É"), W("é")), 0);
    EXPECT_LT(AnsiCompareStr(QString("a"), QString("A")), 0); // lower case first
    EXPECT_LT(AnsiCompareStr(QString("A"), QString("b")), 0);
    EXPECT_LT(AnsiCompareText(QString("abc"), QString("ABD")), 0);
    // Han characters by pinyin: bei < guang < shang, unlike their code points.
    EXPECT_LT(AnsiCompareText(W("北京"), W("上海")), 0);
    EXPECT_LT(AnsiCompareText(W("广州"), W("上海")), 0);
    EXPECT_LT(AnsiCompareText(A("北京"), A("广州")), 0);
    // Letters and digits come before Han characters, position by position.
    EXPECT_LT(AnsiCompareText(W("zoo"), W("啊")), 0);
    EXPECT_LT(AnsiCompareText(W("ab北"), W("a北")), 0);
    EXPECT_LT(AnsiCompareText(W("图1"), W("图a")), 0);
    EXPECT_LT(AnsiCompareStr(W("a北"), W("A北")), 0);
    EXPECT_EQ(AnsiCompareText(W("a北"), W("A北")), 0);
    EXPECT_NE(AnsiCompareStr(AnsiString("\xFF"), AnsiString("\xFE")), 0);
}

TEST(Strings, SearchAndReplace)
{
    EXPECT_EQ(Pos(QString("b"), QString("abc")), 2);
    EXPECT_EQ(Pos(QString("x"), QString("abc")), 0);
    EXPECT_EQ(Pos(QString(""), QString("abc")), 0);
    EXPECT_EQ(Pos(AnsiString("a"), AnsiString("\x81\x61" "a")), 3); // not inside the character
    EXPECT_EQ(Pos(A("件"), A("文件夹")), 3);

    EXPECT_EQ(StringReplace(QString("a-b-c"), "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(StringReplace(QString("a-b-c"), "-", "+", TReplaceFlags{}), "a+b-c");
    EXPECT_EQ(StringReplace(QString("aXbxc"), "x", "_", rfReplaceAll | rfIgnoreCase), "a_b_c");
    EXPECT_EQ(StringReplace(QString("abc"), "", "_", rfReplaceAll), "abc");
    EXPECT_EQ(StringReplace(QString("aaa"), "a", "aa", rfReplaceAll), "aaaaaa");
    EXPECT_EQ(StringReplace(A("文件夹/文件"), A("文件"), A("图"), rfReplaceAll), A("图夹/图"));
    EXPECT_EQ(StringReplace(AnsiString("\x81\x61" "A"), AnsiString("a"), AnsiString("b"),
                            rfReplaceAll | rfIgnoreCase),
              AnsiString("\x81\x61" "b"));
}

TEST(Strings, Quoting)
{
    EXPECT_EQ(QuotedStr(QString("it's")), "'it''s'");
    EXPECT_EQ(AnsiQuotedStr(AnsiString("a\"b"), '"'), "\"a\"\"b\"");
    struct Case {
        const char *In, *Want;
    };
    const Case Cases[] = {
        {"'it''s'", "it's"}, {"''", ""}, {"'abc", "'abc"}, {"abc", "abc"},
        {"'a'b", "a"},       {"", ""},   {"'a b'", "a b"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.In);
        EXPECT_EQ(AnsiDequotedStr(QString(C.In), u'\''), C.Want);
        EXPECT_EQ(AnsiDequotedStr(AnsiString(C.In), '\''), C.Want);
    }
}

TEST(Strings, FileNames)
{
    EXPECT_EQ(IncludeTrailingPathDelimiter(QString("/a")), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(AnsiString("/a/")), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QString("/a/")), "/a");
    EXPECT_EQ(ExtractFilePath(QString("/x/y/z.jpg")), "/x/y/");
    EXPECT_EQ(ExtractFilePath(QString("z.jpg")), "");
    EXPECT_EQ(ExtractFileName(W("/x/相册/图.jpg")), W("图.jpg"));
    EXPECT_EQ(ExtractFileName(A("/x/相册/图.jpg")), A("图.jpg"));
    EXPECT_EQ(ExtractFileExt(QString("/x/a.tar.gz")), ".gz");
    EXPECT_EQ(ExtractFileExt(QString("/x/y.d/z")), "");
    EXPECT_EQ(ExtractFileExt(QString("/x/.hidden")), ".hidden");
    EXPECT_EQ(ChangeFileExt(QString("/x/a.jpg"), ".png"), "/x/a.png");
    EXPECT_EQ(ChangeFileExt(QString("/x.d/a"), ".png"), "/x.d/a.png");
    EXPECT_EQ(ChangeFileExt(AnsiString("a.b.c"), AnsiString("")), "a.b");
}

// ---- Dates and times ----

TEST(DateTime, EncodeDecode)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);

    uint16_t Y, M, D, H, N, S, Ms;
    for (const auto &Ymd : {std::array{2024, 2, 29}, std::array{1, 1, 1}, std::array{9999, 12, 31},
                            std::array{1600, 3, 1}, std::array{1899, 12, 29}}) {
        DecodeDate(EncodeDate(Ymd[0], Ymd[1], Ymd[2]), Y, M, D);
        EXPECT_EQ((std::array{int(Y), int(M), int(D)}), Ymd);
    }
    // Before 1899-12-30 the fraction still counts forward: -1.25 is the 29th at 06:00.
    DecodeDate(-1.25, Y, M, D);
    DecodeTime(-1.25, H, N, S, Ms);
    EXPECT_EQ((std::array{Y, M, D, H, N}), (std::array<uint16_t, 5>{1899, 12, 29, 6, 0}));
    // A time a hair before midnight rounds to the next day, never to 24:00.
    const TDateTime NearMidnight = EncodeDate(2024, 1, 1) - 1e-10;
    DecodeDate(NearMidnight, Y, M, D);
    DecodeTime(NearMidnight, H, N, S, Ms);
    EXPECT_EQ((std::array{Y, M, D, H, N, S, Ms}), (std::array<uint16_t, 7>{2024, 1, 1, 0, 0, 0, 0}));
    DecodeDate(NAN, Y, M, D);
    EXPECT_EQ(Y, 0);

    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5); // Thursday
    EXPECT_EQ(DayOfWeek(0), 7);                       // 1899-12-30 was a Saturday
    EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
    EXPECT_EQ(ConvertErrorOf([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));

    const TDateTime Before = Now();
    EXPECT_GT(Before, EncodeDate(2020, 1, 1));
    EXPECT_LE(Date(), Before);
    EXPECT_LT(Time(), 1.0);
}

TEST(DateTime, FormatPatterns)
{
    const TDateTime T = EncodeDate(2024, 2, 9) + EncodeTime(13, 5, 7, 25);
    struct Case {
        const char *Pattern, *Want;
    };
    const Case Cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2024-02-09 13:05:07"},
        {"yy/m/d h:n:s.z", "24-2-9 13:5:7.25"},
        {"hh:mm zzz", "13:05 025"}, // m after h means minutes
        {"h:nn am/pm A/P", "1:05 pm P"},
        {"hh ampm", "01 下午"},
        {"mmm mmmm ddd dddd", "二月 二月 周五 星期五"},
        {"'yyyy' \"mm\" yyyy", "yyyy mm 2024"},
        {"ddddd", "2024-02-09"},
        {"c", "2024-02-09 13:05:07"},
        {"t|tt", "13:05|13:05:07"},
        {"", "2024-02-09 13:05:07"},
        {"yyyy年m月d日", "2024年2月9日"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Pattern);
        EXPECT_EQ(FormatDateTime(W(C.Pattern), T), W(C.Want));
    }
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 9)), "2024-02-09"); // midnight: no time
    EXPECT_EQ(DateToStr(T), "2024-02-09");
    EXPECT_EQ(TimeToStr(T), "13:05:07");

    // Settings that refer to each other do not recurse without end.
    TFormatSettings FS = GetFormatSettings();
    FS.ShortDateFormat = "c";
    FS.LongTimeFormat = "tt";
    EXPECT_EQ(FormatDateTime("[c]", T, FS), "[  ]");
}

TEST(DateTime, ParseAndRoundTrip)
{
    // Before 1899-12-30 the time is subtracted from the (negative) day number.
    const QString Fmt = "yyyy-mm-dd hh:nn:ss";
    for (const TDateTime T : {EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0), EncodeDate(1999, 1, 1),
                              EncodeDate(1850, 6, 15) - EncodeTime(6, 30, 0, 0)}) {
        const QString Text = FormatDateTime(Fmt, T);
        SCOPED_TRACE(Text.toStdString());
        EXPECT_EQ(FormatDateTime(Fmt, StrToDateTime(Text)), Text);
        EXPECT_NEAR(StrToDateTime(DateTimeToStr(T)), T, 1e-8);
    }

    struct Case {
        const char *Text;
        bool Ok;
        TDateTime Want;
    };
    const TDateTime Day = EncodeDate(2024, 1, 2);
    const Case Cases[] = {
        {"2024-01-02", true, Day},
        {" 2024-1-2 3:04 ", true, Day + EncodeTime(3, 4, 0, 0)},
        {"2024-01-02 1:00 PM", true, Day + EncodeTime(13, 0, 0, 0)},
        {"2024-01-02 12:00 am", true, Day},
        {"2024-01-02 10:00:05.250", true, Day + EncodeTime(10, 0, 5, 250)},
        {"24-1-2", true, Day},
        {"10:30", true, EncodeTime(10, 30, 0, 0)},
        {"2024-13-01", false, 0},
        {"2024-02-30", false, 0},
        {"2024-01-02 25:00", false, 0},
        {"2024-01-02 13:00 PM", false, 0},
        {"2024-01-02 10:00 x", false, 0},
        {"2024/01/02", false, 0},
        {"", false, 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        TDateTime V = -1;
        EXPECT_EQ(TryStrToDateTime(C.Text, V), C.Ok);
        if (C.Ok) {
            EXPECT_NEAR(V, C.Want, 1e-9);
        }
    }
    EXPECT_EQ(StrToDateTimeDef("junk", 7.0), 7.0);
    EXPECT_EQ(ConvertErrorOf([] { StrToDateTime("junk"); }), "'junk' is not a valid date and time");
    EXPECT_EQ(ConvertErrorOf([] { StrToDate("2024-01-02 10:00"); }), "'2024-01-02 10:00' is not a valid date");

    // The order of day, month and year comes from the short date format.
    TFormatSettings FS = GetFormatSettings();
    FS.ShortDateFormat = "dd/mm/yyyy";
    FS.DateSeparator = u'/';
    TDateTime V;
    ASSERT_TRUE(TryStrToDateTime("29/02/2024 08:00", V, FS));
    EXPECT_EQ(FormatDateTime("c", V, FS), "29/02/2024 08:00:00");
}

// ---- Random ----

TEST(Random, ReproducibleSequence)
{
    SetRandSeed(0);
    int Draws[6];
    for (int &D : Draws)
        D = Random(100);
    EXPECT_EQ((std::vector<int>(Draws, Draws + 6)), (std::vector<int>{0, 3, 86, 20, 27, 67}));
    EXPECT_EQ(RandSeed(), -1410233534); // six steps from 0, read as signed

    SetRandSeed(0);
    EXPECT_DOUBLE_EQ(Random(), 1 / 4294967296.0);
    EXPECT_DOUBLE_EQ(Random(), 134775814 / 4294967296.0);
    EXPECT_DOUBLE_EQ(Random(), 3698175007 / 4294967296.0);

    // A range of 0 still steps the seed.
    SetRandSeed(0);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(100), 3);

    Randomize();
    for (int I = 0; I < 1000; ++I) {
        const int R = Random(7);
        ASSERT_GE(R, 0);
        ASSERT_LT(R, 7);
        const double F = Random();
        ASSERT_GE(F, 0.0);
        ASSERT_LT(F, 1.0);
    }
}

TEST(Random, ThreadsShareOneGenerator)
{
    // Every draw from every thread is one whole step: 4 x 10000 draws from 0 end
    // where 40000 steps end.
    SetRandSeed(0);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([] {
            for (int I = 0; I < 10000; ++I)
                Random(10);
        });
    for (std::thread &T : Threads)
        T.join();
    EXPECT_EQ(RandSeed(), 1347873728);
}

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

// ---- Process-wide settings ----

struct TSettingsStore {
    std::shared_mutex Lock;
    TFormatSettings Settings;
};

TSettingsStore &Store()
{
    static TSettingsStore S;
    return S;
}

template <class F>
void Change(F &&Edit)
{
    TSettingsStore &S = Store();
    std::unique_lock Lock(S.Lock);
    Edit(S.Settings);
}

template <class F>
auto Read(F &&Get)
{
    TSettingsStore &S = Store();
    std::shared_lock Lock(S.Lock);
    return Get(S.Settings);
}

// ---- Calendar ----

constexpr int DaysInMonthTable[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                         {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

int DaysInMonth(int Year, int Month)
{
    return DaysInMonthTable[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

// Days since 0001-01-01 counted from 1, and milliseconds into the day.
struct TTimeStamp {
    int64_t Date = 0;
    int Time = 0;
};

// The value is rounded to whole milliseconds first, so a time just before
// midnight that rounds up belongs to the next day.
bool DateTimeToTimeStamp(TDateTime Value, TTimeStamp &Stamp)
{
    // Far beyond year 9999 (or not a number): nothing to decode.
    if (!std::isfinite(Value) || std::fabs(Value) > 1e8)
        return false;
    const int64_t Total = int64_t(std::nearbyint(Value * MSecsPerDay));
    const int64_t Magnitude = Total < 0 ? -Total : Total;
    Stamp.Date = (Total < 0 ? -(Magnitude / MSecsPerDay) : Magnitude / MSecsPerDay) + DateDelta;
    Stamp.Time = int(Magnitude % MSecsPerDay);
    return true;
}

struct TDecoded {
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
    int Hour = 0, Min = 0, Sec = 0, MSec = 0;
};

TDecoded Decode(TDateTime Value)
{
    TDecoded R;
    TTimeStamp T;
    if (!DateTimeToTimeStamp(Value, T))
        return R;
    R.Hour = T.Time / 3600000;
    R.Min = T.Time / 60000 % 60;
    R.Sec = T.Time / 1000 % 60;
    R.MSec = T.Time % 1000;
    if (T.Date <= 0)
        return R;
    R.DayOfWeek = int(T.Date % 7) + 1;
    constexpr int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int64_t Days = T.Date - 1;
    int64_t Y = 1 + Days / D400 * 400;
    Days %= D400;
    int64_t I = Days / D100, D = Days % D100;
    if (I == 4) {
        --I;
        D += D100;
    }
    Y += I * 100;
    Y += D / D4 * 4;
    D %= D4;
    I = D / D1;
    D %= D1;
    if (I == 4) {
        --I;
        D += D1;
    }
    Y += I;
    if (Y > 65535)
        return TDecoded{};
    int M = 1;
    while (D >= DaysInMonth(int(Y), M)) {
        D -= DaysInMonth(int(Y), M);
        ++M;
    }
    R.Year = int(Y);
    R.Month = M;
    R.Day = int(D) + 1;
    return R;
}

// ---- Formatting ----

QString Number(int Value, int Digits)
{
    return QStringLiteral("%1").arg(Value, Digits, 10, QLatin1Char('0'));
}

bool StartsWithNoCase(const QString &S, qsizetype At, QLatin1StringView What)
{
    return QStringView(S).mid(At, What.size()).compare(What, Qt::CaseInsensitive) == 0 &&
           At + What.size() <= S.size();
}

bool IsAsciiLetter(QChar C)
{
    const char16_t U = C.unicode();
    return (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z');
}

char16_t UpperAscii(QChar C)
{
    const char16_t U = C.unicode();
    return U >= u'a' && U <= u'z' ? char16_t(U - 32) : U;
}

// Whether an hour specifier at From shows a 12-hour clock: an am/pm marker follows
// before the next hour specifier.
bool Uses12HourClock(const QString &Fmt, qsizetype From)
{
    for (qsizetype P = From; P < Fmt.size(); ++P) {
        const QChar C = Fmt[P];
        if (C == u'\'' || C == u'"') {
            const qsizetype End = Fmt.indexOf(C, P + 1);
            if (End < 0)
                return false;
            P = End;
        } else if (C == u'h' || C == u'H') {
            return false;
        } else if (C == u'a' || C == u'A') {
            if (StartsWithNoCase(Fmt, P, QLatin1StringView("am/pm")) ||
                StartsWithNoCase(Fmt, P, QLatin1StringView("a/p")) ||
                StartsWithNoCase(Fmt, P, QLatin1StringView("ampm")))
                return true;
        }
    }
    return false;
}

// Nested formats ('c', 'ddddd', 't' ...) go two levels deep at most, so settings
// that name each other cannot recurse without end.
void AppendFormat(QString &Out, const QString &Fmt, const TDecoded &V, const TFormatSettings &FS, int Level)
{
    if (Level >= 2)
        return;
    char16_t LastToken = 0;
    qsizetype I = 0;
    const qsizetype N = Fmt.size();
    while (I < N) {
        const QChar Starter = Fmt[I];
        ++I;
        // Repetitions of the same character.
        auto Count = [&]() {
            int C = 1;
            while (I < N && Fmt[I] == Starter) {
                ++C;
                ++I;
            }
            return C;
        };
        char16_t Token = UpperAscii(Starter);
        if (IsAsciiLetter(Starter)) {
            if (Token == u'M' && LastToken == u'H')
                Token = u'N';
            LastToken = Token;
        }
        switch (Token) {
        case u'Y':
            if (Count() <= 2)
                Out += Number(V.Year % 100, 2);
            else
                Out += Number(V.Year, 4);
            break;
        case u'M': {
            const int C = Count();
            const int Month = std::clamp(V.Month, 1, 12);
            if (C == 1)
                Out += QString::number(V.Month);
            else if (C == 2)
                Out += Number(V.Month, 2);
            else if (V.Month > 0)
                Out += C == 3 ? FS.ShortMonthNames[size_t(Month - 1)] : FS.LongMonthNames[size_t(Month - 1)];
            break;
        }
        case u'D': {
            const int C = Count();
            const size_t Day = size_t(std::clamp(V.DayOfWeek, 1, 7) - 1);
            if (C == 1)
                Out += QString::number(V.Day);
            else if (C == 2)
                Out += Number(V.Day, 2);
            else if (C == 3)
                Out += V.DayOfWeek > 0 ? FS.ShortDayNames[Day] : QString();
            else if (C == 4)
                Out += V.DayOfWeek > 0 ? FS.LongDayNames[Day] : QString();
            else if (C == 5)
                AppendFormat(Out, FS.ShortDateFormat, V, FS, Level + 1);
            else
                AppendFormat(Out, FS.LongDateFormat, V, FS, Level + 1);
            break;
        }
        case u'H': {
            const int C = Count();
            int Hour = V.Hour;
            if (Uses12HourClock(Fmt, I)) {
                Hour %= 12;
                if (Hour == 0)
                    Hour = 12;
            }
            Out += C == 1 ? QString::number(Hour) : Number(Hour, 2);
            break;
        }
        case u'N':
            Out += Count() == 1 ? QString::number(V.Min) : Number(V.Min, 2);
            break;
        case u'S':
            Out += Count() == 1 ? QString::number(V.Sec) : Number(V.Sec, 2);
            break;
        case u'Z':
            Out += Count() < 3 ? QString::number(V.MSec) : Number(V.MSec, 3);
            break;
        case u'T':
            AppendFormat(Out, Count() == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, V, FS, Level + 1);
            break;
        case u'C':
            Count();
            AppendFormat(Out, FS.ShortDateFormat, V, FS, Level + 1);
            if (V.Hour != 0 || V.Min != 0 || V.Sec != 0) {
                Out += u' ';
                AppendFormat(Out, FS.LongTimeFormat, V, FS, Level + 1);
            }
            break;
        case u'A': {
            const qsizetype At = I - 1;
            if (StartsWithNoCase(Fmt, At, QLatin1StringView("am/pm"))) {
                // The marker keeps the letter case the format gives it.
                Out += Fmt.mid(V.Hour >= 12 ? At + 3 : At, 2);
                I = At + 5;
            } else if (StartsWithNoCase(Fmt, At, QLatin1StringView("a/p"))) {
                Out += Fmt.mid(V.Hour >= 12 ? At + 2 : At, 1);
                I = At + 3;
            } else if (StartsWithNoCase(Fmt, At, QLatin1StringView("ampm"))) {
                Out += V.Hour >= 12 ? FS.TimePMString : FS.TimeAMString;
                I = At + 4;
            } else {
                Out += Starter;
            }
            break;
        }
        case u'/':
            if (!FS.DateSeparator.isNull())
                Out += FS.DateSeparator;
            break;
        case u':':
            if (!FS.TimeSeparator.isNull())
                Out += FS.TimeSeparator;
            break;
        case u'\'':
        case u'"': {
            const qsizetype End = Fmt.indexOf(Starter, I);
            const qsizetype Stop = End < 0 ? N : End;
            Out += Fmt.mid(I, Stop - I);
            I = End < 0 ? N : End + 1;
            break;
        }
        default:
            Out += Starter;
            break;
        }
    }
}

// ---- Parsing ----

class TScanner {
public:
    TScanner(const QString &S, const TFormatSettings &FS) : FS(FS), S(S) {}

    const TFormatSettings &FS;
    const QString &S;
    qsizetype Pos = 0;

    bool AtEnd() const { return Pos >= S.size(); }
    void Blanks()
    {
        while (Pos < S.size() && S[Pos] == u' ')
            ++Pos;
    }
    // Up to four digits (the number stops growing at 1000 and above).
    bool Number(int &Value, int &Digits)
    {
        Blanks();
        qsizetype I = Pos;
        int N = 0;
        while (I < S.size() && S[I] >= u'0' && S[I] <= u'9' && N < 1000) {
            N = N * 10 + (S[I].unicode() - u'0');
            ++I;
        }
        if (I == Pos)
            return false;
        Digits = int(I - Pos);
        Pos = I;
        Value = N;
        return true;
    }
    bool Char(QChar C)
    {
        Blanks();
        if (Pos < S.size() && S[Pos] == C) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool Text(const QString &Symbol)
    {
        Blanks();
        if (Symbol.isEmpty() || Pos + Symbol.size() > S.size())
            return false;
        if (QStringView(S).mid(Pos, Symbol.size()).compare(Symbol, Qt::CaseInsensitive) != 0)
            return false;
        Pos += Symbol.size();
        return true;
    }

    bool Date(TDateTime &Value)
    {
        enum { doMDY, doDMY, doYMD } Order = doYMD;
        for (QChar C : FS.ShortDateFormat) {
            const char16_t U = UpperAscii(C);
            if (U == u'Y' || U == u'M' || U == u'D') {
                Order = U == u'Y' ? doYMD : U == u'M' ? doMDY : doDMY;
                break;
            }
        }
        int N1, N2, N3, L1, L2, L3;
        if (!(Number(N1, L1) && Char(FS.DateSeparator) && Number(N2, L2)))
            return false;
        int Y, M, D;
        if (Char(FS.DateSeparator)) {
            if (!Number(N3, L3))
                return false;
            int YearLen;
            switch (Order) {
            case doMDY:
                Y = N3, YearLen = L3, M = N1, D = N2;
                break;
            case doDMY:
                Y = N3, YearLen = L3, M = N2, D = N1;
                break;
            default:
                Y = N1, YearLen = L1, M = N2, D = N3;
                break;
            }
            if (YearLen <= 2) {
                const int CenturyBase = QDate::currentDate().year() - FS.TwoDigitYearCenturyWindow;
                Y += CenturyBase / 100 * 100;
                if (FS.TwoDigitYearCenturyWindow > 0 && Y < CenturyBase)
                    Y += 100;
            }
        } else {
            Y = QDate::currentDate().year();
            if (Order == doDMY)
                D = N1, M = N2;
            else
                M = N1, D = N2;
        }
        Blanks();
        return TryEncodeDate(Y, M, D, Value);
    }

    bool AmPm(int &BaseHour)
    {
        if (Text(FS.TimeAMString) || Text(QStringLiteral("AM")))
            BaseHour = 0;
        else if (Text(FS.TimePMString) || Text(QStringLiteral("PM")))
            BaseHour = 12;
        else
            return false;
        return true;
    }

    bool Time(TDateTime &Value)
    {
        int BaseHour = -1;
        int Hour, Min = 0, Sec = 0, MSec = 0, L;
        AmPm(BaseHour);
        if (!Number(Hour, L))
            return false;
        if (Char(FS.TimeSeparator)) {
            if (!Number(Min, L))
                return false;
            if (Char(FS.TimeSeparator)) {
                if (!Number(Sec, L))
                    return false;
                if (Char(FS.DecimalSeparator) && !Number(MSec, L))
                    return false;
            }
        }
        if (BaseHour < 0)
            AmPm(BaseHour);
        if (BaseHour >= 0) {
            if (Hour == 0 || Hour > 12)
                return false;
            if (Hour == 12)
                Hour = 0;
            Hour += BaseHour;
        }
        Blanks();
        return TryEncodeTime(Hour, Min, Sec, MSec, Value);
    }
};

TDateTime Combine(TDateTime Date, TDateTime Time)
{
    return Date >= 0 ? Date + Time : Date - Time;
}

[[noreturn]] void ConvertError(const QString &Message, const QString &S)
{
    throw EConvertError(Message.arg(S));
}

} // namespace

// ---- Settings ----

TFormatSettings GetFormatSettings()
{
    return Read([](const TFormatSettings &S) { return S; });
}

void SetFormatSettings(const TFormatSettings &Settings)
{
    Change([&](TFormatSettings &S) { S = Settings; });
}

QChar DateSeparator()
{
    return Read([](const TFormatSettings &S) { return S.DateSeparator; });
}

void SetDateSeparator(QChar Value)
{
    Change([&](TFormatSettings &S) { S.DateSeparator = Value; });
}

QChar TimeSeparator()
{
    return Read([](const TFormatSettings &S) { return S.TimeSeparator; });
}

void SetTimeSeparator(QChar Value)
{
    Change([&](TFormatSettings &S) { S.TimeSeparator = Value; });
}

QString ShortDateFormat()
{
    return Read([](const TFormatSettings &S) { return S.ShortDateFormat; });
}

void SetShortDateFormat(const QString &Value)
{
    Change([&](TFormatSettings &S) { S.ShortDateFormat = Value; });
}

QString LongDateFormat()
{
    return Read([](const TFormatSettings &S) { return S.LongDateFormat; });
}

void SetLongDateFormat(const QString &Value)
{
    Change([&](TFormatSettings &S) { S.LongDateFormat = Value; });
}

QString ShortTimeFormat()
{
    return Read([](const TFormatSettings &S) { return S.ShortTimeFormat; });
}

void SetShortTimeFormat(const QString &Value)
{
    Change([&](TFormatSettings &S) { S.ShortTimeFormat = Value; });
}

QString LongTimeFormat()
{
    return Read([](const TFormatSettings &S) { return S.LongTimeFormat; });
}

void SetLongTimeFormat(const QString &Value)
{
    Change([&](TFormatSettings &S) { S.LongTimeFormat = Value; });
}

// ---- Clock ----

TDateTime Now()
{
    const QDateTime T = QDateTime::currentDateTime();
    const QDate D = T.date();
    const QTime Tm = T.time();
    return Combine(EncodeDate(D.year(), D.month(), D.day()),
                   EncodeTime(Tm.hour(), Tm.minute(), Tm.second(), Tm.msec()));
}

TDateTime Date()
{
    const QDate D = QDate::currentDate();
    return EncodeDate(D.year(), D.month(), D.day());
}

TDateTime Time()
{
    const QTime T = QTime::currentTime();
    return EncodeTime(T.hour(), T.minute(), T.second(), T.msec());
}

// ---- Encoding and decoding ----

bool IsLeapYear(int Year)
{
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Date)
{
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
        return false;
    int DayOfYear = Day;
    for (int M = 1; M < Month; ++M)
        DayOfYear += DaysInMonth(Year, M);
    const int64_t I = Year - 1;
    Date = double(I * 365 + I / 4 - I / 100 + I / 400 + DayOfYear - DateDelta);
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime &Time)
{
    if (Hour < 0 || Hour >= HoursPerDay || Min < 0 || Min >= 60 || Sec < 0 || Sec >= 60 || MSec < 0 ||
        MSec >= 1000)
        return false;
    Time = double(Hour * 3600000 + Min * 60000 + Sec * 1000 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime R;
    if (!TryEncodeDate(Year, Month, Day, R))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return R;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime R;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, R))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return R;
}

void DecodeDate(TDateTime Date, uint16_t &Year, uint16_t &Month, uint16_t &Day)
{
    const TDecoded D = Decode(Date);
    Year = uint16_t(D.Year);
    Month = uint16_t(D.Month);
    Day = uint16_t(D.Day);
}

void DecodeTime(TDateTime Time, uint16_t &Hour, uint16_t &Min, uint16_t &Sec, uint16_t &MSec)
{
    const TDecoded D = Decode(Time);
    Hour = uint16_t(D.Hour);
    Min = uint16_t(D.Min);
    Sec = uint16_t(D.Sec);
    MSec = uint16_t(D.MSec);
}

int DayOfWeek(TDateTime Date)
{
    return Decode(Date).DayOfWeek;
}

TDateTime IncDay(TDateTime Value, int NumberOfDays)
{
    return Value + NumberOfDays;
}

// ---- Texts ----

QString FormatDateTime(const QString &Format, TDateTime DateTime, const TFormatSettings &Settings)
{
    QString Out;
    AppendFormat(Out, Format.isEmpty() ? QStringLiteral("c") : Format, Decode(DateTime), Settings, 0);
    return Out;
}

QString FormatDateTime(const QString &Format, TDateTime DateTime)
{
    return FormatDateTime(Format, DateTime, GetFormatSettings());
}

QString DateToStr(TDateTime Date)
{
    return FormatDateTime(QStringLiteral("ddddd"), Date);
}

QString TimeToStr(TDateTime Time)
{
    return FormatDateTime(QStringLiteral("tt"), Time);
}

QString DateTimeToStr(TDateTime DateTime)
{
    return FormatDateTime(QStringLiteral("c"), DateTime);
}

bool TryStrToDate(const QString &S, TDateTime &Value)
{
    const TFormatSettings FS = GetFormatSettings();
    TScanner Scan(S, FS);
    TDateTime D;
    if (!Scan.Date(D) || !Scan.AtEnd())
        return false;
    Value = D;
    return true;
}

bool TryStrToTime(const QString &S, TDateTime &Value)
{
    const TFormatSettings FS = GetFormatSettings();
    TScanner Scan(S, FS);
    TDateTime T;
    if (!Scan.Time(T) || !Scan.AtEnd())
        return false;
    Value = T;
    return true;
}

bool TryStrToDateTime(const QString &S, TDateTime &Value, const TFormatSettings &Settings)
{
    TScanner Scan(S, Settings);
    TDateTime D, T = 0;
    if (Scan.Date(D) && (Scan.AtEnd() || (Scan.Time(T) && Scan.AtEnd()))) {
        Value = Combine(D, T);
        return true;
    }
    // A time alone.
    TScanner TimeOnly(S, Settings);
    if (TimeOnly.Time(T) && TimeOnly.AtEnd()) {
        Value = T;
        return true;
    }
    return false;
}

bool TryStrToDateTime(const QString &S, TDateTime &Value)
{
    return TryStrToDateTime(S, Value, GetFormatSettings());
}

TDateTime StrToDate(const QString &S)
{
    TDateTime R;
    if (!TryStrToDate(S, R))
        ConvertError(QStringLiteral("'%1' is not a valid date"), S);
    return R;
}

TDateTime StrToTime(const QString &S)
{
    TDateTime R;
    if (!TryStrToTime(S, R))
        ConvertError(QStringLiteral("'%1' is not a valid time"), S);
    return R;
}

TDateTime StrToDateTime(const QString &S)
{
    TDateTime R;
    if (!TryStrToDateTime(S, R))
        ConvertError(QStringLiteral("'%1' is not a valid date and time"), S);
    return R;
}

TDateTime StrToDateDef(const QString &S, TDateTime Default)
{
    TDateTime R;
    return TryStrToDate(S, R) ? R : Default;
}

TDateTime StrToDateTimeDef(const QString &S, TDateTime Default)
{
    TDateTime R;
    return TryStrToDateTime(S, R) ? R : Default;
}

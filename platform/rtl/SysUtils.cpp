#include "platform/rtl/SysUtils.h"

#include "platform/rtl/CodeUnits.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <limits>

// ---- Exception ----

Exception::Exception(const QString &message)
{
    SetMessage(message);
}

void Exception::SetMessage(const QString &message)
{
    FMessage = message;
    FWhat = message.toStdString();
}

namespace {

using CodeUnits::CharLen;
using CodeUnits::Code;
using CodeUnits::IsGbkLead;
using CodeUnits::IsGbkTrail;
using CodeUnits::Len;
using CodeUnits::Mid;

inline void SetCode(QString &S, int I, unsigned C) { S[I] = QChar(char16_t(C)); }
inline void SetCode(AnsiString &S, int I, unsigned C) { S[size_t(I)] = char(C); }

// One character by its code.
template <class S>
S OneChar(unsigned C);
template <>
QString OneChar<QString>(unsigned C)
{
    return QString(QChar(char16_t(C)));
}
template <>
AnsiString OneChar<AnsiString>(unsigned C)
{
    return AnsiString(1, char(C));
}

// Text of an ASCII byte string in either kind.
template <class S>
S Ascii(const std::string &A);
template <>
QString Ascii<QString>(const std::string &A)
{
    return QString::fromLatin1(A.data(), qsizetype(A.size()));
}
template <>
AnsiString Ascii<AnsiString>(const std::string &A)
{
    return A;
}

// The text as UTF-16.
inline QString AsWide(const QString &S) { return S; }
inline QString AsWide(const AnsiString &S) { return AnsiToWideRaw(S); }
// Bytes of an ANSI text seen as code units 0..255, for the parsers of ASCII syntax.
QString AsLatin1(const AnsiString &S) { return QString::fromLatin1(S.data(), qsizetype(S.size())); }

// ---- Floating-point texts ----
//
// Digits come as the platform produced them: the value is first taken to 18
// significant digits, then rounded half away from zero to what the format shows.

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

struct TFloatRec {
    int Exponent = 0;    // value = 0.Digits x 10^Exponent
    bool Negative = false;
    bool Nan = false;
    bool Inf = false;
    std::string Digits;  // significant digits without trailing zeros; empty for zero
};

constexpr int NoDecimalLimit = 9999;

// Rounds to Precision significant digits, and to Decimals digits after the
// decimal point unless Decimals is NoDecimalLimit.
TFloatRec FloatToDecimal(double Value, int Precision, int Decimals)
{
    TFloatRec R;
    if (std::isnan(Value)) {
        R.Nan = true;
        return R;
    }
    R.Negative = std::signbit(Value);
    if (std::isinf(Value)) {
        R.Inf = true;
        return R;
    }
    if (Value == 0) {
        R.Negative = false;
        return R;
    }
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.17e", std::fabs(Value));
    std::string D(1, Buf[0]);
    D.append(Buf + 2, 17);
    R.Exponent = std::atoi(std::strchr(Buf, 'e') + 1) + 1;

    int Keep = std::clamp(Precision, 1, 18);
    if (Decimals != NoDecimalLimit)
        Keep = std::min(Keep, R.Exponent + Decimals);
    std::string K;
    if (Keep >= 0) {
        K = D.substr(0, size_t(Keep));
        if (Keep < int(D.size()) && D[size_t(Keep)] >= '5') {
            int I = Keep - 1;
            while (I >= 0 && K[size_t(I)] == '9') {
                K[size_t(I)] = '0';
                --I;
            }
            if (I < 0) {
                K.insert(K.begin(), '1');
                ++R.Exponent;
            } else {
                ++K[size_t(I)];
            }
        }
    }
    while (!K.empty() && K.back() == '0')
        K.pop_back();
    if (K.empty()) {
        R.Exponent = 0;
        R.Negative = false;
    }
    R.Digits = K;
    return R;
}

// Digit I of the value (0 = first significant digit), '0' past the stored ones.
char DigitAt(const TFloatRec &R, int I)
{
    return I >= 0 && I < int(R.Digits.size()) ? R.Digits[size_t(I)] : '0';
}

std::string IntegerPart(const TFloatRec &R)
{
    std::string Out;
    for (int I = 0; I < R.Exponent; ++I)
        Out += DigitAt(R, I);
    return Out;
}

// Decimals digits after the point.
std::string FractionPart(const TFloatRec &R, int Decimals)
{
    std::string Out;
    for (int I = 0; I < Decimals; ++I)
        Out += DigitAt(R, R.Exponent + I);
    return Out;
}

std::string Grouped(const std::string &IntDigits)
{
    std::string Out;
    const int L = int(IntDigits.size());
    for (int I = 0; I < L; ++I) {
        Out += IntDigits[size_t(I)];
        if ((L - 1 - I) > 0 && (L - 1 - I) % 3 == 0)
            Out += ',';
    }
    return Out;
}

std::string ExponentText(int Exp, bool PlusSign, int MinDigits)
{
    std::string D = std::to_string(std::abs(Exp));
    if (int(D.size()) < MinDigits)
        D.insert(0, size_t(MinDigits) - D.size(), '0');
    if (Exp < 0)
        return "-" + D;
    return PlusSign ? "+" + D : D;
}

std::string FloatToText(double Value, TFloatFormat Fmt, int Precision, int Digits)
{
    Precision = std::clamp(Precision, 1, 18);
    Digits = std::clamp(Digits, 0, 18);
    TFloatRec R;
    switch (Fmt) {
    case ffGeneral:
    case ffExponent:
        R = FloatToDecimal(Value, Precision, NoDecimalLimit);
        break;
    case ffFixed:
    case ffNumber:
        R = FloatToDecimal(Value, 18, Digits);
        break;
    }
    if (R.Nan)
        return "NAN";
    if (R.Inf)
        return R.Negative ? "-INF" : "INF";
    std::string Out;
    switch (Fmt) {
    case ffGeneral:
        if (R.Digits.empty()) {
            Out = "0";
        } else if (R.Exponent > Precision || R.Exponent < -3) {
            Out = R.Digits.substr(0, 1);
            if (R.Digits.size() > 1)
                Out += "." + R.Digits.substr(1);
            Out += "E" + ExponentText(R.Exponent - 1, false, 0);
        } else {
            const std::string Int = IntegerPart(R);
            Out = Int.empty() ? "0" : Int;
            const int Decimals = int(R.Digits.size()) - R.Exponent;
            if (Decimals > 0)
                Out += "." + FractionPart(R, Decimals);
        }
        break;
    case ffExponent: {
        std::string D = R.Digits;
        D.resize(size_t(Precision), '0');
        Out = D.substr(0, 1);
        if (Precision > 1)
            Out += "." + D.substr(1);
        Out += "E" + ExponentText(R.Digits.empty() ? 0 : R.Exponent - 1, true, Digits);
        break;
    }
    case ffFixed:
    case ffNumber:
        if (R.Exponent > 18)
            return FloatToText(Value, ffGeneral, 18, 0);
        {
            std::string Int = IntegerPart(R);
            if (Int.empty())
                Int = "0";
            Out = Fmt == ffNumber ? Grouped(Int) : Int;
            if (Digits > 0)
                Out += "." + FractionPart(R, Digits);
        }
        break;
    }
    if (R.Negative && !R.Digits.empty())
        Out.insert(0, 1, '-');
    return Out;
}

// FormatFloat's picture formats.
struct TPictureInfo {
    int IntPlaces = 0;      // '0' and '#' before the decimal point
    int MinInt = 0;         // places from the first '0' on
    int DecPlaces = 0;      // '0' and '#' after the decimal point
    int MinDec = 0;         // places up to the last '0'
    bool Thousands = false;
    bool Scientific = false;
};

// Calls Literal(text) for quoted text; returns the index after the quoted part.
template <class F>
qsizetype SkipQuoted(const QString &Sec, qsizetype I, F &&Literal)
{
    const QChar Q = Sec[I];
    qsizetype J = I + 1;
    while (J < Sec.size() && Sec[J] != Q)
        ++J;
    Literal(Sec.mid(I + 1, J - I - 1));
    return J < Sec.size() ? J + 1 : J;
}

bool IsQuote(QChar C) { return C == u'\'' || C == u'"'; }

bool IsExponentAt(const QString &Sec, qsizetype I)
{
    return (Sec[I] == u'E' || Sec[I] == u'e') && I + 1 < Sec.size() &&
           (Sec[I + 1] == u'+' || Sec[I + 1] == u'-');
}

TPictureInfo AnalysePicture(const QString &Sec)
{
    TPictureInfo P;
    bool PastPoint = false;
    int FirstZero = -1;
    for (qsizetype I = 0; I < Sec.size();) {
        const QChar C = Sec[I];
        if (IsQuote(C)) {
            I = SkipQuoted(Sec, I, [](const QString &) {});
            continue;
        }
        if (IsExponentAt(Sec, I)) {
            P.Scientific = true;
            break;
        }
        if (C == u'0' || C == u'#') {
            if (PastPoint) {
                ++P.DecPlaces;
                if (C == u'0')
                    P.MinDec = P.DecPlaces;
            } else {
                if (C == u'0' && FirstZero < 0)
                    FirstZero = P.IntPlaces;
                ++P.IntPlaces;
            }
        } else if (C == u'.') {
            PastPoint = true;
        } else if (C == u',') {
            P.Thousands = true;
        }
        ++I;
    }
    P.MinInt = FirstZero < 0 ? 0 : P.IntPlaces - FirstZero;
    return P;
}

QString SplitSection(const QString &Pattern, int Index)
{
    int Current = 0;
    qsizetype Start = 0;
    for (qsizetype I = 0; I <= Pattern.size();) {
        if (I < Pattern.size() && IsQuote(Pattern[I])) {
            I = SkipQuoted(Pattern, I, [](const QString &) {});
            continue;
        }
        if (I == Pattern.size() || Pattern[I] == u';') {
            if (Current == Index)
                return Pattern.mid(Start, I - Start);
            ++Current;
            Start = I + 1;
        }
        ++I;
    }
    return {};
}

QString FormatFloatPattern(const QString &Pattern, double Value)
{
    if (std::isnan(Value) || std::isinf(Value))
        return QString::fromLatin1(FloatToText(Value, ffGeneral, 15, 0).c_str());

    const int Wanted = Value > 0 ? 0 : Value < 0 ? 1 : 2;
    QString Sec = SplitSection(Pattern, Wanted);
    bool Minus = false;
    if (Sec.isEmpty()) {
        Sec = SplitSection(Pattern, 0);
        Minus = Value < 0;
    }

    TPictureInfo P;
    TFloatRec R;
    std::string IntStr, FracStr;
    int Exp10 = 0;
    auto Compute = [&]() {
        P = AnalysePicture(Sec);
        if (P.Scientific) {
            R = FloatToDecimal(std::fabs(Value), std::max(1, P.IntPlaces + P.DecPlaces), NoDecimalLimit);
            Exp10 = R.Digits.empty() ? 0 : R.Exponent - P.IntPlaces;
            for (int I = 0; I < P.IntPlaces; ++I)
                IntStr += DigitAt(R, I);
            FracStr.clear();
            for (int I = 0; I < P.DecPlaces; ++I)
                FracStr += DigitAt(R, P.IntPlaces + I);
        } else {
            R = FloatToDecimal(std::fabs(Value), 18, P.DecPlaces);
            IntStr = IntegerPart(R);
            FracStr = FractionPart(R, P.DecPlaces);
        }
        while (!IntStr.empty() && IntStr.front() == '0')
            IntStr.erase(IntStr.begin());
        if (int(IntStr.size()) < P.MinInt)
            IntStr.insert(0, size_t(P.MinInt) - IntStr.size(), '0');
        while (int(FracStr.size()) > P.MinDec && FracStr.back() == '0')
            FracStr.pop_back();
    };
    Compute();
    if (R.Digits.empty()) {
        // Rounded to zero: the zero section if there is one, and never a minus sign.
        Minus = false;
        if (Wanted != 2) {
            const QString Zero = SplitSection(Pattern, 2);
            if (!Zero.isEmpty()) {
                Sec = Zero;
                IntStr.clear();
                Compute();
            }
        }
    }

    QString Out;
    if (Minus)
        Out += u'-';
    const int L = int(IntStr.size());
    int IntIndex = 0, FracIndex = 0;
    bool PastPoint = false, ExpDone = false;
    auto EmitInt = [&](int From, int To) {
        for (int D = std::max(From, 0); D < To; ++D) {
            Out += QChar(IntStr[size_t(D)]);
            if (P.Thousands && (L - 1 - D) > 0 && (L - 1 - D) % 3 == 0)
                Out += u',';
        }
    };
    for (qsizetype I = 0; I < Sec.size();) {
        const QChar C = Sec[I];
        if (IsQuote(C)) {
            I = SkipQuoted(Sec, I, [&](const QString &T) { Out += T; });
            continue;
        }
        if (!ExpDone && P.Scientific && IsExponentAt(Sec, I)) {
            Out += C;
            if (Exp10 < 0)
                Out += u'-';
            else if (Sec[I + 1] == u'+')
                Out += u'+';
            I += 2;
            int Zeros = 0;
            while (I < Sec.size() && Sec[I] == u'0') {
                ++Zeros;
                ++I;
            }
            Out += QString::fromStdString(ExponentText(std::abs(Exp10), false, Zeros));
            ExpDone = true;
            continue;
        }
        if (!ExpDone && (C == u'0' || C == u'#')) {
            if (!PastPoint) {
                // The first place also takes the digits the picture has no places for.
                const int Offset = L - P.IntPlaces;
                if (IntIndex == 0)
                    EmitInt(0, Offset);
                EmitInt(Offset + IntIndex, Offset + IntIndex + 1);
                ++IntIndex;
            } else {
                if (FracIndex < int(FracStr.size()))
                    Out += QChar(FracStr[size_t(FracIndex)]);
                ++FracIndex;
            }
        } else if (!ExpDone && C == u'.' && !PastPoint) {
            if (P.IntPlaces == 0)
                EmitInt(0, L);
            PastPoint = true;
            if (!FracStr.empty())
                Out += u'.';
        } else if (!ExpDone && C == u',') {
            // grouping flag, no text of its own
        } else {
            Out += C;
        }
        ++I;
    }
    return Out;
}

// ---- Format ----

[[noreturn]] void FormatError(const QString &Fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(Fmt));
}

[[noreturn]] void ArgumentMissing(const QString &Fmt)
{
    throw EConvertError(QStringLiteral("No argument for format '%1'").arg(Fmt));
}

template <class S>
S ArgString(const TVarRec &A);
template <>
QString ArgString<QString>(const TVarRec &A)
{
    switch (A.VType) {
    case TVarRec::vtWideString:
        return *A.VWide;
    case TVarRec::vtAnsiString:
        return AnsiToWide(*A.VAnsi);
    case TVarRec::vtPChar:
        return A.VPChar ? QString::fromUtf8(A.VPChar) : QString();
    case TVarRec::vtChar:
        return AnsiToWide(AnsiString(1, char(A.VInt)));
    case TVarRec::vtWideChar:
        return QString(QChar(char16_t(A.VInt)));
    default:
        throw std::logic_error("not a string");
    }
}
template <>
AnsiString ArgString<AnsiString>(const TVarRec &A)
{
    switch (A.VType) {
    case TVarRec::vtWideString:
        return WideToAnsi(*A.VWide);
    case TVarRec::vtAnsiString:
        return *A.VAnsi;
    case TVarRec::vtPChar:
        return A.VPChar ? WideToAnsi(QString::fromUtf8(A.VPChar)) : AnsiString();
    case TVarRec::vtChar:
        return AnsiString(1, char(A.VInt));
    case TVarRec::vtWideChar:
        return WideToAnsi(QString(QChar(char16_t(A.VInt))));
    default:
        throw std::logic_error("not a string");
    }
}

bool IsStringArg(const TVarRec &A)
{
    switch (A.VType) {
    case TVarRec::vtWideString:
    case TVarRec::vtAnsiString:
    case TVarRec::vtPChar:
    case TVarRec::vtChar:
    case TVarRec::vtWideChar:
        return true;
    default:
        return false;
    }
}

bool IsIntegerArg(const TVarRec &A)
{
    return A.VType == TVarRec::vtInteger || A.VType == TVarRec::vtInt64 || A.VType == TVarRec::vtUInt64;
}

// First N characters of S, never splitting a double-byte character.
template <class S>
S LeftChars(const S &Str, int N)
{
    int I = 0;
    while (I < Len(Str)) {
        const int L = CharLen(Str, I);
        if (I + L > N)
            break;
        I += L;
    }
    return Mid(Str, 0, I);
}

std::string Digits(uint64_t V, int Base)
{
    char Buf[32];
    auto R = std::to_chars(Buf, Buf + sizeof Buf, V, Base);
    std::string Out(Buf, R.ptr);
    if (Base == 16)
        for (char &C : Out)
            C = char(std::toupper(uint8_t(C)));
    return Out;
}

template <class S>
S FormatImpl(const S &Fmt, std::initializer_list<TVarRec> ArgList)
{
    const TVarRec *Args = ArgList.begin();
    const int ArgCount = int(ArgList.size());
    const int N = Len(Fmt);
    S Out;
    int ArgIndex = 0;
    int I = 0;
    auto Fail = [&]() { FormatError(AsWide(Fmt)); };
    auto NextArg = [&]() -> const TVarRec & {
        if (ArgIndex >= ArgCount)
            ArgumentMissing(AsWide(Fmt));
        return Args[ArgIndex++];
    };
    // A number or '*' (taken from the arguments); -1 when neither is there.
    auto ReadNumber = [&]() -> int {
        if (I < N && Code(Fmt, I) == '*') {
            ++I;
            const TVarRec &A = NextArg();
            if (A.VType != TVarRec::vtInteger || A.VInt > 1000000)
                Fail();
            return int(A.VInt);
        }
        if (I >= N || Code(Fmt, I) < '0' || Code(Fmt, I) > '9')
            return -1;
        int64_t V = 0;
        while (I < N && Code(Fmt, I) >= '0' && Code(Fmt, I) <= '9') {
            V = V * 10 + (Code(Fmt, I) - '0');
            if (V > 1000000)
                Fail();
            ++I;
        }
        return int(V);
    };

    while (I < N) {
        const int Start = I;
        while (I < N && Code(Fmt, I) != '%')
            I += CharLen(Fmt, I);
        if (I > Start)
            Out += Mid(Fmt, Start, I - Start);
        if (I >= N)
            break;
        ++I; // '%'
        if (I < N && Code(Fmt, I) == '%') {
            Out += Ascii<S>("%");
            ++I;
            continue;
        }
        int Number = ReadNumber();
        if (I < N && Code(Fmt, I) == ':') {
            if (Number < 0)
                Fail();
            ArgIndex = Number;
            ++I;
            Number = -1;
        }
        bool LeftJustify = false;
        int Width = Number;
        if (Width < 0) {
            if (I < N && Code(Fmt, I) == '-') {
                LeftJustify = true;
                ++I;
            }
            Width = ReadNumber();
        }
        int Prec = -1;
        if (I < N && Code(Fmt, I) == '.') {
            ++I;
            Prec = ReadNumber();
            if (Prec < 0)
                Prec = 0;
        }
        if (I >= N)
            Fail();
        const unsigned Type = Code(Fmt, I) | 0x20; // case-insensitive
        ++I;
        if (Type > 'z')
            Fail();

        const TVarRec &A = NextArg();
        S Text;
        switch (char(Type)) {
        case 'd':
        case 'u':
        case 'x': {
            if (!IsIntegerArg(A))
                Fail();
            bool Negative = false;
            uint64_t Magnitude;
            if (Type == 'd') {
                if (A.VType == TVarRec::vtUInt64 || A.VInt >= 0) {
                    Magnitude = A.VUInt;
                } else {
                    Negative = true;
                    Magnitude = 0 - A.VUInt;
                }
            } else {
                Magnitude = A.VType == TVarRec::vtInteger ? uint32_t(A.VInt) : A.VUInt;
            }
            std::string D = Digits(Magnitude, Type == 'x' ? 16 : 10);
            if (Prec > int(D.size()))
                D.insert(0, size_t(Prec) - D.size(), '0');
            if (Negative)
                D.insert(0, 1, '-');
            Text = Ascii<S>(D);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n': {
            if (A.VType != TVarRec::vtExtended)
                Fail();
            std::string T;
            switch (char(Type)) {
            case 'e':
                T = FloatToText(A.VFloat, ffExponent, Prec < 0 ? 15 : Prec, 3);
                break;
            case 'f':
                T = FloatToText(A.VFloat, ffFixed, 18, Prec < 0 ? 2 : Prec);
                break;
            case 'g':
                T = FloatToText(A.VFloat, ffGeneral, Prec < 0 ? 15 : Prec, 3);
                break;
            default:
                T = FloatToText(A.VFloat, ffNumber, 18, Prec < 0 ? 2 : Prec);
                break;
            }
            Text = Ascii<S>(T);
            break;
        }
        case 's': {
            if (!IsStringArg(A))
                Fail();
            Text = ArgString<S>(A);
            if (Prec >= 0 && Prec < Len(Text))
                Text = LeftChars(Text, Prec);
            break;
        }
        case 'p': {
            if (A.VType != TVarRec::vtPointer)
                Fail();
            std::string D = Digits(uint64_t(reinterpret_cast<uintptr_t>(A.VPointer)), 16);
            D.insert(0, sizeof(void *) * 2 - D.size(), '0');
            Text = Ascii<S>(D);
            break;
        }
        default:
            Fail();
        }
        if (Width > Len(Text)) {
            const S Pad = Ascii<S>(std::string(size_t(Width - Len(Text)), ' '));
            Text = LeftJustify ? Text + Pad : Pad + Text;
        }
        Out += Text;
    }
    return Out;
}

// ---- Integer and float texts ----

// The platform's Val for integers of Bits width over a text of code units.
bool ValInt(QStringView S, int Bits, int64_t &Value)
{
    const int N = int(S.size());
    int I = 0;
    while (I < N && S[I] == u' ')
        ++I;
    bool Negative = false;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
        Negative = S[I] == u'-';
        ++I;
    }
    bool Hex = false;
    if (I < N && (S[I] == u'$' || S[I] == u'x' || S[I] == u'X')) {
        Hex = true;
        ++I;
    } else if (I + 1 < N && S[I] == u'0' && (S[I + 1] == u'x' || S[I + 1] == u'X')) {
        Hex = true;
        I += 2;
    }
    if (I >= N)
        return false;
    const uint64_t HexMax = Bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << Bits) - 1;
    const uint64_t DecMax = (uint64_t(1) << (Bits - 1)) - (Negative ? 0 : 1);
    uint64_t V = 0;
    for (; I < N; ++I) {
        const char16_t C = S[I].unicode();
        unsigned D;
        if (C >= u'0' && C <= u'9')
            D = C - u'0';
        else if (Hex && C >= u'a' && C <= u'f')
            D = C - u'a' + 10;
        else if (Hex && C >= u'A' && C <= u'F')
            D = C - u'A' + 10;
        else
            return false;
        if (Hex) {
            if (V > (HexMax >> 4))
                return false;
            V = (V << 4) | D;
        } else {
            if (V > (DecMax - D) / 10)
                return false;
            V = V * 10 + D;
        }
    }
    if (Hex && Bits == 32)
        V = uint64_t(int64_t(int32_t(uint32_t(V)))); // the full 32 bits, as signed
    Value = Negative ? int64_t(0 - V) : int64_t(V);
    if (Bits == 32)
        Value = int32_t(uint32_t(uint64_t(Value)));
    return true;
}

[[noreturn]] void InvalidInteger(const QString &S)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
}

[[noreturn]] void InvalidFloat(const QString &S)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
}

bool TextToFloat(QStringView S, double &Value)
{
    const int N = int(S.size());
    int I = 0;
    while (I < N && S[I] == u' ')
        ++I;
    std::string Clean;
    bool Negative = false;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
        Negative = S[I] == u'-';
        ++I;
    }
    int MantissaDigits = 0;
    int IntDigits = 0; // digits before the point, leading zeros not counted
    bool InFraction = false;
    for (; I < N; ++I) {
        const char16_t C = S[I].unicode();
        if (C >= u'0' && C <= u'9') {
            ++MantissaDigits;
            if (!InFraction && (IntDigits > 0 || C != u'0'))
                ++IntDigits;
            Clean += char(C);
        } else if (C == u'.' && !InFraction) {
            InFraction = true;
            Clean += '.';
        } else {
            break;
        }
    }
    if (MantissaDigits == 0)
        return false;
    int64_t Exponent = 0;
    if (I < N && (S[I] == u'e' || S[I] == u'E')) {
        ++I;
        bool ExpNegative = false;
        if (I < N && (S[I] == u'+' || S[I] == u'-')) {
            ExpNegative = S[I] == u'-';
            ++I;
        }
        int ExpDigits = 0;
        while (I < N && S[I] >= u'0' && S[I] <= u'9') {
            if (Exponent < 100000)
                Exponent = Exponent * 10 + (S[I].unicode() - u'0');
            ++I;
            ++ExpDigits;
        }
        if (ExpDigits == 0)
            return false;
        if (ExpNegative)
            Exponent = -Exponent;
        Clean += 'e';
        Clean += std::to_string(Exponent);
    }
    while (I < N && S[I] == u' ')
        ++I;
    if (I != N)
        return false;
    double V = 0;
    bool AllZero = true;
    for (char C : Clean) {
        if (C == 'e')
            break;
        if (C >= '1' && C <= '9')
            AllZero = false;
    }
    if (!AllZero) {
        auto R = std::from_chars(Clean.data(), Clean.data() + Clean.size(), V);
        if (R.ec == std::errc::result_out_of_range) {
            // A value below the smallest double underflows to zero; one above the
            // largest is no number.
            if (Exponent + IntDigits > 0)
                return false;
            V = 0;
        } else if (R.ec != std::errc() || R.ptr != Clean.data() + Clean.size()) {
            return false;
        }
    }
    Value = Negative ? -V : V;
    return true;
}

// ---- Case and comparison ----

template <class S>
S AsciiCase(const S &Str, bool Upper)
{
    S Out = Str;
    for (int I = 0; I < Len(Out);) {
        const int L = CharLen(Out, I);
        if (L == 1) {
            const unsigned C = Code(Out, I);
            if (Upper && C >= 'a' && C <= 'z')
                SetCode(Out, I, C - 32);
            else if (!Upper && C >= 'A' && C <= 'Z')
                SetCode(Out, I, C + 32);
        }
        I += L;
    }
    return Out;
}

// Full case mapping of an ANSI text through UTF-16, keeping characters whose
// other case GBK lacks; bytes that are no valid GBK get the ASCII rule only.
AnsiString AnsiCase(const AnsiString &S, bool Upper)
{
    const QString Wide = AnsiToWideRaw(S);
    if (WideToAnsi(Wide) != S)
        return AsciiCase(S, Upper);
    QString Out = Wide;
    for (qsizetype I = 0; I < Out.size(); ++I) {
        const QChar C = Out[I];
        const QChar Mapped = Upper ? C.toUpper() : C.toLower();
        if (Mapped != C && WideFitsAnsi(QString(Mapped)))
            Out[I] = Mapped;
    }
    return WideToAnsi(Out);
}

int Sign(int V) { return V < 0 ? -1 : V > 0 ? 1 : 0; }

template <class S>
int CompareOrdinal(const S &S1, const S &S2, bool FoldAscii)
{
    const int N = std::min(Len(S1), Len(S2));
    for (int I = 0; I < N; ++I) {
        unsigned A = Code(S1, I), B = Code(S2, I);
        if (FoldAscii) {
            if (A >= 'a' && A <= 'z')
                A -= 32;
            if (B >= 'a' && B <= 'z')
                B -= 32;
        }
        if (A != B)
            return A < B ? -1 : 1;
    }
    return Sign(Len(S1) - Len(S2));
}

// Collation as the platform's Chinese (PRC) locale orders text: letters, digits and
// punctuation by the general rules, Han characters by pinyin and after all of those.
// The Chinese rules of the collation library put Han first, so Han characters are
// compared through their rank in the Chinese order, written as supplementary
// private-use characters, which the general rules sort after every script in code
// point order.

constexpr char16_t HanFirst = 0x3400, HanLast = 0xFAFF;

bool IsHan(char16_t C)
{
    return (C >= 0x3400 && C <= 0x4DBF) || (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0xF900 && C <= 0xFAFF);
}

// Rank of each BMP Han character in the Chinese order, indexed by C - HanFirst;
// built once, on first use.
const std::vector<uint16_t> &HanRanks()
{
    static const std::vector<uint16_t> Ranks = [] {
        QCollator Chinese{QLocale(QLocale::Chinese, QLocale::China)};
        std::vector<std::pair<QCollatorSortKey, char16_t>> Keys;
        for (char16_t C = HanFirst; C <= HanLast; ++C)
            if (IsHan(C))
                Keys.emplace_back(Chinese.sortKey(QString(QChar(C))), C);
        std::stable_sort(Keys.begin(), Keys.end(),
                         [](const auto &A, const auto &B) { return A.first.compare(B.first) < 0; });
        std::vector<uint16_t> R(size_t(HanLast - HanFirst + 1), 0);
        for (size_t I = 0; I < Keys.size(); ++I)
            R[size_t(Keys[I].second - HanFirst)] = uint16_t(I);
        return R;
    }();
    return Ranks;
}

QString CollationText(const QString &S)
{
    if (std::none_of(S.begin(), S.end(), [](QChar C) { return IsHan(C.unicode()); }))
        return S;
    const std::vector<uint16_t> &Ranks = HanRanks();
    QString Out;
    Out.reserve(S.size() * 2);
    for (QChar C : S) {
        if (IsHan(C.unicode())) {
            const char32_t Code = 0xF0000 + Ranks[size_t(C.unicode() - HanFirst)];
            Out += QChar(QChar::highSurrogate(Code));
            Out += QChar(QChar::lowSurrogate(Code));
        } else {
            Out += C;
        }
    }
    return Out;
}

// One collator per thread: a collator must not be shared between threads.
QCollator &Collator(bool CaseSensitive)
{
    auto Make = [](bool Sensitive) {
        QCollator C{QLocale(QLocale::English, QLocale::UnitedStates)};
        C.setCaseSensitivity(Sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        return C;
    };
    thread_local QCollator Sensitive = Make(true);
    thread_local QCollator Insensitive = Make(false);
    return CaseSensitive ? Sensitive : Insensitive;
}

int LocaleCompare(const QString &S1, const QString &S2, bool CaseSensitive)
{
    if (S1 == S2)
        return 0;
    const int R = Sign(Collator(CaseSensitive).compare(CollationText(S1), CollationText(S2)));
    if (R != 0)
        return R;
    // Equal by collation but not the same text (ignorable characters, or case):
    // only a case difference counts as equal when case is ignored.
    if (CaseSensitive)
        return Sign(QString::compare(S1, S2));
    return Sign(QString::compare(S1.toCaseFolded(), S2.toCaseFolded()));
}

template <class S>
S TrimImpl(const S &Str, bool Left, bool Right)
{
    int B = 0, E = Len(Str);
    if (Left)
        while (B < E && Code(Str, B) <= ' ')
            ++B;
    if (Right)
        while (E > B && Code(Str, E - 1) <= ' ')
            --E;
    return Mid(Str, B, E - B);
}

// 0-based position of Sub in Str from From on, at character boundaries; -1 when absent.
int FindAt(const AnsiString &Sub, const AnsiString &Str, int From, bool FoldAscii)
{
    const int M = Len(Sub);
    if (M == 0)
        return -1;
    for (int I = From; I + M <= Len(Str); I += CharLen(Str, I)) {
        bool Match = true;
        for (int J = 0; J < M && Match; ++J) {
            unsigned A = Code(Str, I + J), B = Code(Sub, J);
            if (FoldAscii) {
                if (A >= 'a' && A <= 'z')
                    A -= 32;
                if (B >= 'a' && B <= 'z')
                    B -= 32;
            }
            Match = A == B;
        }
        // A match must also end at a character boundary.
        if (Match) {
            int K = I;
            while (K < I + M)
                K += CharLen(Str, K);
            if (K == I + M)
                return I;
        }
    }
    return -1;
}

template <class S>
S QuotedImpl(const S &Str, unsigned Quote)
{
    const S Q = OneChar<S>(Quote);
    S Out = Q;
    for (int I = 0; I < Len(Str);) {
        const int L = CharLen(Str, I);
        Out += Mid(Str, I, L);
        if (L == 1 && Code(Str, I) == Quote)
            Out += Q;
        I += L;
    }
    Out += Q;
    return Out;
}

template <class S>
S DequotedImpl(const S &Str, unsigned Quote)
{
    const int N = Len(Str);
    if (N == 0 || Code(Str, 0) != Quote)
        return Str;
    S Out;
    int I = 1;
    while (I < N) {
        const int L = CharLen(Str, I);
        if (L == 1 && Code(Str, I) == Quote) {
            if (I + 1 < N && Code(Str, I + 1) == Quote) {
                Out += Mid(Str, I, 1);
                I += 2;
                continue;
            }
            ++I; // closing quote
            break;
        }
        Out += Mid(Str, I, L);
        I += L;
    }
    // Nothing extracted, or the whole text used up, counts only when the text
    // begins and ends with a quote (so "''" is empty and "'abc" stays as it is).
    if ((Len(Out) == 0 || I >= N) && !(N > 1 && Code(Str, N - 1) == Quote))
        return Str;
    return Out;
}

// Position of the last '/' (or, with Dot, of the last '.' after it); -1 when none.
template <class S>
int LastDelimiter(const S &Str, bool Dot)
{
    for (int I = Len(Str) - 1; I >= 0; --I) {
        const unsigned C = Code(Str, I);
        if (C == '/' || (Dot && C == '.'))
            return I;
    }
    return -1;
}

template <class S>
S IncludeDelim(const S &Str)
{
    if (Len(Str) > 0 && Code(Str, Len(Str) - 1) == '/')
        return Str;
    return Str + Ascii<S>("/");
}

template <class S>
S ExcludeDelim(const S &Str)
{
    if (Len(Str) > 0 && Code(Str, Len(Str) - 1) == '/')
        return Mid(Str, 0, Len(Str) - 1);
    return Str;
}

template <class S>
S FilePath(const S &Name)
{
    return Mid(Name, 0, LastDelimiter(Name, false) + 1);
}

template <class S>
S FileName(const S &Name)
{
    return Mid(Name, LastDelimiter(Name, false) + 1);
}

template <class S>
S FileExt(const S &Name)
{
    const int I = LastDelimiter(Name, true);
    if (I >= 0 && Code(Name, I) == '.')
        return Mid(Name, I);
    return S();
}

template <class S>
S ChangeExt(const S &Name, const S &Ext)
{
    int I = LastDelimiter(Name, true);
    if (I < 0 || Code(Name, I) != '.')
        I = Len(Name);
    return Mid(Name, 0, I) + Ext;
}

} // namespace

// ---- Format ----

QString Format(const QString &Fmt, std::initializer_list<TVarRec> Args)
{
    return FormatImpl(Fmt, Args);
}

AnsiString Format(const AnsiString &Fmt, std::initializer_list<TVarRec> Args)
{
    return FormatImpl(Fmt, Args);
}

QString Format(const char *Fmt, std::initializer_list<TVarRec> Args)
{
    return FormatImpl(QString::fromUtf8(Fmt), Args);
}

// ---- Numbers ----

QString rtl_detail::IntToStrS(int64_t Value)
{
    return QString::number(Value);
}

QString rtl_detail::IntToStrU(uint64_t Value)
{
    return QString::number(Value);
}

QString rtl_detail::IntToHex64(uint64_t Value, int DigitCount)
{
    std::string D = Digits(Value, 16);
    if (DigitCount > int(D.size()))
        D.insert(0, size_t(std::min(DigitCount, 32)) - D.size(), '0');
    return QString::fromLatin1(D.data(), qsizetype(D.size()));
}

bool TryStrToInt(const QString &S, int &Value)
{
    int64_t V;
    if (!ValInt(S, 32, V))
        return false;
    Value = int(V);
    return true;
}

bool TryStrToInt(const AnsiString &S, int &Value)
{
    return TryStrToInt(AsLatin1(S), Value);
}

int StrToInt(const QString &S)
{
    int V;
    if (!TryStrToInt(S, V))
        InvalidInteger(S);
    return V;
}

int StrToInt(const AnsiString &S)
{
    int V;
    if (!TryStrToInt(S, V))
        InvalidInteger(AnsiToWideRaw(S));
    return V;
}

int StrToIntDef(const QString &S, int Default)
{
    int V;
    return TryStrToInt(S, V) ? V : Default;
}

int StrToIntDef(const AnsiString &S, int Default)
{
    int V;
    return TryStrToInt(S, V) ? V : Default;
}

bool TryStrToInt64(const QString &S, int64_t &Value)
{
    return ValInt(S, 64, Value);
}

bool TryStrToInt64(const AnsiString &S, int64_t &Value)
{
    return ValInt(AsLatin1(S), 64, Value);
}

int64_t StrToInt64(const QString &S)
{
    int64_t V;
    if (!TryStrToInt64(S, V))
        InvalidInteger(S);
    return V;
}

int64_t StrToInt64(const AnsiString &S)
{
    int64_t V;
    if (!TryStrToInt64(S, V))
        InvalidInteger(AnsiToWideRaw(S));
    return V;
}

int64_t StrToInt64Def(const QString &S, int64_t Default)
{
    int64_t V;
    return TryStrToInt64(S, V) ? V : Default;
}

int64_t StrToInt64Def(const AnsiString &S, int64_t Default)
{
    int64_t V;
    return TryStrToInt64(S, V) ? V : Default;
}

QString FloatToStr(double Value)
{
    const std::string T = FloatToText(Value, ffGeneral, 15, 0);
    return QString::fromLatin1(T.data(), qsizetype(T.size()));
}

bool TryStrToFloat(const QString &S, double &Value)
{
    return TextToFloat(S, Value);
}

bool TryStrToFloat(const AnsiString &S, double &Value)
{
    return TextToFloat(AsLatin1(S), Value);
}

double StrToFloat(const QString &S)
{
    double V;
    if (!TryStrToFloat(S, V))
        InvalidFloat(S);
    return V;
}

double StrToFloat(const AnsiString &S)
{
    double V;
    if (!TryStrToFloat(S, V))
        InvalidFloat(AnsiToWideRaw(S));
    return V;
}

double StrToFloatDef(const QString &S, double Default)
{
    double V;
    return TryStrToFloat(S, V) ? V : Default;
}

double StrToFloatDef(const AnsiString &S, double Default)
{
    double V;
    return TryStrToFloat(S, V) ? V : Default;
}

QString FormatFloat(const QString &Pattern, double Value)
{
    if (Pattern.isEmpty())
        return FloatToStr(Value);
    return FormatFloatPattern(Pattern, Value);
}

QString BoolToStr(bool B, bool UseBoolStrs)
{
    if (UseBoolStrs)
        return B ? QStringLiteral("True") : QStringLiteral("False");
    return B ? QStringLiteral("-1") : QStringLiteral("0");
}

// ---- Trimming and case ----

QString Trim(const QString &S) { return TrimImpl(S, true, true); }
AnsiString Trim(const AnsiString &S) { return TrimImpl(S, true, true); }
QString TrimLeft(const QString &S) { return TrimImpl(S, true, false); }
AnsiString TrimLeft(const AnsiString &S) { return TrimImpl(S, true, false); }
QString TrimRight(const QString &S) { return TrimImpl(S, false, true); }
AnsiString TrimRight(const AnsiString &S) { return TrimImpl(S, false, true); }

QString UpperCase(const QString &S) { return AsciiCase(S, true); }
AnsiString UpperCase(const AnsiString &S) { return AsciiCase(S, true); }
QString LowerCase(const QString &S) { return AsciiCase(S, false); }
AnsiString LowerCase(const AnsiString &S) { return AsciiCase(S, false); }
QString AnsiUpperCase(const QString &S) { return S.toUpper(); }
AnsiString AnsiUpperCase(const AnsiString &S) { return AnsiCase(S, true); }
QString AnsiLowerCase(const QString &S) { return S.toLower(); }
AnsiString AnsiLowerCase(const AnsiString &S) { return AnsiCase(S, false); }
QString WideUpperCase(const QString &S) { return S.toUpper(); }
QString WideLowerCase(const QString &S) { return S.toLower(); }

// ---- Comparison ----

int CompareStr(const QString &S1, const QString &S2) { return CompareOrdinal(S1, S2, false); }
int CompareStr(const AnsiString &S1, const AnsiString &S2) { return CompareOrdinal(S1, S2, false); }
int CompareText(const QString &S1, const QString &S2) { return CompareOrdinal(S1, S2, true); }
int CompareText(const AnsiString &S1, const AnsiString &S2) { return CompareOrdinal(S1, S2, true); }
bool SameText(const QString &S1, const QString &S2) { return CompareText(S1, S2) == 0; }
bool SameText(const AnsiString &S1, const AnsiString &S2) { return CompareText(S1, S2) == 0; }

int AnsiCompareStr(const QString &S1, const QString &S2)
{
    return LocaleCompare(S1, S2, true);
}

int AnsiCompareStr(const AnsiString &S1, const AnsiString &S2)
{
    if (S1 == S2)
        return 0;
    const int R = LocaleCompare(AnsiToWideRaw(S1), AnsiToWideRaw(S2), true);
    // Distinct byte strings that read as the same text (invalid bytes) still differ.
    return R != 0 ? R : CompareOrdinal(S1, S2, false);
}

int AnsiCompareText(const QString &S1, const QString &S2)
{
    return LocaleCompare(S1, S2, false);
}

int AnsiCompareText(const AnsiString &S1, const AnsiString &S2)
{
    if (S1 == S2)
        return 0;
    return LocaleCompare(AnsiToWideRaw(S1), AnsiToWideRaw(S2), false);
}

// ---- Searching and replacing ----

int Pos(const QString &Substr, const QString &S)
{
    if (Substr.isEmpty())
        return 0;
    return int(S.indexOf(Substr)) + 1;
}

int Pos(const AnsiString &Substr, const AnsiString &S)
{
    return FindAt(Substr, S, 0, false) + 1;
}

QString StringReplace(const QString &S, const QString &OldPattern, const QString &NewPattern,
                      TReplaceFlags Flags)
{
    if (OldPattern.isEmpty())
        return S;
    const Qt::CaseSensitivity Cs = (Flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString Out;
    qsizetype From = 0;
    while (true) {
        const qsizetype At = S.indexOf(OldPattern, From, Cs);
        if (At < 0)
            break;
        Out += QStringView(S).mid(From, At - From);
        Out += NewPattern;
        From = At + OldPattern.size();
        if (!(Flags & rfReplaceAll))
            break;
    }
    Out += QStringView(S).mid(From);
    return Out;
}

AnsiString StringReplace(const AnsiString &S, const AnsiString &OldPattern,
                         const AnsiString &NewPattern, TReplaceFlags Flags)
{
    if (OldPattern.empty())
        return S;
    if (Flags & rfIgnoreCase) {
        // Valid GBK text is matched by the full case rules, in UTF-16.
        const QString WideS = AnsiToWideRaw(S), WideOld = AnsiToWideRaw(OldPattern),
                      WideNew = AnsiToWideRaw(NewPattern);
        if (WideToAnsi(WideS) == S && WideToAnsi(WideOld) == OldPattern && WideToAnsi(WideNew) == NewPattern)
            return WideToAnsi(StringReplace(WideS, WideOld, WideNew, Flags));
    }
    const bool Fold = Flags & rfIgnoreCase;
    AnsiString Out;
    int From = 0;
    while (true) {
        const int At = FindAt(OldPattern, S, From, Fold);
        if (At < 0)
            break;
        Out.append(S, size_t(From), size_t(At - From));
        Out += NewPattern;
        From = At + Len(OldPattern);
        if (!(Flags & rfReplaceAll))
            break;
    }
    Out.append(S, size_t(From));
    return Out;
}

// ---- Quoting ----

QString QuotedStr(const QString &S) { return QuotedImpl(S, '\''); }
AnsiString QuotedStr(const AnsiString &S) { return QuotedImpl(S, '\''); }
QString AnsiQuotedStr(const QString &S, QChar Quote) { return QuotedImpl(S, Quote.unicode()); }
AnsiString AnsiQuotedStr(const AnsiString &S, char Quote) { return QuotedImpl(S, uint8_t(Quote)); }
QString AnsiDequotedStr(const QString &S, QChar Quote) { return DequotedImpl(S, Quote.unicode()); }
AnsiString AnsiDequotedStr(const AnsiString &S, char Quote) { return DequotedImpl(S, uint8_t(Quote)); }

// ---- File names ----

QString IncludeTrailingPathDelimiter(const QString &S) { return IncludeDelim(S); }
AnsiString IncludeTrailingPathDelimiter(const AnsiString &S) { return IncludeDelim(S); }
QString ExcludeTrailingPathDelimiter(const QString &S) { return ExcludeDelim(S); }
AnsiString ExcludeTrailingPathDelimiter(const AnsiString &S) { return ExcludeDelim(S); }
QString ExtractFilePath(const QString &FileName) { return FilePath(FileName); }
AnsiString ExtractFilePath(const AnsiString &FileName) { return FilePath(FileName); }
QString ExtractFileName(const QString &FileName) { return ::FileName(FileName); }
AnsiString ExtractFileName(const AnsiString &FileName) { return ::FileName(FileName); }
QString ExtractFileExt(const QString &FileName) { return FileExt(FileName); }
AnsiString ExtractFileExt(const AnsiString &FileName) { return FileExt(FileName); }
QString ChangeFileExt(const QString &FileName, const QString &Extension) { return ChangeExt(FileName, Extension); }
AnsiString ChangeFileExt(const AnsiString &FileName, const AnsiString &Extension)
{
    return ChangeExt(FileName, Extension);
}

#pragma once
// Exceptions and the small run-time helpers the code leans on (formatting,
// number conversions with defaults, trimming and case rules).
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <exception>
#include <string>

// Base of every exception the suite raises. The message is UTF-16 text; what()
// gives it as UTF-8 for diagnostics.
class Exception : public std::exception {
public:
    explicit Exception(const QString &message);
    const QString &Message() const { return FMessage; }
    void SetMessage(const QString &message);
    const char *what() const noexcept override { return FWhat.c_str(); }

private:
    QString FMessage;
    std::string FWhat;
};

#define OVIX_DECLARE_EXCEPTION(Name, Base) \
    class Name : public Base {             \
    public:                                \
        using Base::Base;                  \
    };

OVIX_DECLARE_EXCEPTION(EAbort, Exception)
OVIX_DECLARE_EXCEPTION(EConvertError, Exception)
OVIX_DECLARE_EXCEPTION(ERangeError, Exception)
OVIX_DECLARE_EXCEPTION(EIntOverflow, Exception)
OVIX_DECLARE_EXCEPTION(EOutOfMemory, Exception)
OVIX_DECLARE_EXCEPTION(EInOutError, Exception)
OVIX_DECLARE_EXCEPTION(EStreamError, Exception)
OVIX_DECLARE_EXCEPTION(EFCreateError, EStreamError)
OVIX_DECLARE_EXCEPTION(EFOpenError, EStreamError)
OVIX_DECLARE_EXCEPTION(EReadError, EStreamError)
OVIX_DECLARE_EXCEPTION(EWriteError, EStreamError)
OVIX_DECLARE_EXCEPTION(EStringListError, Exception)
OVIX_DECLARE_EXCEPTION(EListError, Exception)
OVIX_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
OVIX_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
OVIX_DECLARE_EXCEPTION(EInvalidOperation, Exception)
OVIX_DECLARE_EXCEPTION(ERegistryException, Exception)

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// ---- Format ----

// One argument of Format, as the platform's "array of const" element. It refers to
// the caller's value (strings are not copied), so it lives only for the call.
// Strings: QString is UTF-16, AnsiString holds GBK bytes, a plain const char * is
// UTF-8 text (a source literal).
class TVarRec {
public:
    enum TKind : uint8_t {
        vtInteger,    // 32-bit signed
        vtInt64,      // 64-bit signed (also unsigned 32-bit values)
        vtUInt64,     // 64-bit unsigned
        vtExtended,   // floating point
        vtChar,       // one byte of the ANSI code page
        vtWideChar,   // one UTF-16 code unit
        vtPChar,      // zero-terminated UTF-8 text
        vtAnsiString, // GBK bytes
        vtWideString, // UTF-16 text
        vtPointer,
    };

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
    TVarRec(T Value)
    {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
            VType = vtInteger;
            VInt = Value;
        } else if constexpr (std::is_signed_v<T> || sizeof(T) <= 4) {
            VType = vtInt64;
            VInt = int64_t(Value);
        } else {
            VType = vtUInt64;
            VUInt = uint64_t(Value);
        }
    }
    TVarRec(bool) = delete; // a Boolean is no Format argument
    TVarRec(double Value) : VType(vtExtended), VFloat(Value) {}
    TVarRec(float Value) : VType(vtExtended), VFloat(Value) {}
    TVarRec(long double Value) : VType(vtExtended), VFloat(double(Value)) {}
    TVarRec(char Value) : VType(vtChar), VInt(uint8_t(Value)) {}
    TVarRec(char16_t Value) : VType(vtWideChar), VInt(Value) {}
    TVarRec(QChar Value) : VType(vtWideChar), VInt(Value.unicode()) {}
    TVarRec(const char *Value) : VType(vtPChar), VPChar(Value) {}
    TVarRec(const AnsiString &Value) : VType(vtAnsiString), VAnsi(&Value) {}
    TVarRec(const QString &Value) : VType(vtWideString), VWide(&Value) {}
    TVarRec(const void *Value) : VType(vtPointer), VPointer(Value) {}

    TKind VType;
    union {
        int64_t VInt;
        uint64_t VUInt;
        double VFloat;
        const char *VPChar;
        const AnsiString *VAnsi;
        const QString *VWide;
        const void *VPointer;
    };
};

// Delphi's Format: %[index:][-][width][.precision]type with the types d u x e f g
// n s p and %%; width and precision may be '*' (taken from the arguments).
// d/u/x take integers only, e/f/g/n floating values only, s strings and characters.
// A bad specifier, a missing argument or a mismatched type raises EConvertError
// "Format '%s' invalid or incompatible with argument" / "No argument for format '%s'".
// Floating values round half away from zero; the decimal separator is '.'.
QString Format(const QString &Fmt, std::initializer_list<TVarRec> Args);
AnsiString Format(const AnsiString &Fmt, std::initializer_list<TVarRec> Args);
// A literal format is UTF-8 text and gives a QString.
QString Format(const char *Fmt, std::initializer_list<TVarRec> Args);

template <typename... A>
QString Format(const QString &Fmt, const A &...Args)
{
    return Format(Fmt, std::initializer_list<TVarRec>{TVarRec(Args)...});
}
template <typename... A>
AnsiString Format(const AnsiString &Fmt, const A &...Args)
{
    return Format(Fmt, std::initializer_list<TVarRec>{TVarRec(Args)...});
}
template <typename... A>
QString Format(const char *Fmt, const A &...Args)
{
    return Format(Fmt, std::initializer_list<TVarRec>{TVarRec(Args)...});
}

// ---- Numbers and text ----

namespace rtl_detail {
QString IntToStrS(int64_t Value);
QString IntToStrU(uint64_t Value);
QString IntToHex64(uint64_t Value, int Digits);
} // namespace rtl_detail

template <std::integral T>
    requires(!std::same_as<T, bool>)
QString IntToStr(T Value)
{
    if constexpr (std::is_signed_v<T>)
        return rtl_detail::IntToStrS(Value);
    else
        return rtl_detail::IntToStrU(Value);
}
// Upper-case hex digits, at least Digits of them. A negative value shows the two's
// complement of its own width (32 bits for int, 64 for 64-bit types).
template <std::integral T>
    requires(!std::same_as<T, bool>)
QString IntToHex(T Value, int Digits)
{
    if constexpr (sizeof(T) <= 4)
        return rtl_detail::IntToHex64(uint32_t(Value), Digits);
    else
        return rtl_detail::IntToHex64(uint64_t(Value), Digits);
}

// Integer texts as the platform's Val reads them: leading blanks, an optional sign,
// decimal digits or hex after '$', 'x' or "0x"; nothing may follow. Hex texts may
// use the full unsigned width ("$FFFFFFFF" is -1). Out of range is invalid.
// StrToInt raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString &S);
int StrToInt(const AnsiString &S);
int StrToIntDef(const QString &S, int Default);
int StrToIntDef(const AnsiString &S, int Default);
bool TryStrToInt(const QString &S, int &Value);
bool TryStrToInt(const AnsiString &S, int &Value);
int64_t StrToInt64(const QString &S);
int64_t StrToInt64(const AnsiString &S);
int64_t StrToInt64Def(const QString &S, int64_t Default);
int64_t StrToInt64Def(const AnsiString &S, int64_t Default);
bool TryStrToInt64(const QString &S, int64_t &Value);
bool TryStrToInt64(const AnsiString &S, int64_t &Value);

// Shortest text with up to 15 significant digits: fixed notation while the value
// has at most 15 integer digits and is at least 0.0001, otherwise "1.5E-7", "1E20".
// NaN and infinities give "NAN", "INF", "-INF".
QString FloatToStr(double Value);
// Float texts: blanks around, optional sign, digits with an optional '.', optional
// exponent. StrToFloat raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString &S);
double StrToFloat(const AnsiString &S);
double StrToFloatDef(const QString &S, double Default);
double StrToFloatDef(const AnsiString &S, double Default);
bool TryStrToFloat(const QString &S, double &Value);
bool TryStrToFloat(const AnsiString &S, double &Value);
// Picture formats: '0' and '#' digit places, '.' decimal point, ',' thousands
// grouping, "E+"/"E-" exponents, quoted literals, up to three ';' sections
// (positive;negative;zero). An empty format gives FloatToStr.
QString FormatFloat(const QString &Format, double Value);

// "-1"/"0", or "True"/"False" when UseBoolStrs.
QString BoolToStr(bool B, bool UseBoolStrs = false);

// Removes characters up to ' ' (controls and blanks) at the ends.
QString Trim(const QString &S);
AnsiString Trim(const AnsiString &S);
QString TrimLeft(const QString &S);
AnsiString TrimLeft(const AnsiString &S);
QString TrimRight(const QString &S);
AnsiString TrimRight(const AnsiString &S);

// Case rules. UpperCase/LowerCase change 'a'..'z' / 'A'..'Z' only; the ANSI forms
// leave double-byte GBK characters alone. AnsiUpperCase etc. apply the full Unicode
// tables (the ANSI forms keep characters whose other case GBK lacks).
QString UpperCase(const QString &S);
AnsiString UpperCase(const AnsiString &S);
QString LowerCase(const QString &S);
AnsiString LowerCase(const AnsiString &S);
QString AnsiUpperCase(const QString &S);
AnsiString AnsiUpperCase(const AnsiString &S);
QString AnsiLowerCase(const QString &S);
AnsiString AnsiLowerCase(const AnsiString &S);
QString WideUpperCase(const QString &S);
QString WideLowerCase(const QString &S);

// Comparisons return <0, 0 or >0. CompareStr is ordinal (code units / bytes);
// CompareText and SameText fold 'a'..'z' only. AnsiCompareStr/AnsiCompareText
// order text as the system's Chinese (PRC) locale does: punctuation, digits and
// letters by the general collation rules (accents and case weigh less than the
// letters), Han characters after all of those in pinyin order, and in
// AnsiCompareStr lower case before upper case. AnsiCompareText is 0 only for texts that differ in case
// alone. String lists compare with these. Safe from any thread.
int CompareStr(const QString &S1, const QString &S2);
int CompareStr(const AnsiString &S1, const AnsiString &S2);
int CompareText(const QString &S1, const QString &S2);
int CompareText(const AnsiString &S1, const AnsiString &S2);
bool SameText(const QString &S1, const QString &S2);
bool SameText(const AnsiString &S1, const AnsiString &S2);
int AnsiCompareStr(const QString &S1, const QString &S2);
int AnsiCompareStr(const AnsiString &S1, const AnsiString &S2);
int AnsiCompareText(const QString &S1, const QString &S2);
int AnsiCompareText(const AnsiString &S1, const AnsiString &S2);

// 1-based position of Substr in S, 0 when absent (or Substr is empty). The ANSI
// form only matches at character boundaries of GBK text.
int Pos(const QString &Substr, const QString &S);
int Pos(const AnsiString &Substr, const AnsiString &S);

// A set of flags as in the RTL; the empty set is TReplaceFlags{}.
enum TReplaceFlags : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
constexpr TReplaceFlags operator|(TReplaceFlags A, TReplaceFlags B)
{
    return TReplaceFlags(unsigned(A) | unsigned(B));
}
// An empty OldPattern leaves S unchanged. rfIgnoreCase compares as AnsiUpperCase.
QString StringReplace(const QString &S, const QString &OldPattern, const QString &NewPattern,
                      TReplaceFlags Flags);
AnsiString StringReplace(const AnsiString &S, const AnsiString &OldPattern,
                         const AnsiString &NewPattern, TReplaceFlags Flags);

// Quote + S with every Quote doubled + Quote.
QString QuotedStr(const QString &S);
AnsiString QuotedStr(const AnsiString &S);
QString AnsiQuotedStr(const QString &S, QChar Quote);
AnsiString AnsiQuotedStr(const AnsiString &S, char Quote);
// Undoes AnsiQuotedStr: the text between the first Quote and the next single Quote,
// doubled quotes made single. S comes back unchanged when it does not begin with
// Quote, or when it is unterminated and nothing was extracted.
QString AnsiDequotedStr(const QString &S, QChar Quote);
AnsiString AnsiDequotedStr(const AnsiString &S, char Quote);

// Paths use '/' as the delimiter. ExtractFileExt/ChangeFileExt look at the last '.'
// after the last '/' (".hidden" is all extension).
constexpr char PathDelim = '/';
QString IncludeTrailingPathDelimiter(const QString &S);
AnsiString IncludeTrailingPathDelimiter(const AnsiString &S);
QString ExcludeTrailingPathDelimiter(const QString &S);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString &S);
QString ExtractFilePath(const QString &FileName);
AnsiString ExtractFilePath(const AnsiString &FileName);
QString ExtractFileName(const QString &FileName);
AnsiString ExtractFileName(const AnsiString &FileName);
QString ExtractFileExt(const QString &FileName);
AnsiString ExtractFileExt(const AnsiString &FileName);
QString ChangeFileExt(const QString &FileName, const QString &Extension);
AnsiString ChangeFileExt(const AnsiString &FileName, const AnsiString &Extension);

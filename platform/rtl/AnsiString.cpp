#include "platform/rtl/AnsiString.h"
#include "platform/rtl/PathAlias.h"

#include <QtEndian>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *Utf16Name = "UTF-16LE";
#else
constexpr const char *Utf16Name = "UTF-16BE";
#endif
constexpr const char *AnsiName = "GBK";

// One converter per direction and thread; opening one costs far more than a
// short conversion.
class TConverter {
public:
    TConverter(const char *To, const char *From) : FHandle(iconv_open(To, From))
    {
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + From + " to " + To);
    }
    ~TConverter() { iconv_close(FHandle); }
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    // Converts as much as possible; returns false at an invalid or incomplete
    // sequence, with In pointing at it.
    bool Run(char *&In, size_t &InLeft, char *&Out, size_t &OutLeft)
    {
        return iconv(FHandle, &In, &InLeft, &Out, &OutLeft) != size_t(-1);
    }
    void Reset() { iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t FHandle;
};

TConverter &ToWide()
{
    thread_local TConverter Converter(Utf16Name, AnsiName);
    return Converter;
}

TConverter &ToAnsi()
{
    thread_local TConverter Converter(AnsiName, Utf16Name);
    return Converter;
}

bool IsAscii(const AnsiString &Text)
{
    for (unsigned char C : Text)
        if (C >= 0x80)
            return false;
    return true;
}

bool IsAscii(const QString &Text)
{
    for (QChar C : Text)
        if (C.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString AnsiToWide(const AnsiString &Text)
{
    // Aliases live in ".../Names/" or ".../ovix-names-<uid>/".
    if (!Text.empty() && Text[0] == '/' &&
        (Text.find("/Names/") != AnsiString::npos || Text.find("/ovix-names-") != AnsiString::npos))
        return AliasRealPath(AnsiToWideRaw(Text));
    return AnsiToWideRaw(Text);
}

QString AnsiToWideRaw(const AnsiString &Text)
{
    if (IsAscii(Text))
        return QString::fromLatin1(Text.data(), qsizetype(Text.size()));

    // Every input byte yields at most one UTF-16 code unit.
    QString Result(qsizetype(Text.size()), Qt::Uninitialized);
    char *In = const_cast<char *>(Text.data());
    size_t InLeft = Text.size();
    char *OutStart = reinterpret_cast<char *>(Result.data());
    char *Out = OutStart;
    size_t OutLeft = Text.size() * sizeof(char16_t);
    TConverter &Conv = ToWide();
    Conv.Reset();
    while (InLeft > 0) {
        if (Conv.Run(In, InLeft, Out, OutLeft))
            break;
        if (errno == E2BIG)
            break; // cannot happen with the size above; keep what was converted
        // Invalid or truncated sequence: one replacement character for its first
        // byte, then go on with the next byte.
        const char16_t Replacement = 0xFFFD;
        memcpy(Out, &Replacement, sizeof Replacement);
        Out += sizeof Replacement;
        OutLeft -= sizeof Replacement;
        ++In;
        --InLeft;
        Conv.Reset();
    }
    Result.truncate(qsizetype((Out - OutStart) / sizeof(char16_t)));
    return Result;
}

AnsiString WideToAnsi(const QString &Text)
{
    if (IsAscii(Text)) {
        AnsiString Result(size_t(Text.size()), '\0');
        for (qsizetype I = 0; I < Text.size(); ++I)
            Result[size_t(I)] = char(Text[I].unicode());
        return Result;
    }

    // A GBK character takes at most two bytes per UTF-16 code unit.
    AnsiString Result(size_t(Text.size()) * 2, '\0');
    char *In = reinterpret_cast<char *>(const_cast<QChar *>(Text.constData()));
    size_t InLeft = size_t(Text.size()) * sizeof(char16_t);
    char *Out = Result.data();
    size_t OutLeft = Result.size();
    TConverter &Conv = ToAnsi();
    Conv.Reset();
    while (InLeft > 0) {
        if (Conv.Run(In, InLeft, Out, OutLeft))
            break;
        if (errno == E2BIG)
            break;
        // A character GBK lacks (a surrogate pair counts as one) becomes '?'.
        size_t Skip = sizeof(char16_t);
        char16_t First, Second;
        memcpy(&First, In, sizeof First);
        if (QChar::isHighSurrogate(First) && InLeft >= 2 * sizeof(char16_t)) {
            memcpy(&Second, In + sizeof First, sizeof Second);
            if (QChar::isLowSurrogate(Second))
                Skip = 2 * sizeof(char16_t);
        }
        Skip = std::min(Skip, InLeft);
        *Out++ = '?';
        --OutLeft;
        In += Skip;
        InLeft -= Skip;
        Conv.Reset();
    }
    Result.resize(size_t(Out - Result.data()));
    return Result;
}

bool WideFitsAnsi(const QString &Text)
{
    if (IsAscii(Text))
        return true;
    return AnsiToWideRaw(WideToAnsi(Text)) == Text;
}

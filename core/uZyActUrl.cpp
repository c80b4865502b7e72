#include "core/uZyActUrl.h"

#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <QString>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view ActPrefix = "ovixact:";

uint32_t NextKey(uint32_t Key, uint8_t Byte) { return Key * 69069u + 1u + Byte; }

} // namespace

void ParseActUrl(const AnsiString &Url, TOvixURLCommand &Command, AnsiString &Rest)
{
    Rest.clear();
    if (Url.compare(0, ActPrefix.size(), ActPrefix) != 0) {
        Command.Command = -1;
        return;
    }
    AnsiString Text = Url.substr(ActPrefix.size());
    const size_t Colon = Text.find(':');
    if (Colon == AnsiString::npos) {
        Command.Command = StrToIntDef(Text, -1);
        return;
    }
    Command.Command = StrToIntDef(Text.substr(0, Colon), -1);
    if (Command.Command == -1)
        return;
    Text.erase(0, Colon + 1);
    const size_t Close = Text.find("|:");
    if (Close == AnsiString::npos)
        return;
    AnsiString Params = Text.substr(0, Close + 1);
    Rest = Text.substr(Close + 2);
    for (int I = 0; I < 9; ++I) {
        const size_t Bar = Params.find('|');
        if (Bar == AnsiString::npos) {
            for (int J = I; J < 9; ++J)
                Command.Params[J].clear();
            return;
        }
        Command.Params[I] = Trim(Params.substr(0, Bar));
        Params.erase(0, Bar + 1);
    }
}

AnsiString TVSEAlbum::ScrambleText(const AnsiString &Text, int32_t Key)
{
    const QString Wide = AnsiToWide(Text);
    AnsiString Result;
    Result.reserve(size_t(Wide.size()) * 6);
    uint32_t K = uint32_t(Key);
    for (QChar C : Wide) {
        const uint8_t Bytes[2] = {uint8_t(C.unicode() & 0xFF), uint8_t(C.unicode() >> 8)};
        for (uint8_t B : Bytes) {
            char Group[4];
            std::snprintf(Group, sizeof Group, "%03u", unsigned(B + K % 744u));
            Result += Group;
            K = NextKey(K, B);
        }
    }
    return Result;
}

AnsiString TVSEAlbum::UnscrambleText(const AnsiString &Digits, int32_t Key)
{
    const size_t Chars = Digits.size() / 6;
    QString Wide;
    Wide.reserve(qsizetype(Chars));
    uint32_t K = uint32_t(Key);
    for (size_t I = 0; I < Chars; ++I) {
        uint8_t Bytes[2];
        for (int J = 0; J < 2; ++J) {
            const AnsiString Group = Digits.substr(I * 6 + size_t(J) * 3, 3);
            for (char C : Group)
                if (C < '0' || C > '9')
                    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToWide(Group)));
            const int Value = std::stoi(Group);
            Bytes[J] = uint8_t((Value - int(K % 744u) + 1024) & 0xFF);
            K = NextKey(K, Bytes[J]);
        }
        Wide += QChar(char16_t(Bytes[0] | Bytes[1] << 8));
    }
    return WideToAnsi(Wide);
}

AnsiString TVSEAlbum::MakeCheckToken(const AnsiString &Text)
{
    const int32_t Key1 = Random(9000) + 1000;
    const int32_t Key2 = Random(9000) + 1000;
    return std::to_string(Key1) + "_" + ScrambleText(Text, Key1) + "_" + std::to_string(Key2) + "_" +
           ScrambleText(Text, Key2);
}

AnsiString TVSEAlbum::ReadCheckToken(const AnsiString &Token)
{
    AnsiString Parts[4];
    size_t Start = 0;
    for (int I = 0; I < 4; ++I) {
        const size_t Bar = I < 3 ? Token.find('_', Start) : AnsiString::npos;
        if (Start <= Token.size())
            Parts[I] = Token.substr(Start, Bar == AnsiString::npos ? AnsiString::npos : Bar - Start);
        Start = Bar == AnsiString::npos ? Token.size() + 1 : Bar + 1;
    }
    const int32_t Key1 = StrToInt(Parts[0]);
    const AnsiString Text1 = UnscrambleText(Parts[1], Key1);
    const int32_t Key2 = StrToInt(Parts[2]);
    const AnsiString Text2 = UnscrambleText(Parts[3], Key2);
    return Text1 == Text2 ? Text1 : AnsiString();
}

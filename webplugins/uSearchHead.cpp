#include "webplugins/uSearchHead.h"

#include <algorithm>
#include <cctype>
#include <cstring>

std::string SearchFieldText(const char *Field, int Capacity)
{
    const int Length = std::min<int>(static_cast<unsigned char>(Field[0]), Capacity);
    return std::string(Field + 1, size_t(Length));
}

void SetSearchFieldText(char *Field, int Capacity, const std::string &Text)
{
    const size_t Length = std::min(Text.size(), size_t(Capacity));
    std::memset(Field, 0, size_t(Capacity) + 1);
    Field[0] = char(Length);
    std::memcpy(Field + 1, Text.data(), Length);
}

bool IsSearchPictureExt(const std::string &FileName)
{
    const size_t Dot = FileName.rfind('.');
    if (Dot == std::string::npos)
        return false;
    std::string Ext = FileName.substr(Dot);
    for (char &c : Ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char *Known : {".jpg", ".jpeg", ".gif", ".png", ".bmp", ".jfif", ".jif", ".jpe"})
        if (Ext == Known)
            return true;
    return false;
}

std::string UrlEncodeQuery(const std::string &Text)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size() * 3);
    for (const char Ch : Text) {
        const auto c = static_cast<unsigned char>(Ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("@!$'()*-._", c)))
            Out += char(c);
        else if (c == ' ')
            Out += '+';
        else {
            Out += '%';
            Out += Hex[c >> 4];
            Out += Hex[c & 15];
        }
    }
    return Out;
}

std::string StripHtmlTags(const std::string &Text)
{
    std::string Out = Text;
    for (;;) {
        const size_t Open = Out.find('<');
        if (Open == std::string::npos)
            break;
        const size_t Close = Out.find('>');
        if (Close == std::string::npos || Close < Open)
            break;
        Out.erase(Open, Close - Open + 1);
    }
    return Out;
}

std::string ReplaceAllText(const std::string &Text, const std::string &Find, const std::string &Replacement)
{
    if (Find.empty())
        return Text;
    std::string Out;
    size_t From = 0;
    for (size_t At; (At = Text.find(Find, From)) != std::string::npos; From = At + Find.size())
        Out.append(Text, From, At - From).append(Replacement);
    Out.append(Text, From, std::string::npos);
    return Out;
}

std::string TakeTextBetween(std::string &Text, const std::string &Start, const std::string &End)
{
    const size_t S = Text.find(Start);
    if (S == std::string::npos)
        return std::string();
    const size_t Inner = S + Start.size();
    const size_t E = Text.find(End, Inner);
    if (E == std::string::npos) {
        Text.erase(0, Inner);
        return std::string();
    }
    std::string Result = Text.substr(Inner, E - Inner);
    Text.erase(0, E + End.size());
    return Result;
}

// Ovixgl: the image-search plug-in of one public search engine. It builds the
// address of a result page and reads a fetched result page into the host's
// result slots; the host does the networking through its fetch callback.
//
// The engine's address (scheme and host) is the library's own setting: the
// line "Address=..." of "Ovixgl.ini" beside the library.
#include "webplugins/uSearchHead.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// The file version the host compares with the one the search page asks for.
[[gnu::used]] const char OvixFileVersionMark[] = "OvixFileVersion=1.0.0.1";

constexpr int32_t UnknownLastPage = 10000;
constexpr size_t MaxItemLength = 1600;

std::mutex Lock;
int32_t First = 0, Last = -1;
int32_t LastPage = UnknownLastPage;
std::string LastKeywords;
TSearchFetchFunc Fetch = nullptr;
std::string LastUrl;

std::string Trimmed(const std::string &Text)
{
    size_t B = 0, E = Text.size();
    while (B < E && static_cast<unsigned char>(Text[B]) <= ' ')
        ++B;
    while (E > B && static_cast<unsigned char>(Text[E - 1]) <= ' ')
        --E;
    return Text.substr(B, E - B);
}

// The setting beside the library, read at each call (it may change while loaded).
std::string Engine()
{
    std::string EngineAddress;
    Dl_info Info{};
    if (dladdr(reinterpret_cast<void *>(&Trimmed), &Info) && Info.dli_fname) {
        std::string Path = Info.dli_fname;
        const size_t Slash = Path.rfind('/');
        Path = (Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1)) + "Ovixgl.ini";
        std::ifstream In(Path);
        for (std::string Line; std::getline(In, Line);) {
            Line = Trimmed(Line);
            if (Line.rfind("Address=", 0) == 0)
                EngineAddress = Trimmed(Line.substr(8));
        }
    }
    while (!EngineAddress.empty() && EngineAddress.back() == '/')
        EngineAddress.pop_back();
    return EngineAddress;
}

std::string Printf(const char *Pattern, const std::string &A, const std::string &B, const std::string &C,
                   const std::string &D)
{
    // Values are never read as patterns.
    std::string Out = Pattern;
    size_t From = 0;
    for (const std::string *Value : {&A, &B, &C, &D}) {
        const size_t At = Out.find("%s", From);
        if (At == std::string::npos)
            break;
        Out.replace(At, 2, *Value);
        From = At + Value->size();
    }
    return Out;
}

int32_t NumberOf(const std::string &Text)
{
    const std::string T = Trimmed(Text);
    if (T.empty() || T.size() > 9)
        return 0;
    for (size_t i = 0; i < T.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(T[i])) && !(i == 0 && T[i] == '-' && T.size() > 1))
            return 0;
    return int32_t(std::atol(T.c_str()));
}

// The text between a quote and the next quote-comma.
std::string NextQuoted(std::string &Item)
{
    return TakeTextBetween(Item, "\"", "\",");
}

void ParseSearchResultItem(TSearchImageItem &Slot, std::string Item)
{
    std::string Referer = TakeTextBetween(Item, "imgrefurl\\x3d", "\\x26");
    Referer = ReplaceAllText(ReplaceAllText(Referer, "%3F", "?"), "%3D", "=");
    TakeTextBetween(Item, "\",\"", "\",");
    std::string Id = NextQuoted(Item);
    const std::string ImageUrl = NextQuoted(Item);
    NextQuoted(Item);
    NextQuoted(Item);
    std::string Title = NextQuoted(Item);
    Title = StripHtmlTags(ReplaceAllText(ReplaceAllText(Title, "\\x3c", "<"), "\\x3e", ">"));
    NextQuoted(Item);
    NextQuoted(Item);
    const int32_t Width = NumberOf(TakeTextBetween(Item, "\"", " x"));
    const int32_t Height = NumberOf(TakeTextBetween(Item, " ", " -"));
    const std::string SizeText = TakeTextBetween(Item, " ", "\",");
    const std::string FileType = NextQuoted(Item);
    NextQuoted(Item);
    NextQuoted(Item);
    NextQuoted(Item);
    const std::string ThumbBase = NextQuoted(Item);
    const std::string ThumbUrl = ThumbBase + "?q=tbn:" + Id;
    Id.erase(std::remove(Id.begin(), Id.end(), ':'), Id.end());

    std::string Stem = Id.substr(Id.rfind('/') == std::string::npos ? 0 : Id.rfind('/') + 1);
    for (char &c : Stem)
        if (c == '=' || c == ',' || c == '&')
            c = '-';
    std::string Ext = ".jpg";
    const size_t Dot = ThumbUrl.rfind('.');
    if (Dot != std::string::npos && ThumbUrl.find_first_of("\\:", Dot) == std::string::npos &&
        IsSearchPictureExt(ThumbUrl.substr(Dot)))
        Ext = ThumbUrl.substr(Dot);

    SET_SEARCH_FIELD(Slot, Tag, "g");
    SET_SEARCH_FIELD(Slot, DetailUrl, "");
    SET_SEARCH_FIELD(Slot, ThumbUrl, ThumbUrl);
    SET_SEARCH_FIELD(Slot, RefererUrl, Referer);
    SET_SEARCH_FIELD(Slot, ImageUrl, ImageUrl);
    SET_SEARCH_FIELD(Slot, LocalName, Stem + Ext);
    SET_SEARCH_FIELD(Slot, Title, Title);
    SET_SEARCH_FIELD(Slot, SizeText, SizeText);
    SET_SEARCH_FIELD(Slot, FileType, FileType);
    Slot.Width = Width;
    Slot.Height = Height;
}

const char *TypeText(int32_t FileKind)
{
    switch (FileKind) {
    case 1: return "gif";
    case 2: return "bmp";
    case 3: return "jpg";
    case 4: return "png";
    default: return "";
    }
}

} // namespace

extern "C" {

uint8_t GetNextPageStatus(int32_t Page)
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Page < LastPage ? 1 : 0;
}

void SetCallbackFunc(TSearchFetchFunc Func)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Fetch = Func;
}

int32_t SetImageIndex(int32_t FirstIndex, int32_t Count)
{
    std::lock_guard<std::mutex> Guard(Lock);
    First = FirstIndex;
    Last = FirstIndex + Count - 1;
    return Last;
}

const char *GetSearchUrlByContent(int32_t SizeKind, int32_t, int32_t, int32_t FileKind, int32_t Page,
                                  const char *KeywordText)
{
    std::lock_guard<std::mutex> Guard(Lock);
    const std::string Keywords = KeywordText ? KeywordText : "";
    std::string Size;
    if (SizeKind == 1)
        Size = "icon";
    else if (SizeKind == 2)
        Size = "small%7Cmedium%7Clarge%7Cxlarge";
    else if (SizeKind == 3)
        Size = "xxlarge";
    LastUrl.clear();
    const std::string Address = Engine();
    if (Keywords != LastKeywords) {
        LastKeywords = Keywords;
        const std::string Probe =
            Printf("%s/images?as_q=%s&hl=zh-CN&gbv=2&newwindow=1&output=images&svnum=10&as_epq=&as_oq=&as_eq="
                   "&imgsz=%s&as_filetype=%s&imgc=&as_sitesearch=",
                   Address, UrlEncodeQuery(Keywords), Size, TypeText(FileKind));
        const char *Reply = Fetch ? Fetch(Probe.c_str(), 0) : nullptr;
        const size_t At = Reply ? std::string(Reply).find("?q=") : std::string::npos;
        if (At == std::string::npos || At < 9) {
            LastKeywords.clear();
            return LastUrl.c_str();
        }
        LastPage = UnknownLastPage;
    }
    if (Page > LastPage)
        return LastUrl.c_str();
    std::string Type = TypeText(FileKind);
    if (!Type.empty())
        Type = "+filetype:" + Type;
    LastUrl = Printf("%s/images?gbv=2&hl=zh-CN&newwindow=1&q=%s&imgsz=%s&sa=N&start=", Address, Keywords + Type,
                     Size, std::string()) +
              std::to_string(int64_t(Page - 1) * (Last - First + 1)) + "&ndsp=21";
    return LastUrl.c_str();
}

int32_t DivideSearchBigPicUrl(rSearchImages **, int32_t, const char *)
{
    return 0;
}

uint8_t DivideSearchPicUrl(rSearchImages **Results, int32_t Page, const char *HtmlText)
{
    std::lock_guard<std::mutex> Guard(Lock);
    rSearchImages *Array = Results ? *Results : nullptr;
    const int32_t Count = Array && Array->Items ? Array->Count : 0;
    // Only slots that exist in the host's array are written.
    const int32_t Top = std::min(Last, Count - 1);
    std::string Html = HtmlText ? HtmlText : "";
    int32_t Slot = std::max(First, 0);
    bool Read = false;
    if (Page < LastPage) {
        static const std::string Marker = "[\"/imgres?";
        std::string Text = Html;
        for (size_t At; Slot <= Top && (At = Text.find(Marker)) != std::string::npos;) {
            Text.erase(0, At + Marker.size());
            const size_t End = Text.find(']');
            if (End == std::string::npos || End > MaxItemLength)
                break;
            const std::string Item = Trimmed(Text.substr(0, End));
            Text.erase(0, End + 1);
            ParseSearchResultItem(Array->Items[Slot], Item);
            ++Slot;
        }
        Read = true;
    }
    if (Html.find("下一页") == std::string::npos && Html.find("\xCF\xC2\xD2\xBB\xD2\xB3") == std::string::npos)
        LastPage = Page;
    for (; Slot <= Top; ++Slot)
        SET_SEARCH_FIELD(Array->Items[Slot], Tag, "");
    return Read ? 1 : 0;
}
}

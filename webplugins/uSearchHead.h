#pragma once
// What the search plug-ins and the host share: the result record that crosses
// the module boundary, the host's array of them, the fetch callback and the
// small text helpers both sides use. No Qt here: the plug-in modules include
// only this header.
#include <cstdint>
#include <string>

extern "C" {

// One found picture. Fixed layout, 1096 bytes, no padding. Each text field is
// one length byte followed by its capacity in GBK bytes.
#pragma pack(push, 1)
struct TSearchImageItem {
    char Tag[2];          // engine tag; empty marks a free slot
    char DetailUrl[201];  // page holding the full picture's address
    char ThumbUrl[256];
    char RefererUrl[256]; // page showing the picture
    char ImageUrl[256];   // the full picture
    char LocalName[51];   // cache name without folder and tag prefix
    char Title[51];
    char SizeText[9];
    char FileType[6];
    int32_t Width;
    int32_t Height;
};
#pragma pack(pop)
static_assert(sizeof(TSearchImageItem) == 1096, "TSearchImageItem crosses the module boundary");

// The host's result array. A plug-in writes only its own slots, and never
// past Count.
struct rSearchImages {
    TSearchImageItem *Items;
    int32_t Count;
};

// The host's fetch callback: the body of the page at Url, empty on any error.
// The text stays valid until the next call on the same thread.
typedef const char *(*TSearchFetchFunc)(const char *Url, int32_t Encode);

// Exports of a search plug-in (see Ovixgl).
typedef uint8_t (*TGetNextPageStatus)(int32_t Page);
typedef void (*TSetCallbackFunc)(TSearchFetchFunc Fetch);
typedef int32_t (*TSetImageIndex)(int32_t First, int32_t Count);
typedef const char *(*TGetSearchUrlByContent)(int32_t SizeKind, int32_t Option2, int32_t Option3, int32_t FileKind,
                                              int32_t Page, const char *Keywords);
typedef int32_t (*TDivideSearchBigPicUrl)(rSearchImages **Results, int32_t Index, const char *Html);
typedef uint8_t (*TDivideSearchPicUrl)(rSearchImages **Results, int32_t Page, const char *Html);
}

// A length-prefixed field of capacity N (sizeof(Field) - 1) as bytes, and back
// (longer texts are cut to the capacity).
std::string SearchFieldText(const char *Field, int Capacity);
void SetSearchFieldText(char *Field, int Capacity, const std::string &Text);
#define SEARCH_FIELD(Item, Name) SearchFieldText((Item).Name, int(sizeof((Item).Name)) - 1)
#define SET_SEARCH_FIELD(Item, Name, Text) SetSearchFieldText((Item).Name, int(sizeof((Item).Name)) - 1, (Text))

// True when the lower-cased extension is one of .jpg .jpeg .gif .png .bmp .jfif .jif .jpe.
bool IsSearchPictureExt(const std::string &FileName);
// Letters, digits and @!$'()*-._ stay; a blank becomes '+'; every other byte %XX.
std::string UrlEncodeQuery(const std::string &Text);
// Removes each "<...>" run while the first '>' follows the first '<'.
std::string StripHtmlTags(const std::string &Text);
// Every occurrence of Find replaced, left to right, case-sensitive.
std::string ReplaceAllText(const std::string &Text, const std::string &Find, const std::string &Replacement);
// The text between the first Start and the next End, consuming Text through
// End. No Start: empty, Text untouched. No End after Start: empty, Text keeps
// what follows Start.
std::string TakeTextBetween(std::string &Text, const std::string &Start, const std::string &End);

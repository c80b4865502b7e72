#pragma once
// The records that pass between Ovix and an album-provider plug-in (AlbumOvix),
// and the plug-in's entry points. Both sides are built apart, so the layouts are
// fixed: packed, fixed-width fields, texts as a length byte followed by the GBK
// bytes of a fixed capacity. Only plain C++ here: the plug-in includes it too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A text of capacity N: Data[0] holds the length (0..N), then N bytes.
template <size_t N>
struct TShortText {
    uint8_t Data[N + 1];
    static constexpr size_t Capacity = N;
    // Longer texts are cut to the capacity.
    void Set(std::string_view Text)
    {
        const size_t Len = std::min(Text.size(), N);
        Data[0] = uint8_t(Len);
        std::memcpy(Data + 1, Text.data(), Len);
        std::memset(Data + 1 + Len, 0, N - Len);
    }
    // A length byte above the capacity (a damaged record) is read as the capacity.
    std::string Get() const { return std::string(reinterpret_cast<const char *>(Data + 1), std::min<size_t>(Data[0], N)); }
};

#pragma pack(push, 1)

struct TWebAlbumFolder {
    TShortText<12> AlbumID;
    TShortText<30> User;
    TShortText<30> Password;
    TShortText<30> Name;
    TShortText<100> Info;
    uint8_t Unused1;
    int32_t Access; // 0 owner only, 1 open to guests, 2 access password
    TShortText<200> CoverUrl;
    uint8_t Unused2[3];
    int32_t PhotoCount;
};

struct TWebAlbumPhoto {
    TShortText<40> PhotoID;
    TShortText<50> Title;
    TShortText<40> LocalName;
    uint8_t Unused1[3];
    int32_t Size;
    int32_t Width;
    int32_t Height;
    TShortText<200> ThumbUrl;
    TShortText<200> PhotoUrl;
    TShortText<100> Extra;
    uint8_t Unused2;
};

// The host's browser state. The texts keep their places of the 32-bit layout;
// the lists are pointers, so they sit 8-byte aligned at the end, each an array
// of Count record pointers owned by the host.
struct TWebAlbumSource {
    uint32_t Module; // non-zero while a plug-in is bound (the host keeps the handle)
    uint8_t HalfPrivate;
    uint8_t Checked;
    TShortText<18> DllName;
    TShortText<30> DefaultUser;
    TShortText<30> DefaultPassword;
    TShortText<40> UserName;
    TShortText<40> Nick;
    uint8_t Unused1[3];
    int32_t AlbumIndex;
    int32_t AlbumCount;
    int32_t PhotoCount;
    uint64_t Reserved; // the host's string list in the 32-bit layout
    TWebAlbumFolder *const *Albums;
    TWebAlbumPhoto *const *Photos;
};

#pragma pack(pop)

static_assert(sizeof(TWebAlbumFolder) == 420);
static_assert(offsetof(TWebAlbumFolder, Access) == 208 && offsetof(TWebAlbumFolder, CoverUrl) == 212 &&
              offsetof(TWebAlbumFolder, PhotoCount) == 416);
static_assert(sizeof(TWebAlbumPhoto) == 652);
static_assert(offsetof(TWebAlbumPhoto, LocalName) == 92 && offsetof(TWebAlbumPhoto, Size) == 136 &&
              offsetof(TWebAlbumPhoto, ThumbUrl) == 148 && offsetof(TWebAlbumPhoto, PhotoUrl) == 349 &&
              offsetof(TWebAlbumPhoto, Extra) == 550);
static_assert(offsetof(TWebAlbumSource, DllName) == 6 && offsetof(TWebAlbumSource, UserName) == 87 &&
              offsetof(TWebAlbumSource, Nick) == 128 && offsetof(TWebAlbumSource, AlbumIndex) == 172 &&
              offsetof(TWebAlbumSource, Albums) == 192 && sizeof(TWebAlbumSource) == 208);

// Host callbacks. Fetch returns the page text (valid until its next call on the
// same thread), empty on error; Kind 1 folder listing, 2 photo listing. The sinks
// get records that live only during the call.
extern "C" {
typedef const char *(*TAlbumFetchFunc)(const char *Url, int32_t Encode, int32_t Kind);
typedef void (*TAlbumSinkFunc)(const TWebAlbumFolder *Album);
typedef void (*TPhotoSinkFunc)(const TWebAlbumPhoto *Photo);

// Entry points of the plug-in, bound by name.
typedef void (*TAnalyseWebAlbumFunc)(TWebAlbumSource *Source);
typedef const char *(*TGetPhotoOriUrlFunc)(const char *ID, const char *AlbumID, const char *PicID, const char *ap);
typedef const char *(*TGetAlbumUserNameFunc)(TWebAlbumSource *Source, uint8_t Flag);
typedef void (*TSetAlbumCallbackFunc)(const char *BaseUrl, TAlbumFetchFunc Fetch, TAlbumSinkFunc AlbumSink,
                                      TPhotoSinkFunc PhotoSink);
typedef uint8_t (*TAlbumBoolFunc)();
typedef const char *(*TGetAlbumProviderNameFunc)();
typedef const char *(*TGetPhotoBigUrlFunc)(const TWebAlbumPhoto *Photo);
}

// AlbumOvix: lists the albums of a web-album user and the photos of one album
// from the service's plain-text listings. It fetches nothing itself: every
// listing comes through the host's fetch callback, every record goes to the
// host's sinks.
#include "online/uWebAlbumRecords.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "webplugins/uSearchHead.h"

#include <mutex>
#include <string>

namespace {

// The library's state. The host calls from its main thread; the lock keeps a
// stray second caller from tearing the texts.
std::recursive_mutex StateLock;
// The service's base address, given by the host; none is built in.
std::string BaseUrl;
TAlbumFetchFunc Fetch = nullptr;
TAlbumSinkFunc AlbumSink = nullptr;
TPhotoSinkFunc PhotoSink = nullptr;
std::string ViewID, Nick;
// Result texts, valid until the next call of the same function.
std::string OriUrlText, UserNameText;
const char ProviderName[] = "Ovix相册";

using TLines = TStringListT<AnsiString>;

std::string ReplaceAll(std::string Text, const std::string &Find, const std::string &With)
{
    return StringReplace(Text, Find, With, rfReplaceAll);
}

// The text from the last "." on, provided no separator or drive colon follows it.
std::string FileExtOf(const std::string &Name)
{
    const size_t Dot = Name.find_last_of('.');
    if (Dot == std::string::npos || Name.find_first_of("\\:/", Dot) != std::string::npos)
        return std::string();
    return Name.substr(Dot);
}

std::string FetchText(const std::string &Url, int Kind)
{
    // Without a base address the listing addresses have no host: nothing is asked.
    if (!Fetch || (Url.rfind("http://", 0) != 0 && Url.rfind("https://", 0) != 0))
        return std::string();
    const char *Reply = Fetch(Url.c_str(), 0, Kind);
    return Reply ? std::string(Reply) : std::string();
}

// The value of Key, with "[" and "];" taken out, split as comma text.
void EntryItems(const TLines &Lines, const std::string &Key, TLines &Items)
{
    std::string Entry = Lines.Values(Key);
    Entry = ReplaceAll(Entry, "[", "");
    Entry = ReplaceAll(Entry, "];", "");
    Items.SetCommaText(Entry);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void SetCallbackFunc(const char *Base, TAlbumFetchFunc AFetch,
                                                            TAlbumSinkFunc AAlbumSink, TPhotoSinkFunc APhotoSink)
{
    std::lock_guard<std::recursive_mutex> Guard(StateLock);
    BaseUrl = Base ? Base : "";
    Fetch = AFetch;
    AlbumSink = AAlbumSink;
    PhotoSink = APhotoSink;
}

__attribute__((visibility("default"))) uint8_t bSetHalfPrivate()
{
    return 1;
}

__attribute__((visibility("default"))) uint8_t bAlbumChecked()
{
    return 1;
}

__attribute__((visibility("default"))) const char *GetAlbumProviderName()
{
    return ProviderName;
}

__attribute__((visibility("default"))) const char *GetPhotoOriUrl(const char *ID, const char *AlbumID,
                                                                  const char *PicID, const char *ap)
{
    std::lock_guard<std::recursive_mutex> Guard(StateLock);
    // Every value is quoted: none may add or change a field of the query.
    const auto Text = [](const char *S) { return UrlEncodeQuery(S ? S : ""); };
    if (BaseUrl.empty()) {
        OriUrlText.clear();
        return OriUrlText.c_str();
    }
    OriUrlText = BaseUrl + "/albumpic_b.asp?getovix=1&ID=" + Text(ID) + "&AlbumID=" + Text(AlbumID) +
                 "&PicID=" + Text(PicID) + "&ap=" + Text(ap);
    return OriUrlText.c_str();
}

__attribute__((visibility("default"))) const char *GetAlbumUserName(TWebAlbumSource *, uint8_t Flag)
{
    std::lock_guard<std::recursive_mutex> Guard(StateLock);
    UserNameText = Flag ? Nick : ViewID;
    return UserNameText.c_str();
}

__attribute__((visibility("default"))) void AnalyseWebAlbumFolder(TWebAlbumSource *Source)
{
    std::lock_guard<std::recursive_mutex> Guard(StateLock);
    if (!Source)
        return;
    std::string Reply = FetchText(BaseUrl + "/OvixFunc/ListFolder.asp?vID=" + UrlEncodeQuery(Source->UserName.Get()), 1);
    Reply = ReplaceAll(Reply, " =", "=");
    Reply = ReplaceAll(Reply, "= ", "=");
    TLines Lines;
    Lines.SetText(Reply);
    ViewID = Lines.Values("ViewID");
    Nick = Lines.Values("Nick");
    for (int i = 0; i <= 10000; ++i) {
        const std::string Id = ReplaceAll(Lines.Values("AlbumID[" + std::to_string(i) + "]"), ";", "");
        if (Id.empty())
            break;
        TLines Items;
        EntryItems(Lines, "AlbumInfo[" + Id + "]", Items);
        if (Items.Count() < 5)
            continue;
        const int Count = StrToIntDef(Items[2], 0);
        if (Count == 0)
            continue;
        TWebAlbumFolder Album{};
        Album.AlbumID.Set(Id);
        Album.User.Set("guest");
        Album.Password.Set("");
        Album.Name.Set(Items[3]);
        Album.Info.Set(Items[4]);
        Album.Access = StrToIntDef(Items[1], 1);
        Album.CoverUrl.Set(Items[0]);
        Album.PhotoCount = Count;
        if (AlbumSink)
            AlbumSink(&Album);
    }
}

__attribute__((visibility("default"))) void AnalyseWebAlbumPhoto(TWebAlbumSource *Source)
{
    std::lock_guard<std::recursive_mutex> Guard(StateLock);
    // The album at AlbumIndex, when the host's list holds one there.
    if (!Source || !Source->Albums || Source->AlbumIndex < 0 || Source->AlbumIndex >= Source->AlbumCount)
        return;
    const TWebAlbumFolder *Album = Source->Albums[Source->AlbumIndex];
    if (!Album)
        return;
    const std::string Reply = FetchText(BaseUrl + "/OvixFunc/ListThumb.asp?aID=" + UrlEncodeQuery(Album->AlbumID.Get()) +
                                            "&user=" + UrlEncodeQuery(Album->User.Get()) +
                                            "&Pass=" + UrlEncodeQuery(Album->Password.Get()),
                                        2);
    TLines Lines;
    Lines.SetText(Reply);
    const std::string UrlHead = Lines.Values("UrlHead");
    for (int i = 0;; ++i) {
        const std::string Id = Trim(ReplaceAll(Lines.Values("PhotoID[" + std::to_string(i) + "]"), ";", ""));
        if (Id.empty())
            break;
        TLines Items;
        EntryItems(Lines, "PhotoInfo[" + Id + "]", Items);
        if (Items.Count() < 5)
            break;
        TWebAlbumPhoto Photo{};
        const std::string ThumbUrl = UrlHead + Items[0];
        const std::string &Dims = Items[2];
        const size_t X = Dims.find('x');
        Photo.PhotoID.Set(Id);
        Photo.Title.Set(Items[4]);
        Photo.LocalName.Set("WebAlbum" + std::to_string(i) + FileExtOf(ThumbUrl));
        Photo.Size = StrToIntDef(Items[1], 0);
        Photo.Width = StrToIntDef(X == std::string::npos ? std::string() : Dims.substr(0, X), 0);
        Photo.Height = StrToIntDef(X == std::string::npos ? Dims.substr(0, 5) : Dims.substr(X + 1, 5), 0);
        Photo.ThumbUrl.Set(ThumbUrl);
        Photo.PhotoUrl.Set(UrlHead + Items[3]);
        if (PhotoSink)
            PhotoSink(&Photo);
    }
}

} // extern "C"

#include "platform/net/NetTransfer.h"
#include "platform/classes/LibrarySymbol.h"
#include "platform/classes/OptionalLibrary.h"

// Calls go through a table filled when the first transfer starts: libcurl and
// the libraries it needs are not mapped by a program start that makes none.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>
#include <memory>

namespace {

const char CurlLibrary[] = "libcurl.so.4";

struct TCurlApi {
    decltype(&::curl_global_init) GlobalInit = nullptr;
    decltype(&::curl_easy_init) EasyInit = nullptr;
    decltype(&::curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&::curl_easy_setopt) EasySetopt = nullptr;
    decltype(&::curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&::curl_easy_perform) EasyPerform = nullptr;
    decltype(&::curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&::curl_slist_append) SlistAppend = nullptr;
    decltype(&::curl_slist_free_all) SlistFreeAll = nullptr;
};

// The loaded and initialised library; null when it cannot be loaded.
const TCurlApi *CurlApi()
{
    static const TCurlApi *const Api = []() -> const TCurlApi * {
        void *Library = OpenLibrary(CurlLibrary);
        if (!Library)
            return nullptr;
        static TCurlApi Table;
        if (!BindSymbol(Library, "curl_global_init", Table.GlobalInit) ||
            !BindSymbol(Library, "curl_easy_init", Table.EasyInit) ||
            !BindSymbol(Library, "curl_easy_cleanup", Table.EasyCleanup) ||
            !BindSymbol(Library, "curl_easy_setopt", Table.EasySetopt) ||
            !BindSymbol(Library, "curl_easy_getinfo", Table.EasyGetinfo) ||
            !BindSymbol(Library, "curl_easy_perform", Table.EasyPerform) ||
            !BindSymbol(Library, "curl_easy_strerror", Table.EasyStrerror) ||
            !BindSymbol(Library, "curl_slist_append", Table.SlistAppend) ||
            !BindSymbol(Library, "curl_slist_free_all", Table.SlistFreeAll))
            return nullptr;
        if (Table.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return &Table;
    }();
    return Api;
}

struct TCallContext {
    const TNetTransfer *Transfer;
    CURL *Curl;
    bool StoppedByCaller = false;
    int64_t LastSent = -1;
};

bool AbortSet(const TNetTransfer &T)
{
    return T.Abort && T.Abort->load();
}

size_t WriteBody(char *Data, size_t Size, size_t Count, void *User)
{
    auto *Ctx = static_cast<TCallContext *>(User);
    const size_t Bytes = Size * Count;
    if (AbortSet(*Ctx->Transfer)) {
        Ctx->StoppedByCaller = true;
        return 0;
    }
    if (Ctx->Transfer->OnData) {
        curl_off_t Length = -1;
        CurlApi()->EasyGetinfo(Ctx->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
        if (!Ctx->Transfer->OnData(Data, Bytes, Length > 0 ? int64_t(Length) : 0)) {
            Ctx->StoppedByCaller = true;
            return 0;
        }
    }
    return Bytes;
}

// Called about once a second while the transfer waits, so an abort does not
// depend on the server sending data.
int CheckAbort(void *User, curl_off_t, curl_off_t, curl_off_t UploadTotal, curl_off_t UploadNow)
{
    auto *Ctx = static_cast<TCallContext *>(User);
    if (Ctx->Transfer->OnUpload && UploadTotal > 0 && UploadNow != Ctx->LastSent) {
        Ctx->LastSent = UploadNow;
        Ctx->Transfer->OnUpload(int64_t(UploadNow), int64_t(UploadTotal));
    }
    if (AbortSet(*Ctx->Transfer)) {
        Ctx->StoppedByCaller = true;
        return 1;
    }
    return 0;
}

void SetText(CURL *Curl, CURLoption Option, const QString &Value)
{
    const QByteArray Bytes = Value.toUtf8();
    CurlApi()->EasySetopt(Curl, Option, Bytes.constData()); // libcurl copies strings
}

} // namespace

QString NetLibraryMissing()
{
    if (CurlApi() && !LibraryHeldBack(CurlLibrary))
        return QString();
    return MissingLibraryText(CurlLibrary, QStringLiteral("连接网络"));
}

TNetResult NetFetch(const TNetTransfer &Transfer)
{
    TNetResult Result;
    const TCurlApi *Api = CurlApi();
    if (!Api || LibraryHeldBack(CurlLibrary)) {
        Result.Error = NetLibraryMissing();
        return Result;
    }
    std::unique_ptr<CURL, decltype(&::curl_easy_cleanup)> Curl(Api->EasyInit(), Api->EasyCleanup);
    if (!Curl) {
        Result.Error = QStringLiteral("no transfer handle");
        return Result;
    }
    CURL *C = Curl.get();
    TCallContext Ctx{&Transfer, C};
    char ErrorText[CURL_ERROR_SIZE] = {};

    SetText(C, CURLOPT_URL, Transfer.Url);
    Api->EasySetopt(C, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Follow redirects, but an HTTPS address never continues over plain HTTP.
    const bool Secure = Transfer.Url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    Api->EasySetopt(C, CURLOPT_FOLLOWLOCATION, 1L);
    Api->EasySetopt(C, CURLOPT_MAXREDIRS, 10L);
    Api->EasySetopt(C, CURLOPT_REDIR_PROTOCOLS_STR, Secure ? "https" : "http,https");
    Api->EasySetopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    Api->EasySetopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    Api->EasySetopt(C, CURLOPT_FAILONERROR, 1L);
    Api->EasySetopt(C, CURLOPT_NOSIGNAL, 1L);
    Api->EasySetopt(C, CURLOPT_FTP_USE_EPSV, 1L);
    Api->EasySetopt(C, CURLOPT_TRANSFERTEXT, 0L);
    Api->EasySetopt(C, CURLOPT_ERRORBUFFER, ErrorText);
    if (!Transfer.UserAgent.isEmpty())
        SetText(C, CURLOPT_USERAGENT, Transfer.UserAgent);
    if (!Transfer.UserName.isEmpty() || !Transfer.Password.isEmpty()) {
        SetText(C, CURLOPT_USERNAME, Transfer.UserName);
        SetText(C, CURLOPT_PASSWORD, Transfer.Password);
        // Credentials go to the address's own host only, not to a redirect target.
        Api->EasySetopt(C, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (!Transfer.ProxyAddress.isEmpty()) {
        SetText(C, CURLOPT_PROXY, Transfer.ProxyAddress);
        if (!Transfer.ProxyUser.isEmpty() || !Transfer.ProxyPassword.isEmpty()) {
            SetText(C, CURLOPT_PROXYUSERNAME, Transfer.ProxyUser);
            SetText(C, CURLOPT_PROXYPASSWORD, Transfer.ProxyPassword);
        }
    } else if (!Transfer.SystemProxy) {
        Api->EasySetopt(C, CURLOPT_PROXY, ""); // no proxy from the environment either
    }
    std::unique_ptr<curl_slist, decltype(&::curl_slist_free_all)> Headers(nullptr, Api->SlistFreeAll);
    auto AddHeader = [&Headers, Api](const QByteArray &Line) {
        if (curl_slist *Grown = Api->SlistAppend(Headers.get(), Line.constData())) {
            (void)Headers.release(); // the grown list still holds the old nodes
            Headers.reset(Grown);
        }
    };
    for (const QByteArray &Line : Transfer.Headers)
        AddHeader(Line);
    if (Transfer.Post) {
        Api->EasySetopt(C, CURLOPT_POST, 1L);
        Api->EasySetopt(C, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Transfer.PostBody.size()));
        Api->EasySetopt(C, CURLOPT_POSTFIELDS, Transfer.PostBody.constData());
        if (!Transfer.PostContentType.isEmpty())
            AddHeader("Content-Type: " + Transfer.PostContentType);
        AddHeader("Expect:"); // send the body at once
    }
    if (Headers)
        Api->EasySetopt(C, CURLOPT_HTTPHEADER, Headers.get());
    if (!Transfer.AcceptEncoding.isEmpty())
        Api->EasySetopt(C, CURLOPT_ACCEPT_ENCODING, Transfer.AcceptEncoding.constData());
    if (Transfer.ConnectTimeoutMs > 0)
        Api->EasySetopt(C, CURLOPT_CONNECTTIMEOUT_MS, long(Transfer.ConnectTimeoutMs));
    if (Transfer.IdleTimeoutMs > 0) {
        Api->EasySetopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Api->EasySetopt(C, CURLOPT_LOW_SPEED_TIME, long((Transfer.IdleTimeoutMs + 999) / 1000));
    }
    if (Transfer.TotalTimeoutMs > 0)
        Api->EasySetopt(C, CURLOPT_TIMEOUT_MS, long(Transfer.TotalTimeoutMs));
    Api->EasySetopt(C, CURLOPT_WRITEFUNCTION, WriteBody);
    Api->EasySetopt(C, CURLOPT_WRITEDATA, &Ctx);
    Api->EasySetopt(C, CURLOPT_XFERINFOFUNCTION, CheckAbort);
    Api->EasySetopt(C, CURLOPT_XFERINFODATA, &Ctx);
    Api->EasySetopt(C, CURLOPT_NOPROGRESS, 0L);

    const CURLcode Code = Api->EasyPerform(C);
    Api->EasyGetinfo(C, CURLINFO_RESPONSE_CODE, &Result.Status);
    char *Type = nullptr;
    if (Api->EasyGetinfo(C, CURLINFO_CONTENT_TYPE, &Type) == CURLE_OK && Type)
        Result.ContentType = QString::fromLatin1(Type);
    Result.Aborted = Ctx.StoppedByCaller;
    Result.Ok = Code == CURLE_OK && !Result.Aborted;
    Result.TimedOut = Code == CURLE_OPERATION_TIMEDOUT && !Result.Aborted;
    if (!Result.Ok)
        Result.Error = QString::fromUtf8(ErrorText[0] ? ErrorText : Api->EasyStrerror(Code));
    return Result;
}

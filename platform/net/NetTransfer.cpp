#include "platform/net/NetTransfer.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag Once;
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
        curl_easy_getinfo(Ctx->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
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
    curl_easy_setopt(Curl, Option, Bytes.constData()); // libcurl copies strings
}

} // namespace

TNetResult NetFetch(const TNetTransfer &Transfer)
{
    GlobalInit();
    TNetResult Result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Curl(curl_easy_init(), curl_easy_cleanup);
    if (!Curl) {
        Result.Error = QStringLiteral("no transfer handle");
        return Result;
    }
    CURL *C = Curl.get();
    TCallContext Ctx{&Transfer, C};
    char ErrorText[CURL_ERROR_SIZE] = {};

    SetText(C, CURLOPT_URL, Transfer.Url);
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Follow redirects, but an HTTPS address never continues over plain HTTP.
    const bool Secure = Transfer.Url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(C, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, Secure ? "https" : "http,https");
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(C, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(C, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(C, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorText);
    if (!Transfer.UserAgent.isEmpty())
        SetText(C, CURLOPT_USERAGENT, Transfer.UserAgent);
    if (!Transfer.UserName.isEmpty() || !Transfer.Password.isEmpty()) {
        SetText(C, CURLOPT_USERNAME, Transfer.UserName);
        SetText(C, CURLOPT_PASSWORD, Transfer.Password);
        // Credentials go to the address's own host only, not to a redirect target.
        curl_easy_setopt(C, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (!Transfer.ProxyAddress.isEmpty()) {
        SetText(C, CURLOPT_PROXY, Transfer.ProxyAddress);
        if (!Transfer.ProxyUser.isEmpty() || !Transfer.ProxyPassword.isEmpty()) {
            SetText(C, CURLOPT_PROXYUSERNAME, Transfer.ProxyUser);
            SetText(C, CURLOPT_PROXYPASSWORD, Transfer.ProxyPassword);
        }
    } else if (!Transfer.SystemProxy) {
        curl_easy_setopt(C, CURLOPT_PROXY, ""); // no proxy from the environment either
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> Headers(nullptr, curl_slist_free_all);
    auto AddHeader = [&Headers](const QByteArray &Line) {
        if (curl_slist *Grown = curl_slist_append(Headers.get(), Line.constData())) {
            (void)Headers.release(); // the grown list still holds the old nodes
            Headers.reset(Grown);
        }
    };
    for (const QByteArray &Line : Transfer.Headers)
        AddHeader(Line);
    if (Transfer.Post) {
        curl_easy_setopt(C, CURLOPT_POST, 1L);
        curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Transfer.PostBody.size()));
        curl_easy_setopt(C, CURLOPT_POSTFIELDS, Transfer.PostBody.constData());
        if (!Transfer.PostContentType.isEmpty())
            AddHeader("Content-Type: " + Transfer.PostContentType);
        AddHeader("Expect:"); // send the body at once
    }
    if (Headers)
        curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers.get());
    if (!Transfer.AcceptEncoding.isEmpty())
        curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, Transfer.AcceptEncoding.constData());
    if (Transfer.ConnectTimeoutMs > 0)
        curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, long(Transfer.ConnectTimeoutMs));
    if (Transfer.IdleTimeoutMs > 0) {
        curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, long((Transfer.IdleTimeoutMs + 999) / 1000));
    }
    if (Transfer.TotalTimeoutMs > 0)
        curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, long(Transfer.TotalTimeoutMs));
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Ctx);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, CheckAbort);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, &Ctx);
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);

    const CURLcode Code = curl_easy_perform(C);
    curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Result.Status);
    char *Type = nullptr;
    if (curl_easy_getinfo(C, CURLINFO_CONTENT_TYPE, &Type) == CURLE_OK && Type)
        Result.ContentType = QString::fromLatin1(Type);
    Result.Aborted = Ctx.StoppedByCaller;
    Result.Ok = Code == CURLE_OK && !Result.Aborted;
    if (!Result.Ok)
        Result.Error = QString::fromUtf8(ErrorText[0] ? ErrorText : curl_easy_strerror(Code));
    return Result;
}

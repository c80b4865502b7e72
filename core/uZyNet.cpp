#include "core/uZyNet.h"

#include "core/uZyFileLib.h"
#include "core/uZyWideLib.h"
#include "platform/net/NetTransfer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/files/TempFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace {

const QList<QByteArray> PlainHeader = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)",
};

QList<QByteArray> BrowserHeader(const AnsiString &Referer)
{
    return {
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, application/x-shockwave-flash, */*",
        "Accept-Language: zh-cn",
        "Connection: Keep-Alive",
        "Referer: " + QByteArray::fromStdString(Referer),
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; Maxthon; Alexa Toolbar)",
    };
}
// The browser header's "Accept-Encoding" line; the body arrives decoded.
const QByteArray BrowserEncodings = "gzip, deflate";

QString PathOf(const AnsiString &FileName)
{
    return AnsiToWide(FileName);
}

bool IsFormSafe(unsigned char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
           AnsiString("*@._-$!'()").find(char(C)) != AnsiString::npos;
}

// name=value with the value form-encoded; an entry without '=' unchanged.
AnsiString EncodeEntry(const AnsiString &Entry)
{
    const size_t Eq = Entry.find('=');
    if (Eq == AnsiString::npos)
        return Entry;
    return Entry.substr(0, Eq + 1) + EncodeFormValue(Entry.substr(Eq + 1));
}

// Splits at every '&'; an empty piece after the last '&' is dropped.
std::vector<AnsiString> SplitAmp(const AnsiString &Text)
{
    std::vector<AnsiString> Parts;
    size_t Start = 0;
    while (Start <= Text.size()) {
        const size_t Amp = Text.find('&', Start);
        if (Amp == AnsiString::npos) {
            if (Start < Text.size())
                Parts.push_back(Text.substr(Start));
            break;
        }
        Parts.push_back(Text.substr(Start, Amp - Start));
        Start = Amp + 1;
    }
    return Parts;
}

QByteArray MimeTypeOf(const QString &FileName)
{
    static const std::pair<const char *, const char *> Table[] = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"}, {"gif", "image/gif"},
        {"png", "image/png"},  {"bmp", "image/bmp"},   {"tif", "image/tiff"}, {"tiff", "image/tiff"},
        {"ico", "image/x-icon"}, {"txt", "text/plain"}, {"htm", "text/html"}, {"html", "text/html"},
        {"xml", "text/xml"},   {"zip", "application/zip"}, {"rar", "application/x-rar-compressed"},
        {"pdf", "application/pdf"}, {"swf", "application/x-shockwave-flash"}, {"avi", "video/x-msvideo"},
    };
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    for (const auto &[Extension, Type] : Table)
        if (Ext == QLatin1String(Extension))
            return Type;
    return "application/octet-stream";
}

} // namespace

std::atomic<bool> ServiceOnline{false};

AnsiString AddCacheBuster(const AnsiString &Url)
{
    const AnsiString Stamp = FormatDateTime(QStringLiteral("yymmddhhnnss"), Now()).toStdString();
    return Url + (Url.find('?') == AnsiString::npos ? "?ts=" : "&ts=") + Stamp;
}

AnsiString EncodeFormValue(const AnsiString &Value)
{
    static const char Hex[] = "0123456789ABCDEF";
    AnsiString Out;
    for (const char Ch : Value) {
        const auto C = static_cast<unsigned char>(Ch);
        if (IsFormSafe(C))
            Out += Ch;
        else if (C == ' ')
            Out += '+';
        else {
            Out += '%';
            Out += Hex[C >> 4];
            Out += Hex[C & 15];
        }
    }
    return Out;
}

void EncodeQueryValues(AnsiString &Url)
{
    const bool DoubleByte = std::any_of(Url.begin(), Url.end(), [](char C) { return static_cast<unsigned char>(C) >= 0x80; });
    const size_t Question = Url.find('?');
    if (!DoubleByte || Question == AnsiString::npos)
        return;
    AnsiString Result = Url.substr(0, Question + 1);
    const std::vector<AnsiString> Entries = SplitAmp(Trim(Url.substr(Question + 1)));
    for (size_t I = 0; I < Entries.size(); ++I)
        Result += (I ? "&" : "") + EncodeEntry(Entries[I]);
    Url = Result;
}

TZyNet::TZyNet(TStatusEvent OnStatusChange, TProgressEvent OnDownloadProgress, TProgressEvent OnUploadProgress)
    : FOnStatusChange(std::move(OnStatusChange)), FOnDownloadProgress(std::move(OnDownloadProgress)),
      FOnUploadProgress(std::move(OnUploadProgress)), FHeader(PlainHeader)
{
}

TZyNet::~TZyNet() = default;

void TZyNet::CloseConnection(bool Close)
{
    if (Close)
        FClose = true;
}

TZyNet::TAnswer TZyNet::Request(const AnsiString &Url, bool Post, const QByteArray &Body, const QByteArray &ContentType)
{
    FClose = false;
    TNetTransfer Transfer;
    Transfer.Url = AnsiToWide(Url);
    Transfer.Headers = FHeader;
    Transfer.AcceptEncoding = FAcceptEncoding;
    Transfer.SystemProxy = true;
    Transfer.ConnectTimeoutMs = Transfer.IdleTimeoutMs = FTimeoutMs;
    Transfer.TotalTimeoutMs = FTotalMs;
    Transfer.Abort = &FClose;
    Transfer.Post = Post;
    Transfer.PostBody = Body;
    Transfer.PostContentType = ContentType;
    TAnswer Answer;
    Transfer.OnData = [&](const char *Data, size_t Size, int64_t Length) {
        Answer.Body.append(Data, qsizetype(Size));
        if (FOnDownloadProgress)
            FOnDownloadProgress(Answer.Body.size(), Length);
        return true;
    };
    if (FOnUploadProgress)
        Transfer.OnUpload = FOnUploadProgress;
    if (FOnStatusChange)
        FOnStatusChange(StatusSendingRequest);
    const TNetResult Result = NetFetch(Transfer);
    Answer.Ok = Result.Ok && Result.Status >= 100 && Result.Status < 300;
    FUnreached = Result.Status <= 0 && !Result.Ok && !Result.Aborted;
    FUnreachedWhy = FUnreached ? Result.Error : QString();
    FTimedOut = Result.TimedOut;
    FStatus = Result.Status;
    if (Answer.Ok)
        FFailure.clear();
    else if (Result.Aborted)
        FFailure = QStringLiteral("已取消");
    else if (FUnreached)
        FFailure = QStringLiteral("无法连接服务器") + (Result.Error.isEmpty() ? QString() : QStringLiteral("：") + Result.Error);
    else if (Result.Status >= 300)
        FFailure = QStringLiteral("服务器回答 HTTP %1").arg(Result.Status);
    else
        FFailure = QStringLiteral("传输中断") + (Result.Error.isEmpty() ? QString() : QStringLiteral("：") + Result.Error);
    if (FOnStatusChange) {
        if (Result.Status > 0)
            FOnStatusChange(StatusResponseReceived);
        FOnStatusChange(StatusRequestComplete);
    }
    if (!Answer.Ok)
        Answer.Body.clear(); // a partial body is never handed on
    return Answer;
}

AnsiString TZyNet::TextOf(const TAnswer &Answer) const
{
    return Answer.Ok ? Trim(Answer.Body.toStdString()) : AnsiString();
}

AnsiString TZyNet::GetText(const AnsiString &Url)
{
    return TextOf(Request(AddCacheBuster(Url), false, {}, {}));
}

AnsiString TZyNet::GetPage(const AnsiString &Url, bool EncodeQuery)
{
    AnsiString Address = Url;
    if (EncodeQuery)
        EncodeQueryValues(Address);
    return TextOf(Request(Address, false, {}, {}));
}

AnsiString TZyNet::PostForm(const AnsiString &Url)
{
    AnsiString Address = Url;
    std::vector<AnsiString> Fields;
    if (const size_t Question = Url.find('?'); Question != AnsiString::npos) {
        Address = Url.substr(0, Question);
        for (const AnsiString &Field : SplitAmp(Url.substr(Question + 1)))
            if (!Field.empty())
                Fields.push_back(Field);
    }
    const AnsiString Stamped = AddCacheBuster("");
    Fields.push_back(Stamped.substr(1)); // "ts=..."
    QByteArray Body;
    for (size_t I = 0; I < Fields.size(); ++I)
        Body += (I ? "&" : "") + QByteArray::fromStdString(EncodeEntry(Fields[I]));
    return TextOf(Request(Address, true, Body, "application/x-www-form-urlencoded"));
}

AnsiString TZyNet::UploadFile(const AnsiString &Url, const AnsiString &Fields, const AnsiString &FieldName,
                              const AnsiString &FileName, bool CacheBuster)
{
    TStringList List;
    List.SetCommaText(Fields);
    return PostMultipart(Url, FieldName, FileName, List, CacheBuster);
}

AnsiString TZyNet::PostMultipart(const AnsiString &Url, const AnsiString &FieldName, const AnsiString &FileName,
                                 const TStringList &Fields, bool CacheBuster)
{
    QFile File(PathOf(FileName));
    if (!File.open(QIODevice::ReadOnly))
        return {};
    const QByteArray Content = File.readAll();
    if (File.error() != QFileDevice::NoError)
        return {};

    const QByteArray Boundary = "----OvixFormBoundary" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    auto Quoted = [](const QByteArray &Text) {
        QByteArray Out = Text;
        return Out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    };
    QByteArray Body = "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"" +
                      Quoted(QByteArray::fromStdString(FieldName)) + "\"; filename=\"" +
                      Quoted(QByteArray::fromStdString(WideToAnsi(QFileInfo(File.fileName()).fileName()))) +
                      "\"\r\nContent-Type: " + MimeTypeOf(File.fileName()) + "\r\n\r\n" + Content + "\r\n";
    for (int I = 0; I < Fields.Count(); ++I) {
        const AnsiString &Entry = Fields[I];
        const size_t Eq = Entry.find('=');
        const AnsiString Name = Eq == AnsiString::npos ? Entry : Entry.substr(0, Eq);
        const AnsiString Value = Eq == AnsiString::npos ? AnsiString() : Entry.substr(Eq + 1);
        Body += "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"" + Quoted(QByteArray::fromStdString(Name)) +
                "\"\r\n\r\n" + QByteArray::fromStdString(Value) + "\r\n";
    }
    Body += "--" + Boundary + "--\r\n";
    return TextOf(Request(CacheBuster ? AddCacheBuster(Url) : Url, true, Body, "multipart/form-data; boundary=" + Boundary));
}

bool TZyNet::DownloadFile(const AnsiString &Url, const AnsiString &FileName, bool Overwrite, const AnsiString &Referer)
{
    const QString Path = PathOf(FileName);
    if (!Overwrite && QFileInfo::exists(Path)) {
        FFailure.clear();
        return true;
    }
    if (!Referer.empty()) {
        FHeader = BrowserHeader(Referer);
        FAcceptEncoding = BrowserEncodings;
    }
    // The body goes to a journalled hidden file beside the target and replaces
    // it only when whole: a failed download keeps what the name held.
    const TAnswer Answer = Request(Url, false, {}, {});
    if (!Answer.Ok)
        return false;
    if (FEmptyFails && Answer.Body.isEmpty()) {
        FFailure = QStringLiteral("服务器送来的文件是空的");
        return false;
    }
    int Error = 0;
    if (!ReplaceFileContents(Path, Answer.Body, Error)) {
        FFailure = QStringLiteral("无法写入文件：") + FileErrorText(Error);
        return false;
    }
    return true;
}

bool TZyNet::DownloadFresh(const AnsiString &Url, const AnsiString &FileName, bool Overwrite)
{
    return DownloadFile(AddCacheBuster(Url), FileName, Overwrite, {});
}

bool DownloadInsideFolder(TZyNet &Net, const QString &Url, const QString &Folder, const QString &FileName, bool Fresh,
                          const AnsiString &Referer)
{
    const QString Target = PathInsideFolder(Folder, FileName);
    if (Target.isEmpty() || Url.isEmpty())
        return false;
    const AnsiString Address = WideToAnsi(Url);
    return Net.DownloadFile(Fresh ? AddCacheBuster(Address) : Address, WideToAnsiPath(Target), true, Referer);
}

bool DownloadUrlToFile(const AnsiString &Url, const AnsiString &FileName, int TimeoutMs)
{
    TZyNet Net;
    if (TimeoutMs > 0)
        Net.SetTimeouts(TimeoutMs);
    return Net.DownloadFile(Url, FileName, true, {});
}

bool DeleteFileForced(const AnsiString &FileName)
{
    const QString Path = PathOf(FileName);
    QFile::setPermissions(Path, QFile::permissions(Path) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QFile::remove(Path);
}

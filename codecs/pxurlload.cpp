#include "codecs/pxurlload.h"

#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "platform/net/NetTransfer.h"

#include <QUrl>

bool PxParseWebAddress(const QString &Url, TPxWebAddress &Address)
{
    struct TPrefix {
        const char *Text;
        TPxWebAddress::TScheme Scheme;
        int Port;
    };
    static const TPrefix Prefixes[] = {
        {"http://", TPxWebAddress::wsHttp, 80},
        {"https://", TPxWebAddress::wsHttps, 443},
        {"ftp://", TPxWebAddress::wsFtp, 21},
    };
    QString Rest;
    int DefaultPort = 0;
    for (const TPrefix &P : Prefixes) {
        if (Url.startsWith(QLatin1String(P.Text), Qt::CaseInsensitive)) {
            Address.Scheme = P.Scheme;
            DefaultPort = P.Port;
            Rest = Url.mid(int(qstrlen(P.Text)));
            break;
        }
    }
    if (DefaultPort == 0)
        return false;
    const int Slash = Rest.indexOf(QLatin1Char('/'));
    if (Slash < 0)
        return false;
    QString HostPart = Rest.left(Slash);
    Address.Path = Rest.mid(Slash);
    Address.UserName.clear();
    Address.Password.clear();
    const int At = HostPart.indexOf(QLatin1Char('@'));
    if (At >= 0) {
        const QString Login = HostPart.left(At);
        const int Colon = Login.indexOf(QLatin1Char(':'));
        if (Colon < 0)
            return false;
        Address.UserName = Login.left(Colon);
        Address.Password = Login.mid(Colon + 1);
        HostPart = HostPart.mid(At + 1);
    }
    const int Colon = HostPart.indexOf(QLatin1Char(':'));
    if (Colon >= 0) {
        bool Ok = false;
        const int Port = HostPart.mid(Colon + 1).toInt(&Ok);
        Address.Port = Ok && Port > 0 && Port < 65536 ? Port : 80;
        Address.Host = HostPart.left(Colon);
    } else {
        Address.Port = DefaultPort;
        Address.Host = HostPart;
    }
    return !Address.Host.isEmpty();
}

bool DownloadUrl(const QString &Url, TStream &Stream, const QString &ProxyAddress, AnsiString &ContentType,
                 std::atomic<bool> &Abort, const std::function<void(int Percent)> &Progress,
                 const QString &ProxyUser, const QString &ProxyPassword)
{
    TPxWebAddress A;
    if (!PxParseWebAddress(Url, A))
        return false;
    static const char *const Schemes[] = {"http", "https", "ftp"};
    TNetTransfer T;
    // The host is taken as it stands; the path keeps its own escapes.
    T.Url = QStringLiteral("%1://%2:%3%4")
                .arg(QLatin1String(Schemes[A.Scheme]), A.Host.contains(QLatin1Char(':')) ? "[" + A.Host + "]" : A.Host)
                .arg(A.Port)
                .arg(A.Path);
    T.UserAgent = QStringLiteral("Mozilla/4.*");
    if (!ProxyAddress.isEmpty()) {
        T.ProxyAddress = ProxyAddress;
        T.ProxyUser = ProxyUser;
        T.ProxyPassword = ProxyPassword;
    }
    T.UserName = A.UserName;
    T.Password = A.Password;
    T.Abort = &Abort;
    int LastPercent = -1;
    T.OnData = [&](const char *Data, size_t Size, int64_t Length) {
        // No exception may cross the transfer library.
        try {
            Stream.WriteBuffer(Data, int64_t(Size));
        } catch (...) {
            return false;
        }
        if (Progress && Length > 0) {
            const int Percent = int(Stream.GetSize() * 100 / Length);
            if (Percent != LastPercent) {
                LastPercent = Percent;
                Progress(Percent);
            }
        }
        return !Abort.load();
    };
    const TNetResult R = NetFetch(T);
    if (A.Scheme == TPxWebAddress::wsFtp) {
        const QString Ext = QUrl(A.Path).fileName().section(QLatin1Char('.'), -1);
        ContentType = AnsiString(A.Path.contains(QLatin1Char('.')) ? Ext.left(10).toStdString() : std::string());
    } else {
        const QString Type = R.ContentType.section(QLatin1Char(';'), 0, 0).trimmed();
        const int Slash = Type.indexOf(QLatin1Char('/'));
        ContentType = AnsiString(Slash >= 0 ? Type.mid(Slash + 1).toStdString() : std::string());
    }
    return R.Ok;
}

void TPixKitIO::LoadFromWebAddress(const QString &Url)
{
    if (HandOff([this, Url] { LoadFromWebAddress(Url); }))
        return;
    Aborting = false;
    TMemoryStream Body;
    AnsiString ContentType;
    TCodecProgress Progress = MakeProgress();
    const bool Ok = DownloadUrl(
        Url, Body, ProxyAddress, ContentType, Aborting, [&Progress](int Percent) { Progress.Report(Percent); },
        ProxyUser, ProxyPassword);
    if (Ok && !Aborting) {
        Body.SetPosition(0);
        // A body of no known format (an error page) fails the load.
        if (FindStreamFormat(Body) != 0) {
            Body.SetPosition(0);
            LoadFromStream(Body);
            return;
        }
    }
    Aborting = true;
    FinishWork();
}

#include "core/uServiceConfig.h"

#include "core/mhQuickIni.h"
#include "platform/classes/SmallFile.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

const QString OvixIni = QStringLiteral("Ovix.ini");
const QString WebAlbum = QStringLiteral("WebAlbum");

bool IsWebAddress(const QString &Value)
{
    const QUrl Url(Value, QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && !Url.host().isEmpty() && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"));
}

bool IsPublicKey(const QString &Value)
{
    const auto Bytes = QByteArray::fromBase64Encoding(Value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return Bytes && Bytes.decoded.size() == 32;
}

// A value of a file without sections: the last line "Key=value".
QString ReadPlainLine(const QString &FileName, const QString &Key)
{
    // A settings file of a few lines.
    constexpr int64_t PlainFileLimit = 1 << 20;
    QByteArray Bytes;
    if (ReadSmallFile(FileName, PlainFileLimit, Bytes) != 0)
        return QString();
    QString Value;
    const QByteArray Prefix = Key.toLatin1() + '=';
    for (const QByteArray &Each : Bytes.split('\n')) {
        const QByteArray Line = Each.trimmed();
        if (Line.startsWith(Prefix))
            Value = AnsiToWide(Line.mid(Prefix.size()).trimmed().toStdString());
    }
    return Value;
}

} // namespace

TServiceNeeds ServiceNeeds(TOnlineService Service)
{
    using S = TOnlineService;
    switch (Service) {
    case S::osAlbum:
        return {QStringLiteral("网络相册服务"), OvixIni, WebAlbum, {QStringLiteral("Address"), QStringLiteral("PassKey")}};
    case S::osPackages:
        return {QStringLiteral("在线插件安装"), OvixIni, WebAlbum,
                {QStringLiteral("Address"), QStringLiteral("PassKey"), QStringLiteral("PackageKey")}};
    case S::osCodePlugins:
        return {QStringLiteral("在线搜索引擎和特效库的安装"), OvixIni, WebAlbum,
                {QStringLiteral("Address"), QStringLiteral("PluginSignKey")}};
    case S::osMessages:
        return {QStringLiteral("消息服务"), OvixIni, WebAlbum, {QStringLiteral("MessageAddress")}};
    case S::osStore:
        return {QStringLiteral("在线素材库"), OvixIni, WebAlbum, {QStringLiteral("PluginAddress")}};
    case S::osCommunity:
        return {QStringLiteral("社区网站"), OvixIni, WebAlbum, {QStringLiteral("CommunityAddress")}};
    case S::osSite:
        return {QStringLiteral("Ovix网站"), OvixIni, WebAlbum, {QStringLiteral("Address")}};
    case S::osSearch:
        return {QStringLiteral("在线搜索"), QStringLiteral("Search/Ovixgl.ini"), QString(), {QStringLiteral("Address")}};
    case S::osUpdate:
        return {QStringLiteral("在线升级"), QStringLiteral("OvixSetup.ini"), QStringLiteral("Update"),
                {QStringLiteral("Host"), QStringLiteral("PublicKey")}};
    }
    return {};
}

bool IsServiceValueUsable(const QString &Key, const QString &Value)
{
    const QString Text = Value.trimmed();
    if (Text.isEmpty())
        return false;
    if (Key == QLatin1String("PassKey") || Key == QLatin1String("PackageKey"))
        return StrToIntDef(Text, 0) != 0;
    if (Key == QLatin1String("PluginSignKey") || Key == QLatin1String("PublicKey"))
        return IsPublicKey(Text);
    return IsWebAddress(Text);
}

bool IsServiceConfigured(TOnlineService Service, const TServiceLookup &Lookup)
{
    const TServiceNeeds Needs = ServiceNeeds(Service);
    for (const QString &Key : Needs.Keys)
        if (!IsServiceValueUsable(Key, Lookup(Needs.File, Needs.Section, Key)))
            return false;
    return true;
}

QString ReadServiceValue(const QString &ProgramFolder, const QString &File, const QString &Section,
                         const QString &Key)
{
    if (ProgramFolder.isEmpty())
        return QString();
    const QString Path = QDir(ProgramFolder).filePath(File);
    if (Section.isEmpty())
        return ReadPlainLine(Path, Key);
    if (!QFile::exists(Path))
        return QString();
    TmhQuickIni Ini(Path);
    return AnsiToWide(Ini.ReadString(WideToAnsi(Section), WideToAnsi(Key), AnsiString())).trimmed();
}

bool IsServiceConfigured(TOnlineService Service, const QString &ProgramFolder)
{
    return IsServiceConfigured(Service, [&ProgramFolder](const QString &File, const QString &Section, const QString &Key) {
        return ReadServiceValue(ProgramFolder, File, Section, Key);
    });
}

QString ServiceNotConfiguredText(TOnlineService Service)
{
    const TServiceNeeds Needs = ServiceNeeds(Service);
    const QString Keys = Needs.Keys.join(QStringLiteral("、"));
    if (Needs.Section.isEmpty())
        return QStringLiteral("%1未配置，无法使用。请在程序文件夹的 %2 文件中设置 %3。").arg(Needs.Name, Needs.File, Keys);
    return QStringLiteral("%1未配置，无法使用。请在程序文件夹的 %2 文件的 [%3] 节中设置 %4。")
        .arg(Needs.Name, Needs.File, Needs.Section, Keys);
}

namespace {

QString NotConfiguredPage(const QStringList &Texts)
{
    QString Body;
    for (const QString &Text : Texts)
        Body += QStringLiteral("<p style=\"margin:2em\">%1</p>").arg(Text.toHtmlEscaped());
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>%1</body></html>").arg(Body);
}

} // namespace

QString ServiceNotConfiguredHtml(TOnlineService Service)
{
    return NotConfiguredPage({ServiceNotConfiguredText(Service)});
}

QString ServicesNotConfiguredHtml(const QList<TOnlineService> &Missing)
{
    QStringList Texts;
    for (TOnlineService Service : Missing)
        Texts << ServiceNotConfiguredText(Service);
    return NotConfiguredPage(Texts);
}

QString WithoutSecrets(const QString &Url)
{
    const qsizetype Query = Url.indexOf(QLatin1Char('?'));
    if (Query < 0)
        return Url;
    const qsizetype Hash = Url.indexOf(QLatin1Char('#'), Query);
    const QString Tail = Hash < 0 ? QString() : Url.mid(Hash);
    const QStringList Items = Url.mid(Query + 1, Hash < 0 ? -1 : Hash - Query - 1).split(QLatin1Char('&'));
    QStringList Kept;
    for (const QString &Item : Items) {
        const QString Key = Item.section(QLatin1Char('='), 0, 0);
        if (Key.compare(QLatin1String("Pass"), Qt::CaseInsensitive) != 0 &&
            Key.compare(QLatin1String("ap"), Qt::CaseInsensitive) != 0 &&
            Key.compare(QLatin1String("password"), Qt::CaseInsensitive) != 0)
            Kept << Item;
    }
    return Url.left(Query) + (Kept.isEmpty() ? QString() : QLatin1Char('?') + Kept.join(QLatin1Char('&'))) + Tail;
}

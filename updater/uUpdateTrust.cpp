#include "updater/uUpdateTrust.h"

#include "core/mhQuickIni.h"
#include "platform/crypto/Signature.h"
#include "platform/rtl/AnsiString.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>


TUpdateSettings ReadUpdateSettings(const QString &ProgramFolder)
{
    TmhQuickIni Ini(QDir(ProgramFolder).filePath(QStringLiteral("OvixSetup.ini")));
    TUpdateSettings Settings;
    Settings.Host = AnsiToWide(Ini.ReadString("Update", "Host", "")).trimmed();
    while (Settings.Host.endsWith(QLatin1Char('/')))
        Settings.Host.chop(1);
    Settings.PublicKey = QByteArray::fromStdString(Ini.ReadString("Update", "PublicKey", "")).trimmed();
    return Settings;
}

bool IsUpdateAddressAllowed(const QString &Url)
{
    const QUrl Address(Url, QUrl::StrictMode);
    if (!Address.isValid() || Address.host().isEmpty())
        return false;
    const QString Scheme = Address.scheme().toLower();
    return Scheme == QLatin1String("https") || (Scheme == QLatin1String("http") && Address.host() == QLatin1String("127.0.0.1"));
}

QString SignatureAddress(const QString &Url)
{
    const qsizetype Query = Url.indexOf(QLatin1Char('?'));
    if (Query < 0)
        return Url + QStringLiteral(".sig");
    return Url.left(Query) + QStringLiteral(".sig") + Url.mid(Query);
}

bool VerifyUpdateSignature(const QByteArray &Text, const QByteArray &Signature, const QByteArray &Key)
{
    const auto KeyBytes = QByteArray::fromBase64Encoding(Key.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const auto SigBytes = QByteArray::fromBase64Encoding(Signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!KeyBytes || !SigBytes || KeyBytes.decoded.size() != 32 || SigBytes.decoded.size() != 64)
        return false;
    return VerifyEd25519(Text.trimmed(), SigBytes.decoded, KeyBytes.decoded);
}

QByteArray FileSha256(const QString &FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    if (!Hash.addData(&File))
        return {};
    return Hash.result().toHex();
}

bool IsSha256Text(const QString &Text)
{
    if (Text.size() != 64)
        return false;
    for (const QChar C : Text)
        if (!C.isDigit() && !(C.toLower() >= u'a' && C.toLower() <= u'f'))
            return false;
    return true;
}

bool IsConfinedPath(const QString &Path)
{
    if (Path.isEmpty() || Path.contains(QLatin1Char('\\')) || Path.contains(QLatin1Char(':')) ||
        Path.contains(QChar(0)))
        return false;
    for (const QString &Step : Path.split(QLatin1Char('/')))
        if (Step.isEmpty() || Step == QLatin1String("..") || Step == QLatin1String("."))
            return false;
    return true;
}

bool PutVerifiedCopy(const QString &Source, const QString &Target, const QByteArray &Hash,
                     QFile::Permissions Permissions)
{
    if (!IsSha256Text(QString::fromLatin1(Hash)))
        return false;
    const QString Temp = Target + QStringLiteral(".ovixnew");
    QFile::remove(Temp);
    bool Ok = QFile::copy(Source, Temp);
    if (Ok) {
        QFile::setPermissions(Temp, Permissions);
        // The copy, not the source, is checked: the source may change under us.
        Ok = FileSha256(Temp) == Hash.toLower() &&
             std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(Target).constData()) == 0;
    }
    if (!Ok)
        QFile::remove(Temp);
    return Ok;
}

bool OpenVerified(const TVerifiedFile &Entry, const std::function<void(const QString &File)> &Open)
{
    if (!Open || Entry.Hash.isEmpty() || FileSha256(Entry.File) != Entry.Hash.toLower())
        return false;
    Open(Entry.File);
    return true;
}

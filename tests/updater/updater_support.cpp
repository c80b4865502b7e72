#include "updater_support.h"

#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <openssl/evp.h>

TTestSigner::TTestSigner()
{
    EVP_PKEY_CTX *Ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *Key = nullptr;
    EVP_PKEY_keygen_init(Ctx);
    EVP_PKEY_keygen(Ctx, &Key);
    EVP_PKEY_CTX_free(Ctx);
    FKey = Key;
}

TTestSigner::~TTestSigner()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(FKey));
}

QByteArray TTestSigner::PublicKey() const
{
    unsigned char Raw[32];
    size_t Len = sizeof Raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(FKey), Raw, &Len);
    return QByteArray(reinterpret_cast<char *>(Raw), int(Len)).toBase64();
}

QByteArray TTestSigner::Sign(const QByteArray &Text) const
{
    const QByteArray Body = Text.trimmed();
    EVP_MD_CTX *Ctx = EVP_MD_CTX_new();
    unsigned char Sig[64];
    size_t Len = sizeof Sig;
    EVP_DigestSignInit(Ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(FKey));
    EVP_DigestSign(Ctx, Sig, &Len, reinterpret_cast<const unsigned char *>(Body.constData()), size_t(Body.size()));
    EVP_MD_CTX_free(Ctx);
    return QByteArray(reinterpret_cast<char *>(Sig), int(Len)).toBase64();
}

void UpdaterTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    QDir().mkpath(Folder());
    QDir().mkpath(FDir.path() + QStringLiteral("/run"));
    QFile::setPermissions(FDir.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir.path() + QStringLiteral("/run")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.path() + QStringLiteral("/data")));
    QDir().mkpath(FDir.path() + QStringLiteral("/data"));
    TRegistry::SetStoreFolder(FDir.path() + QStringLiteral("/registry"));
    SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        if (OnBox)
            OnBox(Text);
        Boxes << Text;
        return Answer == 1 ? QMessageBox::Ok : QMessageBox::Cancel;
    });
}

void UpdaterTest::TearDown()
{
    SetMessageBoxHook({});
    TRegistry::SetStoreFolder(QString());
}

void UpdaterTest::WriteFile(const QString &Path, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

QByteArray UpdaterTest::ReadFile(const QString &Path) const
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

bool UpdaterTest::WaitFor(const std::function<bool()> &Done)
{
    const QDeadlineTimer Bound(20000);
    while (!Done()) {
        if (Bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// glib names a member "signals", which Qt defines as a keyword: glib comes first.
#include <libsecret/secret.h>

#include "platform/secrets/SecretStore.h"
#include "platform/classes/LibrarySymbol.h"
#include "platform/classes/OptionalLibrary.h"

#include <dlfcn.h>

namespace {

const char SecretLibrary[] = "libsecret-1.so.0";

// libsecret and what it needs are loaded with the first use of the store, not
// at the program's start.
struct TSecretApi {
    decltype(&::secret_password_lookup_sync) Lookup = nullptr;
    decltype(&::secret_password_store_sync) Store = nullptr;
    decltype(&::secret_password_clear_sync) Clear = nullptr;
    decltype(&::secret_password_free) Free = nullptr;
    decltype(&::g_error_free) ErrorFree = nullptr;
};

// Null when the library cannot be loaded: the store then holds nothing.
const TSecretApi *SecretApi()
{
    static const TSecretApi *const Api = []() -> const TSecretApi * {
        void *Library = OpenLibrary(SecretLibrary);
        if (!Library)
            return nullptr;
        static TSecretApi Table;
        if (!BindSymbol(Library, "secret_password_lookup_sync", Table.Lookup) ||
            !BindSymbol(Library, "secret_password_store_sync", Table.Store) ||
            !BindSymbol(Library, "secret_password_clear_sync", Table.Clear) ||
            !BindSymbol(Library, "secret_password_free", Table.Free) ||
            !BindSymbol(Library, "g_error_free", Table.ErrorFree))
            return nullptr;
        return &Table;
    }();
    return Api;
}

const SecretSchema *Schema()
{
    static const SecretSchema Value = {
        "org.varnel.Ovix.Password",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &Value;
}

} // namespace

bool SecretLookup(const QString &Service, const QString &Account, QString &Value)
{
    Value.clear();
    const TSecretApi *Api = SecretApi();
    if (!Api || LibraryHeldBack(SecretLibrary))
        return false;
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8();
    gchar *Password = Api->Lookup(Schema(), nullptr, &Error, "service", S.constData(), "account",
                                                  A.constData(), nullptr);
    if (Error) {
        Api->ErrorFree(Error);
        return false;
    }
    if (!Password)
        return false;
    Value = QString::fromUtf8(Password);
    Api->Free(Password);
    return true;
}

bool SecretSave(const QString &Service, const QString &Account, const QString &Value, const QString &Label,
                QString *Why)
{
    const auto Fail = [Why](const QString &Text) {
        if (Why)
            *Why = Text;
        return false;
    };
    const TSecretApi *Api = SecretApi();
    if (!Api || LibraryHeldBack(SecretLibrary))
        return Fail(MissingLibraryText(SecretLibrary, QStringLiteral("保存密码")));
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8(), V = Value.toUtf8(), L = Label.toUtf8();
    const gboolean Ok = Api->Store(Schema(), SECRET_COLLECTION_DEFAULT, L.constData(), V.constData(),
                                                   nullptr, &Error, "service", S.constData(), "account",
                                                   A.constData(), nullptr);
    if (Error) {
        const QString Message = QString::fromUtf8(Error->message ? Error->message : "");
        Api->ErrorFree(Error);
        return Fail(QStringLiteral("无法保存密码：桌面的密码库不可用（%1）。").arg(Message.left(300)));
    }
    if (!Ok)
        return Fail(QStringLiteral("无法保存密码：桌面的密码库没有保存它。"));
    return true;
}

bool SecretClear(const QString &Service, const QString &Account)
{
    const TSecretApi *Api = SecretApi();
    if (!Api || LibraryHeldBack(SecretLibrary))
        return false;
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8();
    const gboolean Ok = Api->Clear(Schema(), nullptr, &Error, "service", S.constData(), "account",
                                                   A.constData(), nullptr);
    if (Error) {
        Api->ErrorFree(Error);
        return false;
    }
    return Ok;
}

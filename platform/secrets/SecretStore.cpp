// glib names a member "signals", which Qt defines as a keyword: glib comes first.
#include <libsecret/secret.h>

#include "platform/secrets/SecretStore.h"
#include "platform/classes/LibrarySymbol.h"

#include <dlfcn.h>

namespace {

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
        void *Library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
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
    if (!Api)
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

bool SecretSave(const QString &Service, const QString &Account, const QString &Value, const QString &Label)
{
    const TSecretApi *Api = SecretApi();
    if (!Api)
        return false;
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8(), V = Value.toUtf8(), L = Label.toUtf8();
    const gboolean Ok = Api->Store(Schema(), SECRET_COLLECTION_DEFAULT, L.constData(), V.constData(),
                                                   nullptr, &Error, "service", S.constData(), "account",
                                                   A.constData(), nullptr);
    if (Error) {
        Api->ErrorFree(Error);
        return false;
    }
    return Ok;
}

bool SecretClear(const QString &Service, const QString &Account)
{
    const TSecretApi *Api = SecretApi();
    if (!Api)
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

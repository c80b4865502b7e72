// glib names a member "signals", which Qt defines as a keyword: glib comes first.
#include <libsecret/secret.h>

#include "platform/secrets/SecretStore.h"

namespace {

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
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8();
    gchar *Password = secret_password_lookup_sync(Schema(), nullptr, &Error, "service", S.constData(), "account",
                                                  A.constData(), nullptr);
    if (Error) {
        g_error_free(Error);
        return false;
    }
    if (!Password)
        return false;
    Value = QString::fromUtf8(Password);
    secret_password_free(Password);
    return true;
}

bool SecretSave(const QString &Service, const QString &Account, const QString &Value, const QString &Label)
{
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8(), V = Value.toUtf8(), L = Label.toUtf8();
    const gboolean Ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, L.constData(), V.constData(),
                                                   nullptr, &Error, "service", S.constData(), "account",
                                                   A.constData(), nullptr);
    if (Error) {
        g_error_free(Error);
        return false;
    }
    return Ok;
}

bool SecretClear(const QString &Service, const QString &Account)
{
    GError *Error = nullptr;
    const QByteArray S = Service.toUtf8(), A = Account.toUtf8();
    const gboolean Ok = secret_password_clear_sync(Schema(), nullptr, &Error, "service", S.constData(), "account",
                                                   A.constData(), nullptr);
    if (Error) {
        g_error_free(Error);
        return false;
    }
    return Ok;
}

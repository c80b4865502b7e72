#include "platform/crypto/Signature.h"

#include <openssl/evp.h>

#include <memory>

bool VerifyEd25519(const QByteArray &Message, const QByteArray &Signature, const QByteArray &PublicKey)
{
    if (Signature.size() != 64 || PublicKey.size() != 32)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(PublicKey.constData()), 32),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!Key || !Context || EVP_DigestVerifyInit(Context.get(), nullptr, nullptr, nullptr, Key.get()) != 1)
        return false;
    return EVP_DigestVerify(Context.get(), reinterpret_cast<const unsigned char *>(Signature.constData()),
                            size_t(Signature.size()), reinterpret_cast<const unsigned char *>(Message.constData()),
                            size_t(Message.size())) == 1;
}

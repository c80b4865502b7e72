#include "platform/crypto/Signature.h"
#include "platform/classes/LibrarySymbol.h"
#include "platform/classes/OptionalLibrary.h"

#include <openssl/evp.h>

#include <dlfcn.h>
#include <memory>

namespace {

const char CryptoLibrary[] = "libcrypto.so.3";

// libcrypto is loaded with the first check of a signature, not at the
// program's start.
struct TCryptoApi {
    decltype(&::EVP_PKEY_new_raw_public_key) PkeyNewRawPublicKey = nullptr;
    decltype(&::EVP_PKEY_free) PkeyFree = nullptr;
    decltype(&::EVP_MD_CTX_new) MdCtxNew = nullptr;
    decltype(&::EVP_MD_CTX_free) MdCtxFree = nullptr;
    decltype(&::EVP_DigestVerifyInit) DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) DigestVerify = nullptr;
};

// Null when the library cannot be loaded: no signature is then valid.
const TCryptoApi *CryptoApi()
{
    static const TCryptoApi *const Api = []() -> const TCryptoApi * {
        void *Library = OpenLibrary(CryptoLibrary);
        if (!Library)
            return nullptr;
        static TCryptoApi Table;
        if (!BindSymbol(Library, "EVP_PKEY_new_raw_public_key", Table.PkeyNewRawPublicKey) ||
            !BindSymbol(Library, "EVP_PKEY_free", Table.PkeyFree) ||
            !BindSymbol(Library, "EVP_MD_CTX_new", Table.MdCtxNew) ||
            !BindSymbol(Library, "EVP_MD_CTX_free", Table.MdCtxFree) ||
            !BindSymbol(Library, "EVP_DigestVerifyInit", Table.DigestVerifyInit) ||
            !BindSymbol(Library, "EVP_DigestVerify", Table.DigestVerify))
            return nullptr;
        return &Table;
    }();
    return Api;
}

} // namespace

QString SignatureLibraryMissing()
{
    if (CryptoApi() && !LibraryHeldBack(CryptoLibrary))
        return QString();
    return MissingLibraryText(CryptoLibrary, QStringLiteral("校验数字签名"));
}

bool VerifyEd25519(const QByteArray &Message, const QByteArray &Signature, const QByteArray &PublicKey)
{
    if (Signature.size() != 64 || PublicKey.size() != 32)
        return false;
    const TCryptoApi *Api = CryptoApi();
    if (!Api || LibraryHeldBack(CryptoLibrary))
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&::EVP_PKEY_free)> Key(
        Api->PkeyNewRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                 reinterpret_cast<const unsigned char *>(PublicKey.constData()), 32),
        Api->PkeyFree);
    std::unique_ptr<EVP_MD_CTX, decltype(&::EVP_MD_CTX_free)> Context(Api->MdCtxNew(), Api->MdCtxFree);
    if (!Key || !Context || Api->DigestVerifyInit(Context.get(), nullptr, nullptr, nullptr, Key.get()) != 1)
        return false;
    return Api->DigestVerify(Context.get(), reinterpret_cast<const unsigned char *>(Signature.constData()),
                             size_t(Signature.size()),
                             reinterpret_cast<const unsigned char *>(Message.constData()),
                             size_t(Message.size())) == 1;
}

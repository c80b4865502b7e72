#pragma once
// Detached Ed25519 signatures over OpenSSL's libcrypto (loaded with the first check).
#include <QByteArray>
#include <QString>

// True when Signature (64 bytes) is PublicKey's (32 bytes) signature of Message.
bool VerifyEd25519(const QByteArray &Message, const QByteArray &Signature, const QByteArray &PublicKey);

// Empty when signatures can be checked; otherwise the words that name the
// missing library (every check then fails).
QString SignatureLibraryMissing();

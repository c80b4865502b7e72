#pragma once
// What makes downloaded update files trustworthy: update lists travel over
// HTTPS (plain HTTP only to 127.0.0.1), each list comes with a detached
// Ed25519 signature, and every listed file carries its SHA-256, checked before
// it is copied or run. Listed paths stay below their destination folder.
//
// Signature: the address of the list with ".sig" appended to its path (the
// query kept); its body is the base64 of the 64-byte signature of the list's
// text without leading and trailing white space. The public key is the
// setting "OvixSetup.ini" [Update] PublicKey (base64 of the 32-byte key); the
// update host is [Update] Host.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

struct TUpdateSettings {
    QString Host;          // base address without a trailing '/'
    QByteArray PublicKey;  // base64
};
// No host is built in: without [Update] Host and PublicKey nothing is asked
// (IsServiceConfigured with osUpdate).
TUpdateSettings ReadUpdateSettings(const QString &ProgramFolder);

// https, or http to 127.0.0.1.
bool IsUpdateAddressAllowed(const QString &Url);
// The signature's address for a list address.
QString SignatureAddress(const QString &Url);
// True when Signature (base64, surrounding blanks ignored) is Key's signature
// of Text with its surrounding white space removed.
bool VerifyUpdateSignature(const QByteArray &Text, const QByteArray &Signature, const QByteArray &Key);
// Lower-case hex SHA-256 of the file; empty when it cannot be read.
QByteArray FileSha256(const QString &FileName);
// 64 hex digits.
bool IsSha256Text(const QString &Text);
// A relative path of '/'-separated names with no ".." or "." step, no '\',
// no ':' and nothing empty.
bool IsConfinedPath(const QString &Path);

// Puts Source's bytes in place of Target: copied to a file beside Target, given
// Permissions, checked against Hash (lower-case hex SHA-256) there and only then
// renamed over Target, so what lands is what was checked. True when done.
bool PutVerifiedCopy(const QString &Source, const QString &Target, const QByteArray &Hash,
                     QFile::Permissions Permissions);

// A file the updater hands to the shell, with the hash its bytes must have
// when it is handed over.
struct TVerifiedFile {
    QString File;
    QByteArray Hash;
};
// Opens File only when its bytes are still the listed ones, checked right
// before it is opened. True when Open was called.
bool OpenVerified(const TVerifiedFile &Entry, const std::function<void(const QString &File)> &Open);

#pragma once
// The registry: keys of typed values under a few roots, kept in files of our own under the
// user's configuration folder ($XDG_CONFIG_HOME/Varnel/, one file per root).
//
// Key and value names compare without regard to letter case and keep the case they were
// created with. Keys are paths such as "Software\\Varnel\\Ovix"; '\' and '/' both separate.
// A leading separator makes a path absolute (from the root); otherwise it is relative to the
// open key, or to the root when none is open.
//
// Every write goes to the file at once, through a temporary file renamed over it. A TRegistry
// object belongs to one thread; any number of them may work at once (the store is locked).
// Between processes the last writer wins.
#include "platform/rtl/SysUtils.h"
#include <QString>
#include <QStringList>
#include <cstdint>

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;  // the profiles: ".DEFAULT" is the logon desktop's

class TRegistry {
public:
    TRegistry() = default;
    ~TRegistry() = default;
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Changing the root closes the open key. Only the four roots above exist.
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY Value);
    // Path of the open key without a leading separator, "" when none is open.
    const QString &CurrentPath() const { return FCurrentPath; }

    // Opens Key (created with its parents when CanCreate); false when missing or invalid.
    bool OpenKey(const QString &Key, bool CanCreate);
    // Opens an existing key for reading; writes through it fail.
    bool OpenKeyReadOnly(const QString &Key);
    void CloseKey();
    bool KeyExists(const QString &Key);
    // Deletes Key with all its subkeys and values.
    bool DeleteKey(const QString &Key);

    // Values of the open key. Name "" is the key's default value.
    bool ValueExists(const QString &Name);
    bool DeleteValue(const QString &Name);
    // Missing value: "". A value of another type raises ERegistryException
    // "Invalid data type for '%s'".
    QString ReadString(const QString &Name);
    // Missing value: ERegistryException "Failed to get data for '%s'"; another type:
    // "Invalid data type for '%s'".
    int32_t ReadInteger(const QString &Name);
    bool ReadBool(const QString &Name);           // an integer value, non-zero = true
    double ReadFloat(const QString &Name);        // an 8-byte binary value
    // Writes replace any value of the name, whatever its type. Without an open, writable key,
    // or when the store cannot be saved: ERegistryException "Failed to set data for '%s'".
    void WriteString(const QString &Name, const QString &Value);  // stops at a NUL character
    void WriteInteger(const QString &Name, int32_t Value);
    void WriteBool(const QString &Name, bool Value);
    void WriteFloat(const QString &Name, double Value);

    // Names of the open key's values (in the order they were first written) and subkeys
    // (alphabetical); empty without an open key.
    void GetValueNames(QStringList &Strings);
    void GetKeyNames(QStringList &Strings);

    // Folder of the store files. Set by SetStoreFolder (an empty text drops the setting), else
    // the environment variable OVIX_REGISTRY_DIR, else the configuration folder + "/Varnel".
    static void SetStoreFolder(const QString &Folder);
    static QString StoreFolder();
    // The store file of a root ("" for an unknown root).
    static QString StoreFile(HKEY Root);
    // Why this thread's last failed save of a store failed, as an errno value
    // (0 before any failure).
    static int LastWriteError();

private:
    HKEY FRootKey = HKEY_CURRENT_USER;
    QString FCurrentPath;
    bool FKeyOpen = false;
    bool FReadOnly = false;
};

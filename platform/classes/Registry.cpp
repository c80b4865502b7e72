#include "platform/classes/Registry.h"
#include "platform/files/CommitSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

// Store file format (UTF-8 text), one file per root:
//
//   [Software\Varnel\Ovix]
//   "dbCache"="/home/me/cache"
//   "ThumbSize"=dword:00000078
//   "Zoom"=hex:00,00,00,00,00,00,f0,3f
//
// A section names a key by its path from the root ("[]" is the root itself); every key is
// listed, empty ones too. Value names and strings are quoted with the escapes \\ \" \n \r \t
// and \uXXXX. Lines that do not parse are skipped.

namespace {

enum class TRegDataType { rdString, rdInteger, rdBinary };

struct TRegValue {
    QString Name;
    TRegDataType Type = TRegDataType::rdString;
    QString Text;
    int32_t Integer = 0;
    QByteArray Binary;
};

struct TRegNode {
    QString Name;
    std::vector<TRegValue> Values;                            // in the order first written
    std::map<QString, std::unique_ptr<TRegNode>> Keys;        // by case-folded name

    TRegValue *FindValue(const QString &ValueName)
    {
        const QString Folded = ValueName.toCaseFolded();
        for (TRegValue &Value : Values)
            if (Value.Name.toCaseFolded() == Folded)
                return &Value;
        return nullptr;
    }
    TRegNode *FindKey(const QString &KeyName) const
    {
        const auto It = Keys.find(KeyName.toCaseFolded());
        return It == Keys.end() ? nullptr : It->second.get();
    }
    TRegNode *AddKey(const QString &KeyName)
    {
        auto &Slot = Keys[KeyName.toCaseFolded()];
        if (!Slot) {
            Slot = std::make_unique<TRegNode>();
            Slot->Name = KeyName;
        }
        return Slot.get();
    }
};

// One store file and what was last read from or written to it.
struct TRegStore {
    QString FilePath;
    TRegNode Root;
    bool Loaded = false;
    bool LoadFailed = false; // the file exists but cannot be read: writes are refused
    bool Exists = false;
    struct stat Identity {};
};

std::mutex StoreLock;
// Why this thread's last store write failed (an errno value).
thread_local int LastSaveErrno = 0;
QString FolderOverride;
std::map<QString, TRegStore> Stores;

QString RootFileName(HKEY Root)
{
    switch (Root) {
    case HKEY_CURRENT_USER:
        return QStringLiteral("user.reg");
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("classes.reg");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("machine.reg");
    case HKEY_USERS:
        return QStringLiteral("users.reg");
    default:
        return QString();
    }
}

QString StoreFolderLocked()
{
    if (!FolderOverride.isEmpty())
        return FolderOverride;
    const QString Env = qEnvironmentVariable("OVIX_REGISTRY_DIR");
    if (!Env.isEmpty())
        return Env;
    QString Config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (Config.isEmpty())
        Config = QDir::homePath() + QStringLiteral("/.config");
    return Config + QStringLiteral("/Varnel");
}

// ---- text form ----

QString Quote(const QString &Text)
{
    QString Result;
    Result.reserve(Text.size() + 2);
    Result += QLatin1Char('"');
    for (const QChar C : Text) {
        const char16_t U = C.unicode();
        switch (U) {
        case u'\\': Result += QLatin1String("\\\\"); break;
        case u'"': Result += QLatin1String("\\\""); break;
        case u'\n': Result += QLatin1String("\\n"); break;
        case u'\r': Result += QLatin1String("\\r"); break;
        case u'\t': Result += QLatin1String("\\t"); break;
        default:
            if (U < 0x20 || U == 0x7F)
                Result += QStringLiteral("\\u%1").arg(int(U), 4, 16, QLatin1Char('0'));
            else
                Result += C;
        }
    }
    Result += QLatin1Char('"');
    return Result;
}

// Reads a quoted text starting at Line[Pos] == '"'; Pos ends after the closing quote.
bool Unquote(const QString &Line, qsizetype &Pos, QString &Text)
{
    if (Pos >= Line.size() || Line[Pos] != QLatin1Char('"'))
        return false;
    Text.clear();
    for (++Pos; Pos < Line.size(); ++Pos) {
        const QChar C = Line[Pos];
        if (C == QLatin1Char('"')) {
            ++Pos;
            return true;
        }
        if (C != QLatin1Char('\\')) {
            Text += C;
            continue;
        }
        if (++Pos >= Line.size())
            return false;
        switch (Line[Pos].unicode()) {
        case u'n': Text += QLatin1Char('\n'); break;
        case u'r': Text += QLatin1Char('\r'); break;
        case u't': Text += QLatin1Char('\t'); break;
        case u'u': {
            bool Ok = false;
            const uint Code = Line.mid(Pos + 1, 4).toUInt(&Ok, 16);
            if (!Ok || Pos + 4 >= Line.size())
                return false;
            Text += QChar(char16_t(Code));
            Pos += 4;
            break;
        }
        default: Text += Line[Pos]; break; // \\ and \"
        }
    }
    return false;
}

bool ValidKeyName(const QString &Name)
{
    for (const QChar C : Name)
        if (C.unicode() < 0x20 || C.unicode() == 0x7F)
            return false;
    return !Name.isEmpty();
}

QStringList SplitKeyPath(const QString &Path)
{
    QString Normal = Path;
    Normal.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return Normal.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool ParseValue(const QString &Line, TRegValue &Value)
{
    qsizetype Pos = 0;
    if (!Unquote(Line, Pos, Value.Name) || Pos >= Line.size() || Line[Pos] != QLatin1Char('='))
        return false;
    ++Pos;
    const QString Rest = Line.mid(Pos);
    if (Rest.startsWith(QLatin1Char('"'))) {
        qsizetype TextPos = Pos;
        Value.Type = TRegDataType::rdString;
        return Unquote(Line, TextPos, Value.Text) && TextPos == Line.size();
    }
    if (Rest.startsWith(QLatin1String("dword:"))) {
        const QString Digits = Rest.mid(6);
        bool Ok = false;
        const uint Number = Digits.toUInt(&Ok, 16);
        if (!Ok || Digits.size() > 8)
            return false;
        Value.Type = TRegDataType::rdInteger;
        Value.Integer = int32_t(Number);
        return true;
    }
    if (Rest.startsWith(QLatin1String("hex:"))) {
        Value.Type = TRegDataType::rdBinary;
        Value.Binary.clear();
        const QString Bytes = Rest.mid(4);
        if (Bytes.isEmpty())
            return true;
        for (const QString &Byte : Bytes.split(QLatin1Char(','))) {
            bool Ok = false;
            const uint B = Byte.toUInt(&Ok, 16);
            if (!Ok || Byte.size() != 2)
                return false;
            Value.Binary.append(char(B));
        }
        return true;
    }
    return false;
}

void ParseStore(const QString &Text, TRegNode &Root)
{
    TRegNode *Current = nullptr; // values before the first section are dropped
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    for (QString Line : Lines) {
        if (Line.endsWith(QLatin1Char('\r')))
            Line.chop(1);
        if (Line.isEmpty() || Line.startsWith(QLatin1Char(';')) || Line.startsWith(QLatin1Char('#')))
            continue;
        if (Line.startsWith(QLatin1Char('['))) {
            Current = nullptr;
            if (!Line.endsWith(QLatin1Char(']')))
                continue;
            TRegNode *Node = &Root;
            bool Ok = true;
            for (const QString &Part : SplitKeyPath(Line.mid(1, Line.size() - 2))) {
                if (!ValidKeyName(Part)) {
                    Ok = false;
                    break;
                }
                Node = Node->AddKey(Part);
            }
            if (Ok)
                Current = Node;
            continue;
        }
        TRegValue Value;
        if (Current == nullptr || !ParseValue(Line, Value))
            continue;
        if (TRegValue *Old = Current->FindValue(Value.Name))
            *Old = std::move(Value);
        else
            Current->Values.push_back(std::move(Value));
    }
}

void WriteNode(const TRegNode &Node, const QString &Path, QString &Out)
{
    if (!Path.isEmpty() || !Node.Values.empty()) {
        Out += QLatin1Char('[') + Path + QLatin1String("]\n");
        for (const TRegValue &Value : Node.Values) {
            Out += Quote(Value.Name) + QLatin1Char('=');
            switch (Value.Type) {
            case TRegDataType::rdString:
                Out += Quote(Value.Text);
                break;
            case TRegDataType::rdInteger:
                Out += QStringLiteral("dword:%1").arg(uint32_t(Value.Integer), 8, 16, QLatin1Char('0'));
                break;
            case TRegDataType::rdBinary: {
                Out += QLatin1String("hex:");
                QStringList Bytes;
                for (const char B : Value.Binary)
                    Bytes += QStringLiteral("%1").arg(uint8_t(B), 2, 16, QLatin1Char('0'));
                Out += Bytes.join(QLatin1Char(','));
                break;
            }
            }
            Out += QLatin1Char('\n');
        }
        Out += QLatin1Char('\n');
    }
    for (const auto &Entry : Node.Keys) {
        const TRegNode &Child = *Entry.second;
        WriteNode(Child, Path.isEmpty() ? Child.Name : Path + QLatin1Char('\\') + Child.Name, Out);
    }
}

// ---- the store files ----

bool SameIdentity(const struct stat &A, const struct stat &B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino && A.st_size == B.st_size
        && A.st_mtim.tv_sec == B.st_mtim.tv_sec && A.st_mtim.tv_nsec == B.st_mtim.tv_nsec;
}

void RememberIdentity(TRegStore &Store)
{
    struct stat St;
    Store.Exists = ::stat(QFile::encodeName(Store.FilePath).constData(), &St) == 0;
    if (Store.Exists)
        Store.Identity = St;
    else
        Store.Identity = {};
}

// Brings the store up to date with its file (another object or process may have written it).
void Sync(TRegStore &Store)
{
    struct stat St;
    const bool Exists = ::stat(QFile::encodeName(Store.FilePath).constData(), &St) == 0;
    if (Store.Loaded && Exists == Store.Exists && (!Exists || SameIdentity(St, Store.Identity)))
        return;
    Store.Root = TRegNode();
    Store.LoadFailed = false;
    Store.Loaded = true;
    Store.Exists = Exists;
    Store.Identity = {};
    if (!Exists)
        return;
    Store.Identity = St;
    QFile File(Store.FilePath);
    if (!File.open(QIODevice::ReadOnly)) {
        Store.LoadFailed = true;
        return;
    }
    ParseStore(QString::fromUtf8(File.readAll()), Store.Root);
}

// Writes the whole store through a temporary file. On failure the memory copy is dropped, so
// the next call reads the file as it stands.
bool Save(TRegStore &Store)
{
    errno = 0;
    bool Ok = !Store.LoadFailed && QDir().mkpath(QFileInfo(Store.FilePath).absolutePath());
    if (Ok) {
        QString Text = QStringLiteral("; Ovix registry store\n\n");
        WriteNode(Store.Root, QString(), Text);
        const QByteArray Bytes = Text.toUtf8();
        QSaveFile File(Store.FilePath);
        // The store may hold account records: readable by its owner only.
        Ok = File.open(QIODevice::WriteOnly)
            && File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && File.write(Bytes) == Bytes.size() && CommitSaveFile(File);
    }
    if (Ok) {
        RememberIdentity(Store);
    } else {
        LastSaveErrno = errno != 0 ? errno : EIO;
        Store.Loaded = false;
    }
    return Ok;
}

TRegStore *StoreFor(HKEY Root)
{
    const QString Name = RootFileName(Root);
    if (Name.isEmpty())
        return nullptr;
    const QString Path = StoreFolderLocked() + QLatin1Char('/') + Name;
    TRegStore &Store = Stores[Path];
    Store.FilePath = Path;
    Sync(Store);
    return &Store;
}

TRegNode *FindNode(TRegNode &Root, const QStringList &Path)
{
    TRegNode *Node = &Root;
    for (const QString &Part : Path) {
        Node = Node->FindKey(Part);
        if (Node == nullptr)
            return nullptr;
    }
    return Node;
}

[[noreturn]] void InvalidType(const QString &Name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(Name));
}

[[noreturn]] void GetDataFailed(const QString &Name)
{
    throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(Name));
}

[[noreturn]] void SetDataFailed(const QString &Name)
{
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Name));
}

} // namespace

// ---- TRegistry ----

void TRegistry::SetStoreFolder(const QString &Folder)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    FolderOverride = Folder;
}

QString TRegistry::StoreFolder()
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    return StoreFolderLocked();
}

QString TRegistry::StoreFile(HKEY Root)
{
    const QString Name = RootFileName(Root);
    return Name.isEmpty() ? QString() : StoreFolder() + QLatin1Char('/') + Name;
}

int TRegistry::LastWriteError()
{
    return LastSaveErrno;
}

void TRegistry::SetRootKey(HKEY Value)
{
    if (Value == FRootKey)
        return;
    FRootKey = Value;
    CloseKey();
}

// Turns a key text into segments from the root; false when a segment is not a valid name.
static bool ResolveKey(const QString &Key, bool KeyOpen, const QString &CurrentPath, QStringList &Path)
{
    const bool Absolute = Key.startsWith(QLatin1Char('\\')) || Key.startsWith(QLatin1Char('/'));
    Path = (!Absolute && KeyOpen) ? SplitKeyPath(CurrentPath) : QStringList();
    for (const QString &Part : SplitKeyPath(Key)) {
        if (!ValidKeyName(Part))
            return false;
        Path += Part;
    }
    return true;
}

bool TRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = StoreFor(FRootKey);
    QStringList Path;
    if (Store == nullptr || !ResolveKey(Key, FKeyOpen, FCurrentPath, Path))
        return false;
    if (FindNode(Store->Root, Path) == nullptr) {
        if (!CanCreate || Store->LoadFailed)
            return false;
        TRegNode *Node = &Store->Root;
        for (const QString &Part : Path)
            Node = Node->AddKey(Part);
        if (!Save(*Store))
            return false;
    }
    FKeyOpen = true;
    FReadOnly = false;
    FCurrentPath = Path.join(QLatin1Char('\\'));
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &Key)
{
    if (!OpenKey(Key, false))
        return false;
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    FKeyOpen = false;
    FReadOnly = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString &Key)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = StoreFor(FRootKey);
    QStringList Path;
    return Store != nullptr && ResolveKey(Key, FKeyOpen, FCurrentPath, Path)
        && FindNode(Store->Root, Path) != nullptr;
}

bool TRegistry::DeleteKey(const QString &Key)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = StoreFor(FRootKey);
    QStringList Path;
    if (Store == nullptr || Store->LoadFailed || !ResolveKey(Key, FKeyOpen, FCurrentPath, Path)
        || Path.isEmpty())
        return false;
    const QString Last = Path.takeLast();
    TRegNode *Parent = FindNode(Store->Root, Path);
    if (Parent == nullptr || Parent->Keys.erase(Last.toCaseFolded()) == 0)
        return false;
    return Save(*Store);
}

// The open key's node, or none (no key open, or the key was deleted). The caller holds StoreLock.
static TRegNode *OpenNode(bool KeyOpen, HKEY Root, const QString &CurrentPath, TRegStore *&Store)
{
    Store = KeyOpen ? StoreFor(Root) : nullptr;
    return Store ? FindNode(Store->Root, SplitKeyPath(CurrentPath)) : nullptr;
}

bool TRegistry::ValueExists(const QString &Name)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    return Node != nullptr && Node->FindValue(Name) != nullptr;
}

bool TRegistry::DeleteValue(const QString &Name)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    if (Node == nullptr || FReadOnly || Store->LoadFailed)
        return false;
    const QString Folded = Name.toCaseFolded();
    for (auto It = Node->Values.begin(); It != Node->Values.end(); ++It)
        if (It->Name.toCaseFolded() == Folded) {
            Node->Values.erase(It);
            return Save(*Store);
        }
    return false;
}

QString TRegistry::ReadString(const QString &Name)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    const TRegValue *Value = Node ? Node->FindValue(Name) : nullptr;
    if (Value == nullptr)
        return QString();
    if (Value->Type == TRegDataType::rdString)
        return Value->Text;
    // An empty binary value reads as an empty text; anything else of another type is an error.
    if (Value->Type == TRegDataType::rdBinary && Value->Binary.isEmpty())
        return QString();
    InvalidType(Name);
}

int32_t TRegistry::ReadInteger(const QString &Name)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    const TRegValue *Value = Node ? Node->FindValue(Name) : nullptr;
    if (Value == nullptr)
        GetDataFailed(Name);
    if (Value->Type != TRegDataType::rdInteger)
        InvalidType(Name);
    return Value->Integer;
}

bool TRegistry::ReadBool(const QString &Name)
{
    return ReadInteger(Name) != 0;
}

double TRegistry::ReadFloat(const QString &Name)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    const TRegValue *Value = Node ? Node->FindValue(Name) : nullptr;
    if (Value == nullptr)
        GetDataFailed(Name);
    if (Value->Type != TRegDataType::rdBinary || Value->Binary.size() != qsizetype(sizeof(double)))
        InvalidType(Name);
    const quint64 Bits = qFromLittleEndian<quint64>(Value->Binary.constData());
    double Result;
    std::memcpy(&Result, &Bits, sizeof Result);
    return Result;
}

// Stores Value under Name in the open key and saves, or raises "Failed to set data".
static void PutValue(bool KeyOpen, bool ReadOnly, HKEY Root, const QString &CurrentPath, TRegValue Value)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(KeyOpen && !ReadOnly, Root, CurrentPath, Store);
    if (Node == nullptr || Store->LoadFailed)
        SetDataFailed(Value.Name);
    const QString Name = Value.Name;
    if (TRegValue *Old = Node->FindValue(Name)) {
        Value.Name = Old->Name; // keeps the case it was created with
        *Old = std::move(Value);
    } else {
        Node->Values.push_back(std::move(Value));
    }
    if (!Save(*Store))
        SetDataFailed(Name);
}

void TRegistry::WriteString(const QString &Name, const QString &Value)
{
    TRegValue Data;
    Data.Name = Name;
    Data.Type = TRegDataType::rdString;
    const qsizetype Nul = Value.indexOf(QChar(0));
    Data.Text = Nul < 0 ? Value : Value.left(Nul);
    PutValue(FKeyOpen, FReadOnly, FRootKey, FCurrentPath, std::move(Data));
}

void TRegistry::WriteInteger(const QString &Name, int32_t Value)
{
    TRegValue Data;
    Data.Name = Name;
    Data.Type = TRegDataType::rdInteger;
    Data.Integer = Value;
    PutValue(FKeyOpen, FReadOnly, FRootKey, FCurrentPath, std::move(Data));
}

void TRegistry::WriteBool(const QString &Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteFloat(const QString &Name, double Value)
{
    TRegValue Data;
    Data.Name = Name;
    Data.Type = TRegDataType::rdBinary;
    quint64 Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    Data.Binary.resize(sizeof Bits);
    qToLittleEndian(Bits, Data.Binary.data());
    PutValue(FKeyOpen, FReadOnly, FRootKey, FCurrentPath, std::move(Data));
}

void TRegistry::GetValueNames(QStringList &Strings)
{
    Strings.clear();
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    if (Node != nullptr)
        for (const TRegValue &Value : Node->Values)
            Strings += Value.Name;
}

void TRegistry::GetKeyNames(QStringList &Strings)
{
    Strings.clear();
    std::lock_guard<std::mutex> Guard(StoreLock);
    TRegStore *Store = nullptr;
    TRegNode *Node = OpenNode(FKeyOpen, FRootKey, FCurrentPath, Store);
    if (Node != nullptr)
        for (const auto &Entry : Node->Keys)
            Strings += Entry.second->Name;
}

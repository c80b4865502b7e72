#include "processing/psfilter/PSPIPL.h"

#include "core/mhQuickIni.h"
#include "platform/psfilter/PIFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t VendorHost = FourCC("8BIM");
constexpr int MaxResources = 4096;

uint32_t ReadU32(const QByteArray &Data, qsizetype Pos)
{
    if (Pos < 0 || Pos > Data.size() - 4)
        throw EPIPLError(QStringLiteral("Truncated module data"));
    const auto *P = reinterpret_cast<const uint8_t *>(Data.constData()) + Pos;
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

uint16_t ReadU16(const QByteArray &Data, qsizetype Pos)
{
    if (Pos < 0 || Pos > Data.size() - 2)
        throw EPIPLError(QStringLiteral("Truncated module data"));
    const auto *P = reinterpret_cast<const uint8_t *>(Data.constData()) + Pos;
    return uint16_t(P[0] | P[1] << 8);
}

// Zero-terminated bytes at Pos (to the end of Data at most).
AnsiString ZeroTerminated(const QByteArray &Data, qsizetype Pos)
{
    if (Pos < 0 || Pos >= Data.size())
        return AnsiString();
    const qsizetype End = Data.indexOf('\0', Pos);
    return AnsiString(Data.constData() + Pos, size_t((End < 0 ? Data.size() : End) - Pos));
}

AnsiString LengthPrefixed(const QByteArray *Data)
{
    if (!Data || Data->isEmpty())
        return AnsiString();
    const int Length = std::min<int>(uint8_t(Data->at(0)), int(Data->size()) - 1);
    return AnsiString(Data->constData() + 1, size_t(Length));
}

} // namespace

// ---- entries ----

const QByteArray *TPIPLManager::GetProperty(uint32_t Key) const
{
    for (const TPIPLProperty &Property : Properties)
        if (Property.Key == Key)
            return &Property.Data;
    return nullptr;
}

AnsiString TPIPLManager::GetCategory() const
{
    return LengthPrefixed(GetProperty(FourCC("catg")));
}

AnsiString TPIPLManager::GetFilterName() const
{
    return LengthPrefixed(GetProperty(FourCC("name")));
}

AnsiString TPIPLManager::GetEntryPoint() const
{
    const QByteArray *Data = GetProperty(FourCC("wx86"));
    return Data ? ZeroTerminated(*Data, 0) : AnsiString();
}

void TPIPLManager::SetStringProperty(uint32_t Key, const AnsiString &Value, bool LengthByte)
{
    TPIPLProperty Property;
    Property.Vendor = VendorHost;
    Property.Key = Key;
    if (LengthByte) {
        const AnsiString Text = Value.substr(0, 255);
        Property.Data.append(char(uint8_t(Text.size())));
        Property.Data.append(Text.data(), qsizetype(Text.size()));
    } else {
        Property.Data = QByteArray(Value.data(), qsizetype(Value.size()));
    }
    for (TPIPLProperty &Existing : Properties)
        if (Existing.Key == Key) {
            Existing = Property;
            return;
        }
    Properties.push_back(Property);
}

void TPIPLManager::SetCategory(const AnsiString &Value)
{
    SetStringProperty(FourCC("catg"), Value, true);
}

void TPIPLManager::SetFilterName(const AnsiString &Value)
{
    SetStringProperty(FourCC("name"), Value, true);
}

void TPIPLManager::SetEntryPoint(const AnsiString &Value)
{
    SetStringProperty(FourCC("wx86"), Value, false);
}

void TPIPLManager::ReadPiPL(const QByteArray &Resource)
{
    Properties.clear();
    // A 16-bit value, the version, the count, then the records.
    qsizetype Pos = 2;
    ReadU32(Resource, Pos);
    const uint32_t Count = ReadU32(Resource, Pos + 4);
    Pos += 8;
    // Each record takes 16 bytes at least: the count cannot exceed the data.
    if (Count > uint32_t(Resource.size() / 16))
        throw EPIPLError(QStringLiteral("Bad property count"));
    for (uint32_t I = 0; I < Count; ++I) {
        TPIPLProperty Property;
        Property.Vendor = ReadU32(Resource, Pos);
        Property.Key = ReadU32(Resource, Pos + 4);
        Property.Id = int32_t(ReadU32(Resource, Pos + 8));
        const uint32_t Length = ReadU32(Resource, Pos + 12);
        Pos += 16;
        if (Length > uint32_t(Resource.size() - Pos))
            throw EPIPLError(QStringLiteral("Property data past the resource"));
        Property.Data = Resource.mid(Pos, qsizetype(Length));
        Properties.push_back(std::move(Property));
        Pos += (qsizetype(Length) + 3) & ~qsizetype(3);
    }
}

int ComparePlugins(const TPIPLManager &A, const TPIPLManager &B)
{
    const int Category = A.GetCategory().compare(B.GetCategory());
    if (Category != 0)
        return Category;
    return A.GetFilterName().compare(B.GetFilterName());
}

// ---- PE resources ----

namespace {

struct TSection {
    uint32_t VirtualAddress, Size, RawPointer, RawSize;
};

struct TPEImage {
    const QByteArray &Data;
    std::vector<TSection> Sections;
    qsizetype ResourceBase = 0;  // file offset of the resource tree
    uint32_t ResourceSize = 0;

    // File offset of an RVA with Length bytes inside one section's raw data.
    qsizetype Offset(uint32_t Rva, uint32_t Length) const
    {
        for (const TSection &Section : Sections) {
            if (Rva < Section.VirtualAddress || Rva - Section.VirtualAddress >= std::max(Section.Size, Section.RawSize))
                continue;
            const uint64_t Inside = Rva - Section.VirtualAddress;
            if (Inside + Length > Section.RawSize)
                break;
            const uint64_t Pos = uint64_t(Section.RawPointer) + Inside;
            if (Pos + Length > uint64_t(Data.size()))
                break;
            return qsizetype(Pos);
        }
        throw EPIPLError(QStringLiteral("Resource outside the module's sections"));
    }

    // Offset inside the resource tree, checked against it.
    qsizetype TreeOffset(uint32_t Relative, uint32_t Length) const
    {
        if (uint64_t(Relative) + Length > ResourceSize)
            throw EPIPLError(QStringLiteral("Resource tree entry out of bounds"));
        return ResourceBase + qsizetype(Relative);
    }

    QString EntryName(uint32_t NameField) const
    {
        const qsizetype Pos = TreeOffset(NameField & 0x7FFFFFFF, 2);
        const uint16_t Length = ReadU16(Data, Pos);
        TreeOffset((NameField & 0x7FFFFFFF) + 2, uint32_t(Length) * 2);
        QString Name(Length, QChar());
        for (int I = 0; I < Length; ++I)
            Name[I] = QChar(ReadU16(Data, Pos + 2 + 2 * I));
        return Name;
    }

    struct TEntry {
        uint32_t Name, Target;
    };
    // Entries may point at one directory many times: the whole walk has a budget.
    mutable uint32_t Visited = 0;
    std::vector<TEntry> Directory(uint32_t Relative) const
    {
        const qsizetype Pos = TreeOffset(Relative, 16);
        const uint32_t Count = uint32_t(ReadU16(Data, Pos + 12)) + ReadU16(Data, Pos + 14);
        Visited += Count + 1;
        if (Visited > 1u << 16)
            throw EPIPLError(QStringLiteral("Resource tree too large"));
        TreeOffset(Relative + 16, Count * 8);
        std::vector<TEntry> Entries;
        for (uint32_t I = 0; I < Count; ++I)
            Entries.push_back({ReadU32(Data, Pos + 16 + 8 * I), ReadU32(Data, Pos + 20 + 8 * I)});
        return Entries;
    }
};

} // namespace

std::vector<TPEResource> ReadPEResources(const QByteArray &Data)
{
    if (Data.size() < 64 || Data[0] != 'M' || Data[1] != 'Z')
        throw EPIPLError(QStringLiteral("Not a module"));
    const qsizetype Pe = ReadU32(Data, 0x3C);
    if (ReadU32(Data, Pe) != 0x00004550)
        throw EPIPLError(QStringLiteral("Not a PE module"));
    const uint16_t SectionCount = ReadU16(Data, Pe + 6);
    const uint16_t OptionalSize = ReadU16(Data, Pe + 20);
    const qsizetype Optional = Pe + 24;
    const uint16_t Magic = ReadU16(Data, Optional);
    if (Magic != 0x10B && Magic != 0x20B)
        throw EPIPLError(QStringLiteral("Unknown optional header"));
    const qsizetype DirCountPos = Optional + (Magic == 0x10B ? 92 : 108);
    TPEImage Image{Data, {}};
    std::vector<TPEResource> Resources;
    if (ReadU32(Data, DirCountPos) < 3 || DirCountPos + 4 + 3 * 8 > Optional + OptionalSize)
        return Resources;
    const uint32_t ResourceRva = ReadU32(Data, DirCountPos + 4 + 2 * 8);
    Image.ResourceSize = ReadU32(Data, DirCountPos + 4 + 2 * 8 + 4);
    const qsizetype SectionTable = Optional + OptionalSize;
    for (int I = 0; I < SectionCount; ++I) {
        const qsizetype S = SectionTable + 40 * I;
        Image.Sections.push_back({ReadU32(Data, S + 12), ReadU32(Data, S + 8), ReadU32(Data, S + 20), ReadU32(Data, S + 16)});
    }
    if (ResourceRva == 0 || Image.ResourceSize == 0)
        return Resources;
    Image.ResourceBase = Image.Offset(ResourceRva, Image.ResourceSize);

    // Three levels: type, name, language; subdirectories have the top bit set.
    for (const auto &Type : Image.Directory(0)) {
        if (!(Type.Target & 0x80000000))
            continue;
        for (const auto &Name : Image.Directory(Type.Target & 0x7FFFFFFF)) {
            if (!(Name.Target & 0x80000000))
                continue;
            const auto Languages = Image.Directory(Name.Target & 0x7FFFFFFF);
            if (Languages.empty() || (Languages[0].Target & 0x80000000))
                continue;
            const qsizetype Entry = Image.TreeOffset(Languages[0].Target, 16);
            const uint32_t Rva = ReadU32(Data, Entry), Size = ReadU32(Data, Entry + 4);
            TPEResource Resource;
            if (Type.Name & 0x80000000)
                Resource.Type = Image.EntryName(Type.Name);
            else
                Resource.TypeId = int(Type.Name & 0xFFFF);
            if (Name.Name & 0x80000000)
                Resource.Name = Image.EntryName(Name.Name);
            else
                Resource.NameId = int(Name.Name & 0xFFFF);
            Resource.Data = Data.mid(Image.Offset(Rva, Size), Size);
            Resources.push_back(std::move(Resource));
            if (Resources.size() > size_t(MaxResources))
                throw EPIPLError(QStringLiteral("Too many resources"));
        }
    }
    return Resources;
}

// ---- the list ----

TPSPluginList::~TPSPluginList()
{
    // Freed last to first. What a plug-in keeps in PluginData is its own: it
    // was made by the plug-in's allocator, which the host cannot know.
    while (!FItems.empty())
        FItems.pop_back();
}

void TPSPluginList::Clear()
{
    while (!FItems.empty())
        FItems.pop_back();
}

TPIPLManager *TPSPluginList::GetPlugin(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

void TPSPluginList::AddEntry(const QByteArray &Resource)
{
    auto Entry = std::make_unique<TPIPLManager>();
    Entry->ReadPiPL(Resource);
    Entry->FileName = FModuleFile;
    Entry->Flags = FRunType;
    FItems.push_back(std::move(Entry));
}

void TPSPluginList::AddEntry(const AnsiString &Category, const AnsiString &Name, const AnsiString &EntryPoint)
{
    auto Entry = std::make_unique<TPIPLManager>();
    Entry->SetCategory(Category);
    Entry->SetFilterName(Name);
    Entry->SetEntryPoint(EntryPoint);
    Entry->FileName = FModuleFile;
    Entry->Flags = FRunType;
    FItems.push_back(std::move(Entry));
}

bool TPSPluginList::AddPluginFile(const QString &FileName)
{
    const QFileInfo Info(FileName);
    if (!Info.isFile())
        return false;
    FRunType = 2;
    try {
        TmhQuickIni Ini(Info.absolutePath() + QStringLiteral("/cnfg.ini"));
        FRunType = Ini.ReadInteger("RunType", WideToAnsi(Info.fileName()), 2);
    } catch (...) {
        FRunType = 2;
    }
    return LoadModule(FileName);
}

bool TPSPluginList::LoadModule(const QString &FileName)
{
    FModuleFile = FileName;
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Head = File.peek(4);
    // Entries of a module are added only when the whole module reads well.
    const size_t Before = FItems.size();
    try {
        if (Head.startsWith("\x7f" "ELF")) {
            File.close();
            QLibrary Module(FileName);
            if (!Module.load())
                return false;
            auto Resource = reinterpret_cast<PiPLResourceProc>(Module.resolve("PiPLResource"));
            for (int32_t I = 0; Resource && I < MaxResources; ++I) {
                uint32_t Size = 0;
                const uint8_t *Data = Resource(I, &Size);
                if (!Data)
                    break;
                AddEntry(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
            }
            Module.unload();
            return true;
        }
        if (!Head.startsWith("MZ"))
            return false;
        const std::vector<TPEResource> Resources = ReadPEResources(File.readAll());
        bool HasPiPL = false;
        for (const TPEResource &Resource : Resources)
            if (Resource.Type.compare(QLatin1String("PIPL"), Qt::CaseInsensitive) == 0) {
                AddEntry(Resource.Data);
                HasPiPL = true;
            }
        if (HasPiPL)
            return true;
        // Old-style modules: "PIMI" n and "_8BFM" n from 1 while both exist.
        auto Find = [&Resources](const char *Type, int Id) -> const TPEResource * {
            for (const TPEResource &Resource : Resources)
                if (Resource.Name.isEmpty() && Resource.NameId == Id &&
                    Resource.Type.compare(QLatin1String(Type), Qt::CaseInsensitive) == 0)
                    return &Resource;
            return nullptr;
        };
        for (int N = 1;; ++N) {
            const TPEResource *Pimi = Find("PIMI", N), *Module = Find("_8BFM", N);
            if (!Pimi || !Module)
                break;
            AddEntry(ZeroTerminated(Pimi->Data, 2), ZeroTerminated(Module->Data, 2), "ENTRYPOINT" + std::to_string(N));
        }
        return true;
    } catch (...) {
        FItems.resize(Before);
        return false;
    }
}

void TPSPluginList::ScanFolder(const QString &Folder, bool Recurse)
{
    const QDir Dir(Folder);
    try {
        const QStringList Files =
            Dir.entryList({QStringLiteral("*.8bf")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &File : Files)
            AddPluginFile(Dir.filePath(File));
    } catch (...) {
    }
    if (!Recurse)
        return;
    const QStringList Folders = Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &Sub : Folders)
        if (!Sub.startsWith(QLatin1Char('.')))
            ScanFolder(Dir.filePath(Sub), true);
}

void TPSPluginList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto &A, const auto &B) {
        try {
            return ComparePlugins(*A, *B) < 0;
        } catch (...) {
            return false;
        }
    });
}

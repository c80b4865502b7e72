#pragma once
// The filter plug-in catalogue: one entry per filter found in the modules of a
// folder, built from the modules' plug-in property lists.
//
// Windows modules (".8bf" PE files) are read without loading them: their
// resources "PIPL" (or the old "PIMI"/"_8BFM" pairs) are taken from the file.
// Native modules are loaded and list their property lists through the
// exported function PiPLResource. Module files are outside input: every
// offset and length in them is checked against the file.
//
// No lock: one thread fills and reads the catalogue at a time.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// A four-character code as the modules store it ('catg').
constexpr uint32_t FourCC(const char (&Code)[5])
{
    return uint32_t(uint8_t(Code[0])) << 24 | uint32_t(uint8_t(Code[1])) << 16 | uint32_t(uint8_t(Code[2])) << 8 |
           uint32_t(uint8_t(Code[3]));
}

class EPIPLError : public Exception {
public:
    using Exception::Exception;
};

struct TPIPLProperty {
    uint32_t Vendor = 0;
    uint32_t Key = 0;
    int32_t Id = 0;
    QByteArray Data;  // unpadded
};

// One filter of a module.
class TPIPLManager {
public:
    std::vector<TPIPLProperty> Properties;
    QString FileName;  // full path of the module
    // The module's run type from "cnfg.ini" (2); later the program's markers:
    // bit 1 asks for the mask, bit 2 for four planes and the alpha repair,
    // 3 turns alternate layouts off.
    int Flags = 2;
    // What the plug-in keeps between its calls, until the program ends.
    intptr_t PluginData = 0;

    AnsiString GetCategory() const;
    AnsiString GetFilterName() const;
    // The 'wx86' bytes up to the first zero byte.
    AnsiString GetEntryPoint() const;
    void SetCategory(const AnsiString &Value);
    void SetFilterName(const AnsiString &Value);
    void SetEntryPoint(const AnsiString &Value);
    // The data of the first property with Key, nullptr when absent.
    const QByteArray *GetProperty(uint32_t Key) const;
    // Replaces the properties by those of a property-list resource; raises
    // EPIPLError when the resource is malformed.
    void ReadPiPL(const QByteArray &Resource);

private:
    void SetStringProperty(uint32_t Key, const AnsiString &Value, bool LengthByte);
};

// <0, 0, >0: categories compared as bytes, then the filter names.
int ComparePlugins(const TPIPLManager &A, const TPIPLManager &B);

// A resource of a PE module: type and name are either text or a number.
struct TPEResource {
    QString Type, Name;  // empty when numeric
    int TypeId = 0, NameId = 0;
    QByteArray Data;
};
// Every resource of a PE image's resource tree (first language of each name).
// Raises EPIPLError when the file is not a PE image or the tree is broken.
std::vector<TPEResource> ReadPEResources(const QByteArray &Image);

class TPSPluginList {
public:
    TPSPluginList() = default;
    TPSPluginList(const TPSPluginList &) = delete;
    TPSPluginList &operator=(const TPSPluginList &) = delete;
    ~TPSPluginList();

    // False when the file is missing; the run type comes from "cnfg.ini"
    // beside it ([RunType], key the file name, default 2).
    bool AddPluginFile(const QString &FileName);
    // One entry per property list of the module; true also when none is
    // found, false when the module cannot be read or is malformed.
    bool LoadModule(const QString &FileName);
    // Adds every "*.8bf" of Folder (and its sub-folders with Recurse); never raises.
    void ScanFolder(const QString &Folder, bool Recurse);
    // Sorts by category, then name (ComparePlugins).
    void Sort();
    void Clear();

    int Count() const { return int(FItems.size()); }
    TPIPLManager *GetPlugin(int Index) const;

private:
    void AddEntry(const QByteArray &Resource);
    void AddEntry(const AnsiString &Category, const AnsiString &Name, const AnsiString &EntryPoint);
    std::vector<std::unique_ptr<TPIPLManager>> FItems;
    QString FModuleFile;
    int FRunType = 2;
};

#pragma once
// A small write-only model of PDF objects and the routines that write a
// complete PDF 1.4 file from a list of numbered objects: header, objects,
// cross-reference table and trailer, plus the Catalog, Pages and Page
// dictionaries.
//
// Ownership: an array or dictionary owns its elements, a stream its
// dictionary and data; an element marked Shared is left alone when its
// container is freed. The object list owns the objects registered in it.
// Numbers are written locale-free. Stream writes are not checked: a stream
// that raises on a failed write passes its exception through.
#include "platform/classes/Streams.h"
#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TPxPDFObject {
public:
    virtual ~TPxPDFObject() = default;
    // Writes the object's text at the stream's position and records that position.
    virtual void Write(TStream &Stream) = 0;

    int Number = 0;        // 0 for a direct object, else the number given at registration
    int64_t Position = 0;  // where the object was last written
    bool Shared = false;   // a container that is freed leaves this object alone
};

class TPxPDFRefObject : public TPxPDFObject {
public:
    TPxPDFRefObject(int ObjectNumber, int Generation = 0) : ObjectNumber(ObjectNumber), Generation(Generation) {}
    void Write(TStream &Stream) override;
    int ObjectNumber;
    int Generation;
};

class TPxPDFNumericObject : public TPxPDFObject {
public:
    explicit TPxPDFNumericObject(double Value) : Value(Value) {}
    void Write(TStream &Stream) override;
    double Value;
};

class TPxPDFBooleanObject : public TPxPDFObject {
public:
    explicit TPxPDFBooleanObject(bool Value) : Value(Value) {}
    void Write(TStream &Stream) override;
    bool Value;
};

class TPxPDFStringObject : public TPxPDFObject {
public:
    explicit TPxPDFStringObject(AnsiString Value) : Value(std::move(Value)) {}
    void Write(TStream &Stream) override;
    AnsiString Value;
};

class TPxPDFNameObject : public TPxPDFObject {
public:
    explicit TPxPDFNameObject(AnsiString Value) : Value(std::move(Value)) {}
    void Write(TStream &Stream) override;
    AnsiString Value;
};

class TPxPDFArrayObject : public TPxPDFObject {
public:
    ~TPxPDFArrayObject() override;
    void Write(TStream &Stream) override;
    // Takes ownership unless the element is Shared.
    void Add(TPxPDFObject *Item) { Items.push_back(Item); }
    std::vector<TPxPDFObject *> Items;
};

class TPxPDFDictionaryObject : public TPxPDFObject {
public:
    ~TPxPDFDictionaryObject() override;
    void Write(TStream &Stream) override;
    // Appends (or inserts at Index) a pair; the value is owned unless Shared.
    void Add(const AnsiString &Key, TPxPDFObject *Value) { Items.emplace_back(Key, Value); }
    void Insert(int Index, const AnsiString &Key, TPxPDFObject *Value);
    // The value of the first pair with the key, or nullptr.
    TPxPDFObject *Find(const AnsiString &Key) const;
    // Replaces the value of the first pair with the key (the old one is freed
    // unless Shared) or appends the pair.
    void Put(const AnsiString &Key, TPxPDFObject *Value);
    std::vector<std::pair<AnsiString, TPxPDFObject *>> Items;
};

class TPxPDFStreamObject : public TPxPDFObject {
public:
    // The dictionary starts with /Length 0; the data is copied.
    TPxPDFStreamObject();
    TPxPDFStreamObject(const void *Data, int64_t Length);
    void Write(TStream &Stream) override;
    TPxPDFDictionaryObject &Dictionary() { return *FDictionary; }
    const std::vector<uint8_t> &Data() const { return FData; }
    void SetData(std::vector<uint8_t> Data) { FData = std::move(Data); }

private:
    std::unique_ptr<TPxPDFDictionaryObject> FDictionary;
    std::vector<uint8_t> FData;
};

// Every numbered object of a document, in numbering order; owns them.
using TPxPDFObjectList = std::vector<std::unique_ptr<TPxPDFObject>>;
// Pages collected so far; the object list owns them.
using TPxPDFPageList = std::vector<TPxPDFDictionaryObject *>;

// The shortest decimal form of the number, "." as separator, never an exponent.
AnsiString PdfFormatNumber(double Value);

// Appends the object and numbers it (the list's count after appending).
TPxPDFObject *PdfRegisterObject(TPxPDFObjectList &Objects, TPxPDFObject *Object);
TPxPDFDictionaryObject *PdfCreateCatalog(TPxPDFObjectList &Objects);
// Resources may be nullptr. The media box array is taken over.
TPxPDFDictionaryObject *PdfCreatePage(TPxPDFObjectList &Objects, TPxPDFPageList &Pages,
                                      TPxPDFDictionaryObject *Resources, int ContentNumber,
                                      TPxPDFArrayObject *MediaBox);
// Registers the Pages dictionary, links every page to it and the catalog
// (the first object of the list) to it.
TPxPDFDictionaryObject *PdfCreatePages(TPxPDFObjectList &Objects, TPxPDFPageList &Pages);
void PdfWriteHeader(TStream &Stream);
void PdfWriteObjects(TStream &Stream, TPxPDFObjectList &Objects);
void PdfWriteXrefAndTrailer(TStream &Stream, TPxPDFObjectList &Objects, const TPxPDFObject &Info);
AnsiString PdfPadLeft(const AnsiString &Text, int Width, char Pad);

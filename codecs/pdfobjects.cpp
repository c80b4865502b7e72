#include "codecs/pdfobjects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

void Put(TStream &Stream, const AnsiString &Text)
{
    if (!Text.empty())
        Stream.Write(Text.data(), int64_t(Text.size()));
}

void Free(TPxPDFObject *Object)
{
    if (Object && !Object->Shared)
        delete Object;
}

} // namespace

AnsiString PdfFormatNumber(double Value)
{
    if (!std::isfinite(Value))
        return "0";
    if (Value == 0)
        return "0"; // also for -0
    char Buffer[400];
    // Fixed notation: PDF has no exponents. to_chars ignores the locale.
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed);
    return AnsiString(Buffer, Result.ptr);
}

AnsiString PdfPadLeft(const AnsiString &Text, int Width, char Pad)
{
    if (int(Text.size()) >= Width)
        return Text;
    return AnsiString(size_t(Width) - Text.size(), Pad) + Text;
}

void TPxPDFRefObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    Put(Stream, std::to_string(ObjectNumber) + ' ' + std::to_string(Generation) + " R");
}

void TPxPDFNumericObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    Put(Stream, PdfFormatNumber(Value));
}

void TPxPDFBooleanObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    Put(Stream, Value ? "true" : "false");
}

void TPxPDFStringObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    AnsiString s = "(";
    for (char c : Value) {
        switch (c) {
        case '\b': s += "\\b"; break;
        case '\t': s += "\\t"; break;
        case '\n': s += "\\n"; break;
        case '\f': s += "\\f"; break;
        case '\r': s += "\\r"; break;
        case '(': s += "\\("; break;
        case ')': s += "\\)"; break;
        case '\\': s += "\\\\"; break;
        default: s += c;
        }
    }
    s += ')';
    Put(Stream, s);
}

void TPxPDFNameObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    static const char Hex[] = "0123456789ABCDEF";
    AnsiString s = "/";
    for (char ch : Value) {
        const auto c = uint8_t(ch);
        // '#' starts an escape and delimiters end a name, so they are escaped too.
        if (c < 33 || c > 126 || std::strchr("#()<>[]{}/%", ch)) {
            s += '#';
            s += Hex[c >> 4];
            s += Hex[c & 15];
        } else {
            s += ch;
        }
    }
    Put(Stream, s);
}

TPxPDFArrayObject::~TPxPDFArrayObject()
{
    for (TPxPDFObject *Item : Items)
        Free(Item);
}

void TPxPDFArrayObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    Put(Stream, "[");
    for (TPxPDFObject *Item : Items) {
        const int64_t At = Item->Position;
        Item->Write(Stream);
        if (Item->Number)
            Item->Position = At; // a numbered object keeps the position of its own line
        Put(Stream, " ");
    }
    Put(Stream, "]");
}

TPxPDFDictionaryObject::~TPxPDFDictionaryObject()
{
    for (auto &Pair : Items)
        Free(Pair.second);
}

void TPxPDFDictionaryObject::Insert(int Index, const AnsiString &Key, TPxPDFObject *Value)
{
    Index = std::clamp(Index, 0, int(Items.size()));
    Items.insert(Items.begin() + Index, {Key, Value});
}

TPxPDFObject *TPxPDFDictionaryObject::Find(const AnsiString &Key) const
{
    for (const auto &Pair : Items)
        if (Pair.first == Key)
            return Pair.second;
    return nullptr;
}

void TPxPDFDictionaryObject::Put(const AnsiString &Key, TPxPDFObject *Value)
{
    for (auto &Pair : Items)
        if (Pair.first == Key) {
            if (Pair.second != Value)
                Free(Pair.second);
            Pair.second = Value;
            return;
        }
    Add(Key, Value);
}

void TPxPDFDictionaryObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    ::Put(Stream, "<< ");
    for (auto &Pair : Items) {
        ::Put(Stream, "/" + Pair.first + " ");
        const int64_t At = Pair.second->Position;
        Pair.second->Write(Stream);
        if (Pair.second->Number)
            Pair.second->Position = At;
        ::Put(Stream, "\n");
    }
    ::Put(Stream, ">>");
}

TPxPDFStreamObject::TPxPDFStreamObject() : FDictionary(std::make_unique<TPxPDFDictionaryObject>())
{
    FDictionary->Add("Length", new TPxPDFNumericObject(0));
}

TPxPDFStreamObject::TPxPDFStreamObject(const void *Data, int64_t Length) : TPxPDFStreamObject()
{
    if (Data && Length > 0) {
        const auto *p = static_cast<const uint8_t *>(Data);
        FData.assign(p, p + Length);
    }
}

void TPxPDFStreamObject::Write(TStream &Stream)
{
    Position = Stream.GetPosition();
    FDictionary->Put("Length", new TPxPDFNumericObject(double(FData.size())));
    FDictionary->Write(Stream);
    Put(Stream, "\nstream\n");
    if (!FData.empty())
        Stream.Write(FData.data(), int64_t(FData.size()));
    Put(Stream, "\nendstream");
}

TPxPDFObject *PdfRegisterObject(TPxPDFObjectList &Objects, TPxPDFObject *Object)
{
    Objects.emplace_back(Object);
    Object->Number = int(Objects.size());
    return Object;
}

TPxPDFDictionaryObject *PdfCreateCatalog(TPxPDFObjectList &Objects)
{
    auto *Catalog = new TPxPDFDictionaryObject;
    Catalog->Add("Type", new TPxPDFNameObject("Catalog"));
    PdfRegisterObject(Objects, Catalog);
    return Catalog;
}

TPxPDFDictionaryObject *PdfCreatePage(TPxPDFObjectList &Objects, TPxPDFPageList &Pages,
                                      TPxPDFDictionaryObject *Resources, int ContentNumber,
                                      TPxPDFArrayObject *MediaBox)
{
    auto *Page = new TPxPDFDictionaryObject;
    Page->Add("Type", new TPxPDFNameObject("Page"));
    if (Resources)
        Page->Add("Resources", new TPxPDFRefObject(Resources->Number));
    Page->Add("MediaBox", MediaBox);
    Page->Add("Contents", new TPxPDFRefObject(ContentNumber));
    PdfRegisterObject(Objects, Page);
    Pages.push_back(Page);
    return Page;
}

TPxPDFDictionaryObject *PdfCreatePages(TPxPDFObjectList &Objects, TPxPDFPageList &Pages)
{
    auto *Root = new TPxPDFDictionaryObject;
    PdfRegisterObject(Objects, Root);
    Root->Add("Type", new TPxPDFNameObject("Pages"));
    auto *Kids = new TPxPDFArrayObject;
    for (TPxPDFDictionaryObject *Page : Pages)
        Kids->Add(new TPxPDFRefObject(Page->Number));
    Root->Add("Kids", Kids);
    Root->Add("Count", new TPxPDFNumericObject(double(Pages.size())));
    for (TPxPDFDictionaryObject *Page : Pages)
        Page->Add("Parent", new TPxPDFRefObject(Root->Number));
    if (!Objects.empty())
        if (auto *Catalog = dynamic_cast<TPxPDFDictionaryObject *>(Objects.front().get()))
            Catalog->Add("Pages", new TPxPDFRefObject(Root->Number));
    return Root;
}

void PdfWriteHeader(TStream &Stream)
{
    Put(Stream, "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
}

void PdfWriteObjects(TStream &Stream, TPxPDFObjectList &Objects)
{
    for (auto &Object : Objects) {
        const int64_t p = Stream.GetPosition();
        Put(Stream, std::to_string(Object->Number) + " 0 obj\n");
        Object->Write(Stream);
        Put(Stream, "\nendobj\n");
        Object->Position = p;
    }
}

void PdfWriteXrefAndTrailer(TStream &Stream, TPxPDFObjectList &Objects, const TPxPDFObject &Info)
{
    const int64_t x = Stream.GetPosition();
    const AnsiString n1 = std::to_string(Objects.size() + 1);
    AnsiString s = "xref\n0 " + n1 + "\n0000000000 65535 f \n";
    for (const auto &Object : Objects)
        s += PdfPadLeft(std::to_string(Object->Position), 10, '0') + " 00000 n \n";
    s += "trailer\n<< /Size " + n1 + "\n/Root 1 0 R\n/Info " + std::to_string(Info.Number) + " 0 R\n>>\n";
    s += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
    Put(Stream, s);
}

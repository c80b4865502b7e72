#include "core/uZyFileType.h"

#include "core/uZyWideLib.h"

#include <string_view>

namespace {

struct TTypeEntry {
    uint8_t Code;
    std::initializer_list<std::string_view> Exts;
};

// In the order the types are tested.
const TTypeEntry TypeTable[] = {
    {29, {".zip", ".rar"}},
    {1, {".bmp", ".dib", ".rle"}},
    {2, {".gif"}},
    {3, {".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".thm", ".tbi"}},
    {4, {".png"}},
    {11, {".jp2", ".j2k", ".jpc", ".jpk", ".jpx", ".j2c"}},
    {5, {".tga", ".targa"}},
    {6, {".pcx"}},
    {7, {".tif", ".tiff", ".fax", ".g3f", ".g3n"}},
    {9, {".ppm", ".pbm", ".pgm"}},
    {10, {".wbmp", ".wbm"}},
    {24, {".wmf"}},
    {25, {".emf"}},
    {26, {".ico"}},
    {8, {".cur"}},
    {17, {".sgi", ".bw", ".rgb", ".rgba"}},
    {18, {".pcd"}},
    {19, {".cut"}},
    {20, {".rla", ".rpf"}},
    {21, {".psd", ".pdd"}},
    {22, {".psp"}},
    {12, {".dcx"}},
    {23, {".cel", ".pic"}},
    {28, {".swf"}},
    {14, {".crw"}},
    {15, {".cr2"}},
    {16, {".srf", ".arw"}},
    {13, {".nef", ".mrw", ".orf", ".pef", ".dng", ".raf", ".raw", ".dcr", ".kdc", ".o32", ".bay",
          ".x3f", ".rw2", ".erf", ".mef", ".mos", ".fff", ".cs1"}},
};

} // namespace

uint8_t GetFileTypeCode(const AnsiString &FileName)
{
    const size_t Sep = FileName.find_last_of("/\\:");
    const size_t Dot = FileName.rfind('.');
    if (Dot == AnsiString::npos || (Sep != AnsiString::npos && Dot < Sep))
        return 0;
    AnsiString Ext = FileName.substr(Dot);
    for (char &C : Ext)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    for (const TTypeEntry &Entry : TypeTable)
        for (std::string_view E : Entry.Exts)
            if (Ext == E)
                return Entry.Code;
    return 0;
}

bool IsKnownFileType(const AnsiString &FileName)
{
    return GetFileTypeCode(FileName) != 0;
}

bool IsPictureFile(const AnsiString &FileName)
{
    const uint8_t Code = GetFileTypeCode(FileName);
    return Code != 0 && Code != 28 && Code != 29;
}

bool IsCommonPictureFile(const AnsiString &FileName)
{
    switch (GetFileTypeCode(FileName)) {
    case 1: case 2: case 3: case 4: case 7: case 21: case 28:
        return true;
    default:
        return false;
    }
}

bool IsSavableFileType(const AnsiString &FileName)
{
    const uint8_t Code = GetFileTypeCode(FileName);
    return (Code >= 1 && Code <= 7) || Code == 9 || Code == 24 || Code == 25 || Code == 26;
}

uint8_t FileTypeCodeOf(const QString &FileName)
{
    return GetFileTypeCode(WideToAnsiPath(FileName));
}

QStringList KnownFileTypeExtensions()
{
    QStringList List;
    for (const TTypeEntry &Entry : TypeTable)
        for (std::string_view E : Entry.Exts)
            List << QString::fromLatin1(E.data(), qsizetype(E.size()));
    return List;
}

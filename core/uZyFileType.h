#pragma once
// File-type codes: what kind of picture a file holds, judged by its extension alone.
// The codes decide the loader route, the writer, what the browser lists and which
// menus a picture enables. They are not the codec framework's format codes.
#include "platform/rtl/AnsiString.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// 0 unknown, 1 BMP, 2 GIF, 3 JPEG, 4 PNG, 5 TGA, 6 PCX, 7 TIFF/fax, 8 CUR,
// 9 PBM/PGM/PPM, 10 WBMP, 11 JPEG 2000, 12 DCX, 13 camera RAW, 14 CRW, 15 CR2,
// 16 SRF/ARW, 17 SGI, 18 PhotoCD, 19 Dr. Halo, 20 RLA, 21 PSD, 22 Paint Shop Pro,
// 23 Autodesk cel, 24 WMF, 25 EMF, 26 ICO, 28 Flash movie, 29 zip/rar archive.
// 27 is reserved (the picture loader's class group still counts it).
// The extension is the text from the last '.' after the last '/', '\' or ':',
// lower-cased in A to Z only; callers with a wide name pass its plain ANSI form.
uint8_t GetFileTypeCode(const AnsiString &FileName);
// The code of a wide file name, through its plain ANSI form.
uint8_t FileTypeCodeOf(const QString &FileName);

// Any code but 0.
bool IsKnownFileType(const AnsiString &FileName);
// Known, and neither a Flash movie nor an archive.
bool IsPictureFile(const AnsiString &FileName);
// The browser's common formats: BMP, GIF, JPEG, PNG, TIFF, PSD and Flash.
bool IsCommonPictureFile(const AnsiString &FileName);
// The types the picture saver writes: 1 to 7, 9, 24, 25 and 26.
bool IsSavableFileType(const AnsiString &FileName);
// Every extension the codes are given for (".bmp"), in the table's order.
QStringList KnownFileTypeExtensions();

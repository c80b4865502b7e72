#pragma once
// Material descriptions of the decoration tools (frames, big-head frames, torn edges,
// cards, calendars, calendar masks) in their two forms:
//   - a package (".ovpet"): one file holding the description and its pictures;
//   - an ini description (any other extension) naming picture files beside it.
// TPluginEncrypt reads both forms and writes packages. The decoration tools and the
// plug-in manager of the shared dialogs library use this one unit, so it stands on
// core and the codecs only.
//
// Package layout, all integers 32-bit little-endian signed:
//   text "OvixPlugin", kind, key, name, author, version, lines (every key=value line
//   followed by CR LF), picture entries, filler (3 to 7 integers below 5000).
// A text is a length and that many bytes; a length below 1 is the empty text and no
// bytes follow. A picture entry is a text (the entry name) and, when the name is not
// empty, a size and the bytes of the picture file. Entries, in order: the main
// picture, the mask of picture 1 (an empty entry when there is none), the masks of
// pictures 2 .. PicNum. Readers find entries by position, never by name. Lengths,
// sizes, kind and key are stored minus a fixed offset of their role.
//
// Packages are downloaded, so they are hostile input: a package is opened read-only,
// every stored length is checked against the bytes left in the file before anything
// is allocated, and a header cut short is refused.
//
// One object per file, used once, by one thread.
#include "platform/classes/Streams.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include <QPoint>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TIOParamsVals;

class TBitmap;

// Material kinds (the header's type).
enum TPluginKind : int32_t {
    pkPhotoFrame = 0,
    pkBigHeadFrame = 1,
    pkTornEdge = 2,
    pkCard = 3,
    pkCalendar = 4,
    pkCalendarMask = 5,
};

// The package's header text.
inline constexpr char PluginPackageMagic[] = "OvixPlugin";
// Name and author: the writer stores at most this many bytes, the reader takes up to
// PluginTitleReadMax.
inline constexpr int PluginTitleWriteMax = 30;
inline constexpr int PluginTitleReadMax = 255;

// A value as the description stores it: with a positive Key the characters between
// the first and the last are unscrambled (core's text scrambler seeded from Key);
// otherwise, and for texts of up to two characters, Text as it stands.
AnsiString UnscramblePluginValue(const AnsiString &Text, int32_t Key);
// The reverse, for tools that write descriptions.
AnsiString ScramblePluginValue(const AnsiString &Text, int32_t Key);

class TPluginEncrypt {
public:
    // An existing ".ovpet" file (extension compared in lower case) is opened for
    // reading, shared; failing to open it raises EFOpenError. Any other existing file
    // is an ini description. A missing file is left missing: ReadHeader then fails,
    // and WritePackage creates the package. A missing or empty file (a package to be
    // written) seeds the random generator for the filler. A device or pipe under the
    // name is never opened (OpenError ENotRegularFile), nor is an empty package read
    // (OpenError EEmptyFile): ReadHeader fails.
    TPluginEncrypt(const QString &FileName, int32_t MaskIndex);
    ~TPluginEncrypt();
    TPluginEncrypt(const TPluginEncrypt &) = delete;
    TPluginEncrypt &operator=(const TPluginEncrypt &) = delete;

    // Package: reads the header up to the first picture entry and records DataPosition;
    // false for an empty file, another header text, or a header cut short or holding a
    // length the file cannot meet. Description: fills the fields by Kind (set it
    // first); false for a kind outside 0..5 or when there is no file.
    bool ReadHeader();

    // The value of the first line named Name (letter case ignored), trimmed and passed
    // through UnscramblePluginValue; Default when that is empty.
    AnsiString ReadString(const AnsiString &Name, const AnsiString &Default) const;
    // The same for the key Prefix + Name ("Month1" + "LeftTop_Month").
    AnsiString ReadPrefixedString(const AnsiString &Prefix, const AnsiString &Name, const AnsiString &Default) const;
    // The value as an integer, never trimmed or unscrambled; Default when missing or
    // not a number.
    int32_t ReadInteger(const AnsiString &Name, int32_t Default) const;
    int32_t ReadPrefixedInteger(const AnsiString &Prefix, const AnsiString &Name, int32_t Default) const;
    // Default when missing or not a number; -99..0 false; any other number true.
    bool ReadBool(const AnsiString &Name, bool Default) const;

    // Lines as one text, CR LF after every line, and back.
    AnsiString GetLinesText() const { return Lines.Text(); }
    void SetLinesText(const AnsiString &Text) { Lines.SetText(Text); }

    // Decodes picture entry Entry (1 the main picture, 2 the mask of picture 1, k + 1
    // the mask of picture k) into Bitmap, which is emptied first. A WidthHint above 0
    // asks for a picture reduced towards WidthHint x HeightHint. Package: true when the
    // entry's bytes were read (a picture that cannot be decoded leaves Bitmap empty);
    // false for an empty entry, an entry past the end or a damaged file. Description:
    // entry 1 loads MainFile, any other the mask file when known; true, and the
    // picture reader's exception when a file cannot be opened.
    bool LoadPicture(TBitmap *Bitmap, int Entry, int HeightHint = 0, int WidthHint = 0);
    // The undecoded bytes of a package's picture entry Entry; false for a
    // description, an empty entry, an entry past the end or a damaged file.
    bool PictureBytes(int Entry, std::vector<uint8_t> &Bytes);
    // The main picture and, when Mask is given and MaskFile is known, the mask. In a
    // package it reads on from where ReadHeader stopped (MaskFile is empty after a
    // package header, so package masks come through LoadPicture). False only when an
    // entry cannot be read.
    bool LoadPictures(TBitmap *Picture, TBitmap *Mask);
    // The mask alone; false without a bitmap or a known MaskFile.
    bool LoadMask(TBitmap *Bitmap);
    // ReadHeader, then LoadPictures.
    bool ReadAll(TBitmap *Picture, TBitmap *Mask);
    bool LoadPlugin(TBitmap *Picture, TBitmap *Mask) { return ReadAll(Picture, Mask); }

    // Copies what a package is written from (kind, key, texts, lines, picture paths and
    // the description's folder) out of a description that ReadHeader has read.
    void AssignDescription(const TPluginEncrypt &Source);
    // Writes the package to FileName when that file is missing or empty: header, main
    // picture, mask, the masks FileMask2 .. FileMask<PicNum> (found in
    // DescriptionFolder), filler. The file appears only whole: false, and nothing
    // written, when the main picture cannot be read or the file cannot be written,
    // and false with the file untouched when it already holds bytes.
    bool WritePackage();
    // Appends one picture entry for the file to Out: the next entry name and the
    // file's bytes. An empty name or a file that cannot be read (or is too big for the
    // format) appends an empty entry, keeping later entries in place, and gives false.
    bool EmbedFile(TStream &Out, const QString &FileName);

    bool IsPackage() const { return FStream != nullptr; }

    QString FileName;
    // Why the material cannot be read (FileReadErrorText), 0 when it can or is missing.
    int OpenError = 0;
    int32_t FileCounter = 1;      // numbers the embedded pictures
    int64_t DataPosition = -1;    // first picture entry, set by ReadHeader
    int32_t MaskIndex = 0;        // which FileMask<n> a card or calendar description uses
    int32_t Kind = -1;
    int32_t Key = 0;
    AnsiString Name, Author, Version;
    // Description: full paths of the pictures. Package: names of the entries read.
    QString MainFile, MaskFile;
    // Description: its folder, where the writer looks for FileMask<n> pictures.
    QString DescriptionFolder;
    TStringList Lines;

private:
    bool ReadPackageHeader();
    bool ReadDescription();
    // Reads one entry from the stream's position into EntryName and, when Bytes is
    // given, its picture bytes (else they are skipped). False when the entry cannot be
    // read.
    bool ReadEntry(AnsiString &EntryName, std::vector<uint8_t> *Bytes);
    QString DescriptionPath(const AnsiString &Value) const;

    std::unique_ptr<TFileStream> FStream;
};

// Asks the picture reader for a picture reduced towards WidthHint x HeightHint
// (nothing for a WidthHint of 0 or less), decoded with the fast transform.
void SetPictureSizeHint(TIOParamsVals &Params, int HeightHint, int WidthHint);

// Values of frame descriptions.
// "x,y" split at the first comma; a side that is not a number is 0.
QPoint ParseFramePair(const AnsiString &Text);
// "r,g,b": the last number is blue, components missing before it are 255.
TColor ParseFrameColour(const AnsiString &Text);

// The colour a frame material marks its photo hole with: the pixel of Frame
// (made pf24bit) at "TransColorPos" when that lies on it, else "Transparent".
TColor FrameHoleColour(TPluginEncrypt &Reader, TBitmap &Frame);
// Frame made 32-bit (afDefined) with its hole see-through: pixels of the Hole
// colour get alpha 0 and the colour Behind (what shows there, so a smoothed
// copy brings no hole colour back); every other pixel is opaque.
void ClearFrameHole(TBitmap &Frame, TColor Hole, TColor Behind);

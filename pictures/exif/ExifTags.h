#pragma once
// The tag record shared by every metadata table and entry list (EXIF, GPS, maker
// notes, IPTC), the EXIF and GPS tag tables, and the rules that turn raw tag values
// into display texts.
//
// Texts are UTF-16. Byte values taken from a file (ASCII tags) are read as
// UTF-8 when they are valid UTF-8 and otherwise as text of the ANSI code page
// (GBK), as older files of the suite's users hold.
//
// The tables are immutable once built; they are built on first use under
// std::call_once, so any thread may read them.
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <cstdint>
#include <vector>

// Turns the display text made so far into the new display text.
using TTagFormatter = QString (*)(const QString &Text);

struct TTagEntry {
    int32_t FromMakerNote = 0; // 1 for entries of the maker-note decoder
    uint16_t Format = 0;       // TIFF format code of the value
    uint16_t RecordNumber = 0; // IPTC record; 0 in EXIF tables
    uint16_t Tag = 0;          // 0 marks an empty entry
    QString Name;              // key, compared without regard to case
    QString Description;
    QString ValueList; // "value:text" items separated by ','
    QString DisplayText;
    AnsiString RawBytes; // the value's bytes as stored
    int32_t RawOffset = 0; // 1-based position of the value in the block
    QString FormatText;
    int32_t Size = 0; // raw byte count (IPTC tables: the dataset's maximum size)
    TTagFormatter Formatter = nullptr;
};

// Bytes per component of format codes 0 to 12; other codes count 0.
int BytesPerFormat(int Format);

// 251 rows: the 250 tags of the main, EXIF and interoperability directories in
// ascending order, then the default row (tag 0, "Unknown").
const std::vector<TTagEntry> &ExifTagTable();
// 31 rows: GPS tags 0 to 30.
const std::vector<TTagEntry> &GpsTagTable();
// Makes sure the tables, with their descriptions filled from the names, exist.
void FillTagDescriptions();

// The table row of a tag: Kind 1 main, EXIF or interoperability directory, 2 GPS.
// The default row for unknown tags and other kinds.
TTagEntry FetchTagDef(int Tag, int Kind);
// Row of ExifTagTable with this name (any case), -1 when none.
int FindExifTagIndex(const QString &Name);

// The value's text from its raw bytes: up to 128 components joined by ", ",
// decoded through ValueList, then put through FormatText. Numbers are read in the
// given byte order.
QString FormatTagValue(const AnsiString &RawBytes, int Format, const QString &ValueList,
                       const QString &FormatText, bool BigEndian);
// The value as a number (integers: the low 32 bits of all bytes; rationals as a
// quotient; IEEE single and double); 0 for texts and unreadable values.
double GetTagValueNumber(const AnsiString &RawBytes, int Format, bool BigEndian);

QString DecodeValueList(const QString &ValueList, const QString &Key);
QString RationalText(int64_t Numerator, int64_t Denominator);
// The text of a value's bytes: UTF-8 when they are valid UTF-8, else GBK.
QString ExifBytesText(const AnsiString &Bytes);
// The text of a user comment (tag 37510) from its whole value: after the
// 8-byte character-code header, UTF-16 for "UNICODE" (a byte-order mark
// decides the order, else the block's), ExifBytesText for the other codes;
// trailing zero characters dropped.
QString ExifUserCommentText(const AnsiString &Value, bool BigEndian);
// First 50 characters, controls shown as '.'.
QString CleanText(const QString &Text);
// "ImageWidth" -> "Image Width"; runs of capitals stay together.
QString SplitCamelCase(const QString &Name);
// "1/200", "2 1/2" or a plain decimal number; 0 when the text is none of those.
double ParseRational(const QString &Text);
// Seconds as a fraction of microseconds, reduced by the factors 10 down to 2.
void ExposureFraction(double Seconds, int64_t &Numerator, int64_t &Denominator);
// Seconds as "1/250秒", "2.00秒", "1秒" or "0秒".
QString ExposureSecondsText(double Seconds);

// Formatters of the tables.
QString ComponentsText(const QString &Text);
QString ShutterSpeedText(const QString &Text);
QString FlashDecodeText(const QString &Text);
QString UserCommentText(const QString &Text);
QString WinXPText(const QString &Text);
QString GpsCoordText(const QString &Text);
QString GpsTimeText(const QString &Text);

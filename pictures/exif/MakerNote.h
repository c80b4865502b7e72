#pragma once
// Maker-note decoder: recognises the camera maker from the camera-make text,
// locates the maker's private directory inside the MakerNote tag and appends its
// entries, marked FromMakerNote, to the EXIF decoder's entry list.
//
// The tables are immutable and built once; a TmsInfo lives for one maker note on
// the thread of its EXIF decoder.
#include "pictures/exif/ExifTags.h"

#include <QString>
#include <vector>

class TImageInfo;

// What a maker directory's value offsets count from.
enum class TMakerValueBase {
    Embedded,  // the embedded TIFF header at maker-note byte 10
    MakerNote, // the maker note's first byte
    Tiff,      // the EXIF block's TIFF header, as EXIF offsets do
};

struct TMakerLayout {
    int DirectoryStart = 0; // 0-based byte of the maker note
    TMakerValueBase ValueBase = TMakerValueBase::Tiff;
    // Values that do not lie inside the maker note are read from the EXIF block at
    // this 1-based position plus the offset.
    int FallbackBase = 0;
    // -1: the block's byte order; 0 Intel; 1 Motorola.
    int ByteOrder = -1;
};

class TmsInfo {
public:
    TmsInfo(bool AIsTiff, TImageInfo *AParent) : IsTiff(AIsTiff), Parent(AParent) {}
    // True when the maker was recognised and its directory walked.
    bool ReadMakerNote();

    bool IsTiff;
    TImageInfo *Parent;
};

const std::vector<TTagEntry> &NikonOldTable();
const std::vector<TTagEntry> &NikonTable();
const std::vector<TTagEntry> &OlympusTable();
const std::vector<TTagEntry> &CasioTable();
const std::vector<TTagEntry> &CasioQvcTable();
const std::vector<TTagEntry> &FujifilmTable();
const std::vector<TTagEntry> &CanonTable();
const std::vector<TTagEntry> &SeikoTable();
const std::vector<TTagEntry> &SanyoTable();
const std::vector<TTagEntry> &MinoltaTable();

// Formatters of the maker tables.
QString NikonColorModeText(const QString &Text);
QString NikonLensText(const QString &Text);
// Canon's settings arrays keep their plain element list.
QString CanonSettingsText(const QString &Text);

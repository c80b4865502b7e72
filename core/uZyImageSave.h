#pragma once
// The program's one picture saver: a bitmap into the format that the file
// name's extension selects (uZyFileType.h), with one integer option whose
// meaning depends on the format, and the metadata of a source file carried
// over. Around it: the quality maps, a save under a size limit, a save with
// the alpha channel, a plain graphic writer and the removal of a JPEG's EXIF.
//
// Every save writes a temporary file in the target's folder and renames it
// over the target only when the write succeeded, so a failed save leaves an
// existing file byte for byte. The caller's bitmap is never changed.
// Routines keep no state and may run on any thread on bitmaps it owns.
#include "platform/files/FileStamp.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QRect>
#include <QString>
#include <QList>
#include <QStringList>
#include <atomic>
#include <functional>

// The saver's messages (a target that cannot be made writable; after a save
// on the main thread, LastSaveNote) go to this handler. The program points it at ShowInfoBox at start-up; the engine
// does not link the widgets. Unset, the text goes to the log.
using TSaveMessageHandler = std::function<void(const QString &Text)>;
void SetSaveMessageHandler(TSaveMessageHandler Handler);

// The program-wide save quality level 0 to 5 ("Ovix.ini" [Save] SaveQuality,
// default 3), set by the main window at start.
extern std::atomic<int> SaveQualityLevel;

// The EXIF Software text a JPEG save with EXIF data writes: "Ovix" unless the
// program sets its own at start (the quick viewer writes a web address there).
void SetExifSoftwareText(const AnsiString &Text);
AnsiString ExifSoftwareText();

// Option: JPEG quality, GIF colour reduction (0 Windows 20 colours, 1 web
// palette, 2 quantized, other optimised), PNG compression, TIFF compression
// (0 to 5 as is, 6 PackBits), JPEG 2000 rate in per cent; -1 none.
// SourceFile: parameters and metadata to start from (JPEG quality and EXIF;
// every parameter for the codec formats). The EXIF orientation and sizes
// written follow the pixels written: a JPEG from a JPEG source keeps the
// source's orientation only when the source was shown as stored (ExifLoadTurn
// 0, pixels not already turned by another program nor written upright by the
// quick viewer) and the pixels were not
// turned since: PixelsTurned says the caller turned or mirrored them, and
// the stored picture with its sides swapped counts as turned. Every other
// save writes orientation 1. The file's own picture unchanged (any type),
// saved under SourceFile's own name, is not written again. BitDepth 0 to 5 (5 ordinary 24-bit) for BMP and
// the codec formats. DpiX, DpiY: 0 or less keeps what the parameters say. A
// BMP target that cannot be created raises the stream's exception; every
// other failure gives false.
// Metadata: whether SourceFile also gives the file written its metadata
// (EXIF, XMP, IPTC, comments and texts) or only its samples and their form;
// without it the picture is still written from SourceFile's own samples
// where it is that file's, at their size and resolution.
enum class TSourceMetadata { Kept, Dropped };
bool SavePictureFile(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile,
                     int BitDepth, int DpiX, int DpiY, bool PixelsTurned = false,
                     TSourceMetadata Metadata = TSourceMetadata::Kept);
// SavePictureFile over the file the picture was read from: the written file
// takes the name only while the name still holds the file Read describes, at
// the moment of the replace; otherwise nothing is replaced and
// LastSaveFailure says so (ChangedMeanwhileText).
bool SavePictureOver(const TBitmap &Graphic, const QString &FileName, const TFileStamp &Read, int Option,
                     const QString &SourceFile, int BitDepth, int DpiX, int DpiY, bool PixelsTurned = false,
                     TSourceMetadata Metadata = TSourceMetadata::Kept);
// Target types whose writer keeps a 32-bit picture's alpha (PNG, TGA, TIFF, icon;
// GIF as its one transparent colour).
bool SaveTypeKeepsAlpha(const QString &FileName);
// Whether SavePictureFile writes the type the name's extension gives: the
// one decision every save dialog and the saver follow.
bool SaveTypeWritable(const QString &FileName);
// The extensions SaveTypeWritable takes, in the file-type table's order.
QStringList WritableSaveExtensions();
// Whether the name's extension names a picture type: one the program knows,
// or a common one it neither reads nor writes (.webp). Any other dotted part
// ("holiday.txt", "IMG.2024") belongs to the name, and a save dialog adds the
// chosen type's extension to it.
bool NamesPictureType(const QString &FileName);
// Why a name typed in a save dialog cannot be saved: its extension names a
// picture type that is not written (empty without one, or with a written one).
QString UnwritableTypeRefusal(const QString &FileName);
// Target types whose files can store 16 bits a sample (PNG, TIFF, PNM, JPEG 2000).
bool SaveTypeKeepsDeepSamples(const QString &FileName);
// A save of Picture from SourceFile as Target writes the source's samples of
// more than 8 bits: Picture is the source's picture as loaded for editing,
// turned or mirrored at most, and Target's type holds them. SavePictureFile
// and SavePictureOver (at BitDepth 5, no resolution given) then write those
// samples, with the source's pixel format and resolution; so they do for
// any PNG, TIFF or PNM source when PixelsTurned says the picture was turned
// (a 1-bit fax page stays 1-bit at its own resolution, never stretched).
bool SaveKeepsSourceSamples(const TBitmap &Picture, const QString &SourceFile, const QString &Target);
// Turn after the turn kind Kind (1 left, 2 half, 3 right, 4 mirror
// left-right, 5 mirror top-bottom; others none) is applied to a picture that
// holds Turn: a left-right mirror first when bit 2 is set, then the quarter
// turns right in the low two bits.
int AddPictureTurn(int Turn, int Kind);
// Within a TSourceSampleScope of Source: its samples as stored are read for a
// turn of the file written as Target (TurnPictureFile), which then takes them
// from the scope instead of reading the file again. True when that turn goes
// from them (one frame, read whole); false when it goes by the pixels.
bool HoldSourceSamplesForTurn(const QString &Source, const QString &Target);
// Turns and flips (kinds as TurnBitmapByKind, in the order done) as one kind:
// 0 none, 1 to 5 as TurnBitmapByKind, 6 mirror left-right then right, 7 mirror
// left-right then left.
int ComposeTurnKinds(const QList<int> &Kinds);
// The save of a picture with no edit but the turns and flips Kind
// (ComposeTurnKinds) since it was loaded from Source: written from the file's
// own samples. Into its own type with no turn and OptionChosen false it is
// Source's bytes (under Source's own name nothing is written); a JPEG turned
// into a JPEG is turned losslessly where no pixel is lost; a PNG, TIFF or PNM
// is written from its samples as stored (bits, palette, CMYK, resolution,
// compression into its own type), turned, as PNG, TIFF, PNM or JPEG 2000;
// into any other type as the screen converts those samples, at their own
// size and resolution (a bitmap keeps 1 bit or a palette).
// Whole: the load of Source was of its one frame, not cut short. Read: Target
// is the file read (TFileStamp), replaced only while it still is. 1 written,
// -1 failed (LastSaveFailure says why), 0 not taken by this road: the caller
// writes the picture's pixels.
int SaveSourcePicture(const QString &Source, const QString &Target, int Kind, int Option, bool OptionChosen,
                      bool Whole, const TFileStamp *Read = nullptr, TSourceMetadata Metadata = TSourceMetadata::Kept);
// Within its life, on this thread, what a save of a picture from Source
// learns of Source (whether the picture is the file's own, turned at most;
// the file's stored samples) is learned once: a window that asks
// SaveKeepsSourceSamples and then saves reads the file once for each. The
// pictures asked about are not to change within the scope.
class TSourceSampleScope {
public:
    explicit TSourceSampleScope(const QString &Source);
    ~TSourceSampleScope();
    TSourceSampleScope(const TSourceSampleScope &) = delete;
    TSourceSampleScope &operator=(const TSourceSampleScope &) = delete;

private:
    void *FOuter;
};
// A save over an existing file of the user's own whose mode takes no writing
// (made read-only) asks this first, naming the file; false keeps the file and
// the save returns false with no failure of its own. The program points it at
// its question box; unset, or off the program's main thread, such a file is
// replaced as before. The replaced file keeps its mode.
using TSaveQuestionHandler = std::function<bool(const QString &Text)>;
void SetSaveQuestionHandler(TSaveQuestionHandler Handler);
// The question asked before a read-only file is written over.
QString ReadOnlyOverwriteQuestion(const QString &FileName);
// Why Picture may not be written over the file it was loaded from (Facts
// are that load's) as the type Target's name gives, in the one text every
// window shows: "图片文件不完整" when part of it was filled in; a note on the
// frames when the file holds several; PictureTooBigText, or a note on the
// reduced copy, when the picture holds less than the file's full size; the
// transparency the target would not keep (its type has none, or the picture
// lost it); the depth the picture lost. LossesAsked leaves out what the
// picture lost (its transparency, its depth) for a caller that asked the
// user about them itself. Empty when it may.
// Every road that rewrites its source (turns, saves over the shown file, the
// batch into its source folder) asks this before it writes.
QString RewriteRefusal(const TBitmap &Picture, const TLoadFacts &Facts, const QString &Target,
                       bool LossesAsked = false);
// The note after a picture read from a cut-short file was saved under another
// name (Written): what was read is there, the rest is not.
QString IncompletePartSavedText(const QString &Written);
// What this thread's last successful SavePictureFile could not keep of its
// source (a maker note whose offsets would not hold), in words for the user;
// empty when it kept all it could write.
QString LastSaveNote();
// Why this thread's last SavePictureFile returned false (or raised), in words
// for the user; empty after a success and after a failure the saver already
// reported itself (a target whose write protection could not be lifted).
QString LastSaveFailure();
// Why no file could be made at FileName as far as its folder tells, in words
// for the user: the folder is missing, or it takes no new file.
QString TargetFolderFailure(const QString &FileName);
// A picture the program makes for its own later use (an album's prepared
// copy), written as SavePictureFile writes it with no source: its name is
// first noted as made by the program, so that a job naming it may remove it
// (RemoveNotedFile), while a job naming any other file never removes that.
bool SaveMadePicture(const TBitmap &Picture, const QString &FileName, int Option);
// SavePictureFile at the program-wide quality level, 24-bit, no resolution.
bool SavePictureAtQualityLevel(const TBitmap &Graphic, const QString &FileName, const QString &SourceFile,
                               bool PixelsTurned = false);
// Saves, then lowers the quality by 5 down to MinQuality and shrinks the
// picture (at most five times) while the file is larger than LimitKB; true
// when the last save succeeded, limit reached or not.
bool SavePictureWithSizeLimit(const TBitmap &Bitmap, const AnsiString &FileName, int Quality,
                              const AnsiString &SourceFile, int BitDepth, int DpiX, int DpiY, int LimitKB,
                              int MinQuality, bool FastResize);
// BMP and PNG files with the alpha of a 32-bit bitmap; PNG compression Option
// (7 for -1), with what SourceFile held that PNG holds (profile, EXIF, XMP).
// Other types give false.
bool SavePictureWithAlpha(const TBitmap &Bitmap, const QString &FileName, int Option,
                          const QString &SourceFile = QString());
// The graphic's own stream format into the file. A file that cannot be
// created raises; a failed write gives false.
bool SaveGraphicToFile(TGraphic &Graphic, const QString &FileName);

// Quality 0 to 100 to the option of the file's type.
int QualityToFormatSetting(const AnsiString &FileName, int Quality);
// The same map for PNG (4) and TIFF (7) codes; other codes keep the quality.
int QualityToSaveOption(int Code, int Quality);
// Quality level 0 to 5 to the option of the file's type.
int QualityLevelToSetting(const QString &FileName, int Level);

// Drops a JPEG's EXIF block without re-encoding the pixels. The picture shows
// as before: when the loader turns it by its orientation (ExifLoadTurn), a
// block with that orientation alone is written. False (LastSaveFailure says
// why) leaves the file as it was.
bool RemoveJpegExif(const QString &FileName);

// Turns pixels by a turn kind (1 left, 2 half, 3 right, 4 mirror left-right,
// 5 mirror top-bottom).
void TurnBitmapByKind(TBitmap &Bitmap, int Kind);

// Turns the picture in Source as the program shows it and writes Target
// (the same file or another). Kind: 1 left, 2 half turn, 3 right, 4 mirror
// left-right, 5 mirror top-bottom. A JPEG is turned losslessly when the
// transform keeps every pixel (no partial edge block), with orientation 1,
// the new EXIF size and a new EXIF thumbnail. A PNG, TIFF or PNM turns its
// samples as stored, never resampled: it keeps its pixel format (1-bit,
// palette, grey, 16 bits), its resolution (swapped by a quarter turn) and,
// written as its own type, its compression. Otherwise the picture is
// loaded, turned and saved with the source's EXIF and (JPEG) its quality,
// and *Reencoded says so. OverSource: Target (another name, such as a
// temporary file) is to replace Source, so what the picture would lose is
// refused as when Target is Source. False (LastSaveFailure says why) leaves
// Target as it was.
bool TurnPictureFile(const QString &Source, const QString &Target, int Kind, bool *Reencoded = nullptr,
                     bool OverSource = false);

// The question before a JPEG turn (TurnPictureFile, or the save of a turned
// JPEG) that cannot keep every pixel because the picture's size is not a
// whole number of blocks. The answer: 1 trim the partial edge blocks and turn
// the rest losslessly, 2 code the whole picture again, 0 leave the file (the
// turn fails with an empty LastSaveFailure). Asked on the program's main
// thread only; unset, or on a worker, the picture is coded again.
using TJpegTurnQuestionHandler = std::function<int(const QString &Text)>;
void SetJpegTurnQuestionHandler(TJpegTurnQuestionHandler Handler);
// The question's words: the file, the size a trim leaves and the whole size.
QString JpegEdgeTurnQuestion(const QString &FileName, int Width, int Height, int TrimmedWidth, int TrimmedHeight);

// The lossless JPEG transform of jpegfile.h in place, through the saver's
// temporary file.
bool JpegLosslessTransformInPlace(const QString &FileName, int Transform, bool ToGrey, bool UseExifOrientation,
                                  const QRect &CropRect, int CopyMarkers);

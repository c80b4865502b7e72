#pragma once
// Entry points of the fuzz targets: each feeds one input to one decoder or
// picture class and exercises what a viewer would do with the result.
// Exceptions a decoder raises for a bad file are part of its contract and are
// caught here; a crash, a sanitizer report or a runaway allocation is a fault.
//
// The libFuzzer targets in this folder call them, and the replay test runs
// every file of tests/data through all of them in the sanitizer build.
#include <cstddef>
#include <cstdint>

namespace OvixFuzz {

using TFuzzEntry = void (*)(const uint8_t *Data, size_t Size);

struct TFuzzTarget {
    const char *Name;
    TFuzzEntry Run;
};

// Dispatcher, the format code taken from the first byte.
void DispatcherByFormat(const uint8_t *Data, size_t Size);
// Dispatcher, the format found from the content.
void DispatcherByContent(const uint8_t *Data, size_t Size);
void PngCodec(const uint8_t *Data, size_t Size);
void PngPicture(const uint8_t *Data, size_t Size);
void GifPicture(const uint8_t *Data, size_t Size);
void AnimGif(const uint8_t *Data, size_t Size);
void Wbmp(const uint8_t *Data, size_t Size);
void Bmp(const uint8_t *Data, size_t Size);
void Tiff(const uint8_t *Data, size_t Size);
void ExifIptc(const uint8_t *Data, size_t Size);
// EXIF blocks as saves, turns and the EXIF clear rewrite them: the input is
// a block's TIFF stream (or a JPEG, whose first EXIF block is taken), read
// for the clear's orientation block, carried over with changed fields and
// read back; the JPEG's markers copied with the block replaced and the XMP
// orientation set upright.
void ExifBlocks(const uint8_t *Data, size_t Size);
// Material package reader: header, values, every picture entry.
void PluginPackage(const uint8_t *Data, size_t Size);

// The extra readers, each through its class and a small drawing.
void SgiReader(const uint8_t *Data, size_t Size);
void AutodeskReader(const uint8_t *Data, size_t Size);
void HaloReader(const uint8_t *Data, size_t Size);
void RlaReader(const uint8_t *Data, size_t Size);
void PspReader(const uint8_t *Data, size_t Size);
void PhotoCdReader(const uint8_t *Data, size_t Size);
void PortableMapReader(const uint8_t *Data, size_t Size);
void TiffReader(const uint8_t *Data, size_t Size);
// Codecs of the image library.
void Ico(const uint8_t *Data, size_t Size);
void Pnm(const uint8_t *Data, size_t Size);
void Tga(const uint8_t *Data, size_t Size);
void PcxDcx(const uint8_t *Data, size_t Size);
void Jpeg2000(const uint8_t *Data, size_t Size);
void Psd(const uint8_t *Data, size_t Size);
// WMF and EMF: size, then drawing into a small picture.
void Metafile(const uint8_t *Data, size_t Size);
// A clipboard device-independent bitmap block.
void DibImport(const uint8_t *Data, size_t Size);
// A thumbnail cache file: loading and decoding every thumbnail.
void ThumbnailCache(const uint8_t *Data, size_t Size);
// Listing the picture entries of an archive.
void ArchiveLister(const uint8_t *Data, size_t Size);
// A filter module: its resources and property lists.
void FilterModule(const uint8_t *Data, size_t Size);

// Outside input that is not a picture. Where a parser's result must keep a
// property whatever the input (a quoted text stays one item, a name stays
// one plain name, a size stays bounded), a broken property aborts.
// "ovixact:" links and the queue lines built from their parameters.
void WebCommand(const uint8_t *Data, size_t Size);
// A notice file of the message service.
void NoticeFile(const uint8_t *Data, size_t Size);
// The lines of an update list.
void UpdateList(const uint8_t *Data, size_t Size);
// Replies of the album service: user information, comma texts, moved addresses.
void AlbumReply(const uint8_t *Data, size_t Size);
// A search engine's page read for its form.
void SearchReply(const uint8_t *Data, size_t Size);
// Names and addresses a web-album plug-in replies, made file names.
void WebAlbumReply(const uint8_t *Data, size_t Size);
// A calendar description drawn on a small template, and frame action lines.
void CalendarDescriptor(const uint8_t *Data, size_t Size);
// A photo-frame or torn-edge description composed around a small photo.
void FrameDescriptor(const uint8_t *Data, size_t Size);
// A stamp's text-layer descriptor.
void StampDescriptor(const uint8_t *Data, size_t Size);
// A layers file, read and (when small) merged.
void LayerFile(const uint8_t *Data, size_t Size);
// A skin file.
void SkinFile(const uint8_t *Data, size_t Size);
// An effect's settings file (a curve file).
void EffectSettings(const uint8_t *Data, size_t Size);
// A hand-over message of a second start.
void HandOver(const uint8_t *Data, size_t Size);

// Every target, ending with {nullptr, nullptr}.
extern const TFuzzTarget Targets[];

} // namespace OvixFuzz

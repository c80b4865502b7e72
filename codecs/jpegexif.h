#pragma once
// EXIF services on JPEG datastreams: the EXIF block of a JPEG's markers read
// into the parameters and rebuilt from them, and the copy of a whole
// datastream with its EXIF block replaced.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads the first EXIF APP1 of Params.JpegMarkers into the EXIF fields and
// the thumbnail. False when there is none.
bool JpegReadExifMarker(TIOParamsVals &Params);

// Copies the JPEG at Source's position to Dest with the EXIF block replaced
// by the one built from Params: an old EXIF APP1 is dropped and the new one
// follows the first APP0 or APP1. True when the block was written and the
// copy reached the end; an unexpected marker, a bad segment length or a
// short write stop the copy (Dest holds what was copied) and give false.
// With UprightXmp the XMP packet's orientation goes to 1 as well (the block
// written states orientation 1 for pixels that were turned).
bool JpegReplaceExif(TStream &Source, TStream &Dest, TIOParamsVals &Params, TCodecProgress &Progress,
                     bool UprightXmp = false);
// The same with the block's bytes ("Exif\0\0" and the TIFF structure); an
// empty block drops the old one and writes none.
bool JpegReplaceExifBlock(TStream &Source, TStream &Dest, const std::vector<uint8_t> &Block,
                          TCodecProgress &Progress, bool UprightXmp = false);

// Sets every tiff:Orientation of an XMP packet (attribute or element) to 1,
// changing no other byte; true when one was changed.
bool XmpUprightOrientation(std::string &Packet);
// An EXIF block whose IFD0 holds the orientation and, copied as they stand
// from Source's EXIF marker (JpegMarkers), the resolutions, their unit and
// the YCbCr positioning that a JPEG's IFD0 should hold; nothing else.
std::vector<uint8_t> ExifOrientationBlock(int Orientation, const TIOParamsVals &Source);

// After a lossless transform (Memory holds the new JPEG from position 0):
// loads it at 1/8 scale, sets the orientation (EXIF and XMP) to 1 and a
// stated EXIF size to the new picture's, rebuilds the EXIF thumbnail and
// copies it to Dest through JpegReplaceExif. A failure sets the abort flag.
// Transposed: the picture's sides were swapped (a quarter turn), so the
// stated X and Y resolutions swap with them.
void JpegRefreshExif(TStream &Memory, TStream &Dest, TCodecProgress &Progress, bool Transposed = false);

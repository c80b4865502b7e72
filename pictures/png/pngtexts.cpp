#include "pictures/png/pngtexts.h"

namespace pngtexts {

const char *const EPNGInvalidFileHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an "
    "invalid header. This file may be corruped, try obtaining it again.";
const char *const EPngUnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end "
    "of the file.";
const char *const EPNGIHDRNotFirstText =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
    "(IHDR chunk is not the first)";
const char *const EPNGUnknownCriticalChunkText =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
    "decoded.";
const char *const EPNGNoImageDataText = "This \"Portable Network Graphics\" image contains no data.";
const char *const EPngInvalidCRCText =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of "
    "data (crc error)";
const char *const EPngInvalidIHDRText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of "
    "data (ihdr) might be corrupted";
const char *const EPNGSizeExceedsText =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height "
    "exceeds the maximum size, which is 65535 pixels length.";
const char *const EPNGUnknownCompressionText =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which "
    "could not be decoded.";
const char *const EPNGUnknownInterlaceText =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
    "decoded.";
const char *const EPNGInvalidPaletteText = "The \"Portable Network Graphics\" image contains an invalid palette.";
const char *const EPNGMissingMultipleIDATText =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
const char *const EPNGZLIBErrorText = "Could not decompress the image because it contains invalid compressed data.";
const char *const EPngErrorAssignText = "The chunks must be compatible to be assigned.";
const char *const EPngErrorNoPaletteEntryText = "There is no such palette entry.";
const char *const EPNGHeaderNotPresentText =
    "This operation is not valid because the current image contains no valid header.";
const char *const EPNGOutMemoryText =
    "Some operation could not be performed because the system is out of resources. Close some "
    "windows and try again.";
const char *const EPNGInvalidNewSizeText = "The new size provided for image resizing is invalid.";
const char *const PngDescriptionText = "Portable Network Graphics";

QString ZlibErrorMessage(int ZlibResult)
{
    const char *description = "";
    switch (ZlibResult) {
    case -6: description = "incompatible version (-6)"; break;
    case -5: description = "buffer error (-5)"; break;
    case -4: description = "insufficient memory (-4)"; break;
    case -3: description = "data error (-3)"; break;
    case -2: description = "stream error (-2)"; break;
    case -1: description = "file error (-1)"; break;
    case 0: description = "(0)"; break;
    case 1: description = "stream end (1)"; break;
    case 2: description = "need dictionary (2)"; break;
    default: break;
    }
    return QString::fromUtf8(EPNGZLIBErrorText) + QStringLiteral("\r\n Description: ") + QString::fromUtf8(description);
}

} // namespace pngtexts

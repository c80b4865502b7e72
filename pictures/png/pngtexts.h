#pragma once
// Fixed English texts of the PNG picture class (exception messages, the registration description).
#include <QString>

namespace pngtexts {

extern const char *const EPNGInvalidFileHeaderText;
extern const char *const EPngUnexpectedEndText;
extern const char *const EPNGIHDRNotFirstText;
extern const char *const EPNGUnknownCriticalChunkText;
extern const char *const EPNGNoImageDataText;
extern const char *const EPngInvalidCRCText;
extern const char *const EPngInvalidIHDRText;
extern const char *const EPNGSizeExceedsText;
extern const char *const EPNGUnknownCompressionText;
extern const char *const EPNGUnknownInterlaceText;
extern const char *const EPNGInvalidPaletteText;
extern const char *const EPNGMissingMultipleIDATText;
extern const char *const EPNGZLIBErrorText;
extern const char *const EPngErrorAssignText;
extern const char *const EPngErrorNoPaletteEntryText;
extern const char *const EPNGHeaderNotPresentText;
extern const char *const EPNGOutMemoryText;
extern const char *const EPNGInvalidNewSizeText;
extern const char *const PngDescriptionText;

// "Could not decompress ..." followed by the description of a zlib result code.
QString ZlibErrorMessage(int ZlibResult);

} // namespace pngtexts

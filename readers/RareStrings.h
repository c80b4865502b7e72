#pragma once
// Fixed English texts of the extra format readers.

namespace RareStrings {

// Readers
inline constexpr const char *InvalidFormat = "Cannot load image. Invalid or unexpected %s image format.";
inline constexpr const char *InvalidColorFormat = "Invalid color format in %s file.";
inline constexpr const char *StreamReadError = "Stream read error in %s file.";
inline constexpr const char *NotSupported = "Cannot load image. %s not supported for %s files.";
inline constexpr const char *CompressionScheme = "The compression scheme is";
inline constexpr const char *RegisteredTwice = "Attempt to register %s twice.";

// Progress phases
inline constexpr const char *Preparing = "Preparing...";
inline constexpr const char *LoadingData = "Loading data...";
inline constexpr const char *Upsampling = "Upsampling...";
inline constexpr const char *Transfering = "Transfering...";

// Colour manager
inline constexpr const char *BadBits = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
inline constexpr const char *BadSamples = "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr const char *BadSubsampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
inline constexpr const char *BadVerticalSubsampling =
    "Vertical subsampling value must be <= horizontal subsampling value.";
inline constexpr const char *NoConverter = "Color conversion failed. Could not find a proper method.";
inline constexpr const char *IndexedMismatch =
    "Conversion between indexed and non-indexed pixel formats is not supported.";

// Decoders
inline constexpr const char *LZ77Error = "LZ77 decompression error.";

}  // namespace RareStrings

#pragma once
// The camera-RAW decoder behind TRawObject: LibRaw, adapted to the entry
// points the binding calls (RawInfo, FromRawToPSD). Every LibRaw call of the
// program lives in rawdecoder.cpp.
//
// The decoder reads the RAW file through the binding's file-operation table
// (a LibRaw data stream over the input stream record) and writes previews to
// the table's output stream: a JPEG preview as it is stored (kind 1), bitmap
// previews as 24-bit BMP data (kind 2 from 8-bit, kind 3 from 16-bit
// samples). Full decodes go through LibRaw's 16-bit linear processing and the
// host callbacks: the host's choice of white balance (the camera's unless it
// gives multipliers), green balance before white balance, then size reduction
// where LibRaw could not halve, the per-colour histogram of the whole picture
// (its white point taken as LibRaw's auto-brightness takes it) and the tone
// curve, and finally the rows of the caller's 24-bit bitmap in the chosen
// orientation.
//
// Failures set the error byte (1 to 254) and return a non-zero result: a file
// LibRaw does not know, damaged or truncated data, sizes past the limits
// (checked before anything is allocated for the image), a lack of memory.

// The entry point of that name, or null. Names: "MSDCRAW_Version", "RawInfo",
// "FromRawToPSD", "ExtractThumbnail".
void *RawDecoderEntryPoint(const char *Name);

// Largest raw frame the decoder accepts, in pixels.
constexpr long long RawMaxPixels = 400LL * 1000 * 1000;

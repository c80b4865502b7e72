#pragma once
// Decoder of JPEG-compressed TIFF strips over libjpeg, and the library hooks
// it uses (memory, error exit, silenced messages). Output rows hold blue,
// green, red bytes per pixel.
#include "readers/RareCompression.h"
#include "readers/RareGraphic.h"
#include <QString>
#include <functional>
#include <memory>

// Shown when a strip ends before its image does ("Warning", "JPEG
// decompression error. Unexpected end of input."). The engine has no windows:
// a program that carries the readers sets a handler that shows a warning box;
// without one the text goes to the log.
using TReaderWarningHandler = std::function<void(const QString &Caption, const QString &Text)>;
void SetReaderWarningHandler(TReaderWarningHandler Handler);

class TTIFFJPEGDecoder : public TReadOnlyDecoder {
public:
    // Props must outlive the decoder; its JPEGTableBytes are read in place.
    explicit TTIFFJPEGDecoder(const TImageProperties &Props);
    ~TTIFFJPEGDecoder() override;

    // Creates the library object and reads the tables; bad tables raise
    // ERareCompression "Bogus JPEG tables field.".
    void UnpackBegin() override;
    // Decodes one strip of UnpackedSize div LineBytes rows. Size, component,
    // precision and sampling mismatches raise ERareCompression; library errors
    // raise EInvalidGraphic "JPEG error #%d".
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
    void UnpackEnd() override;

    const TImageProperties &PropsRef;
    uint16_t SamplingH = 1, SamplingV = 1;
    const uint8_t *TablesData = nullptr;
    uint32_t TablesLength = 0;
    const uint8_t *StripData = nullptr;
    uint32_t StripLength = 0;
    uint32_t RowBytes = 0;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

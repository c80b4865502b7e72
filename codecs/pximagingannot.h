#pragma once
// Imaging annotations of one TIFF page (tag 32932): the marks of
// document-imaging programs, kept so that they survive a read and a write.
// This unit holds the data model; the TIFF codec reads and writes the block.
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/AnsiString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TIOParamsVals;

class TPxImagingObject {
public:
    TPxImagingObject() = default;
    TPxImagingObject(const TPxImagingObject &Source) { Assign(Source); }
    TPxImagingObject &operator=(const TPxImagingObject &Source)
    {
        Assign(Source);
        return *this;
    }
    void Assign(const TPxImagingObject &Source);

    std::array<uint8_t, 164> Attributes{}; // the mark attribute record as read
    struct TPoint {
        int32_t X = 0, Y = 0;
    };
    std::vector<TPoint> Points;
    AnsiString Text;
    std::unique_ptr<TPxBitmap> Picture;
};

class TPxImagingAnnot {
public:
    explicit TPxImagingAnnot(TIOParamsVals *Owner = nullptr) : FOwner(Owner) {}

    void Assign(const TPxImagingAnnot &Source);
    void Clear() { Objects.clear(); }
    TIOParamsVals *Owner() const { return FOwner; }

    bool UserChanged = false;
    std::vector<TPxImagingObject> Objects;

private:
    TIOParamsVals *FOwner;
};

// Appends the marks of a tag 32932 block (Count bytes at Data). Never reads
// beyond Count: a named block whose size is negative or reaches beyond the
// end ends the reading, and the marks before it are kept. Clears UserChanged.
void ImagingAnnotLoad(TPxImagingAnnot &Annot, const uint8_t *Data, int64_t Count);

// The tag 32932 block for the marks of Annot (32-bit layout); empty when
// there are none.
std::vector<uint8_t> ImagingAnnotSave(const TPxImagingAnnot &Annot);

// Mark types the reader and writer interpret.
enum TPxImagingMarkType : int32_t {
    imEmbeddedPicture = 1,
    imStraightLine = 3,
    imFreehandLine = 4,
    imTypedText = 7,
    imTextFromFile = 8,
    imTextStamp = 9,
    imAttachANote = 10,
};

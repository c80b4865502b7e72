#include "codecs/pximagingannot.h"

void TPxImagingObject::Assign(const TPxImagingObject &Source)
{
    if (&Source == this)
        return;
    Attributes = Source.Attributes;
    Points = Source.Points;
    Text = Source.Text;
    if (Source.Picture) {
        Picture = std::make_unique<TPxBitmap>();
        Picture->Assign(*Source.Picture);
    } else {
        Picture.reset();
    }
}

void TPxImagingAnnot::Assign(const TPxImagingAnnot &Source)
{
    if (&Source == this)
        return;
    UserChanged = Source.UserChanged;
    Objects = Source.Objects;
}

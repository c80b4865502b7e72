#pragma once
// TMetafile: a Windows metafile (WMF, with or without the placeable header)
// or enhanced metafile (EMF) held as its bytes. Records are rendered through
// libwmf (WMF) and libemf2svg (EMF) to SVG, which Qt's SVG renderer draws.
// The kind is decided by content, never by the file name.
//
// Width and Height are the picture's size in pixels at 96 DPI (from the
// placeable header, the EMF frame, or the extent of a plain WMF); callers may
// set them, and Draw stretches the picture to whatever rectangle it gets.
//
// Errors: loading something that is no metafile raises EInvalidGraphic, and so
// does a metafile whose renderer library is missing (with
// MetafileLibraryMissing as the message).
// Threads: an object is used by one thread at a time; separate objects may
// be loaded and drawn on separate threads.
#include <QByteArray>
#include <QString>

class QPainter;
class QRect;

// Empty when metafiles of the kind (EMF when Enhanced, else WMF) can be
// drawn; otherwise the words that name the missing library.
QString MetafileLibraryMissing(bool Enhanced);

class TMetafile {
public:
    TMetafile() = default;

    void LoadFromFile(const QString &FileName);
    void LoadFromBytes(const QByteArray &Data);

    bool Empty() const { return FData.isEmpty(); }
    bool Enhanced() const { return FEnhanced; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int Value) { FWidth = Value; }
    void SetHeight(int Value) { FHeight = Value; }

    // Plays the records into Rect, stretched to it. Nothing for an empty
    // metafile; records the renderers cannot draw are left out. False when
    // the metafile could not be played at all (nothing was drawn).
    bool Draw(QPainter &Painter, const QRect &Rect) const;

private:
    QByteArray FData;
    bool FEnhanced = false;
    int FWidth = 0;
    int FHeight = 0;
};

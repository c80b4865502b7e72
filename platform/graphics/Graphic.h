#pragma once
// TGraphic, the base of every picture class, and TPicture, which holds one
// graphic and picks the class for a file from the process-wide registry of
// file formats.
#include "platform/graphics/Graphics.h"
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

class TStream;
class TCanvas;
class TBitmap;

enum TProgressStage { psStarting, psRunning, psEnding };

// Progress notification: sender, stage, percent done (0..100), redraw flag,
// area to redraw (may be empty) and a message such as "Loading...".
using TProgressEvent = std::function<void(void *Sender, TProgressStage Stage, uint8_t PercentDone,
                                          bool RedrawNow, const QRect &R, const QString &Msg)>;
using TGraphicNotifyEvent = std::function<void(void *Sender)>;

// What reading a picture learned about its file, kept with the picture: the
// reader sets it, TBitmap::Assign copies it, and whatever would write the
// picture back over its file asks it first.
struct TLoadFacts {
    // The file's data ended or was damaged before the picture did: part of
    // the picture is filled in, not decoded.
    bool Incomplete = false;
    // Frames, pages or images the file holds, counted from its content
    // whatever its name says; at least 1 after a load that gave a picture.
    int FrameCount = 0;
    // The picture's full size as its file gives it (sides as shown); the
    // bitmap may hold it smaller.
    int FullWidth = 0, FullHeight = 0;
    // The bitmap holds the picture decoded smaller than its full size.
    bool Reduced = false;
    // The full size is more than a bitmap may hold: a load at full size is
    // refused (the bitmap is then empty, or holds a reduced decode).
    bool TooBig = false;
    // The file's picture has an alpha channel (the bitmap holds it only when
    // it is pf32bit with alpha).
    bool Alpha = false;
    // The file's picture has a transparent colour (a GIF frame's, a PNG's
    // tRNS, a bitmap's key); TransparentColor is it where the file names it
    // as a colour (clNone where it does not).
    bool Keyed = false;
    TColor TransparentColor = clNone;
    // Bits a sample the file stores; the bitmap holds 8.
    int BitsPerSample = 8;
    // Why the file's picture cannot be read here whatever its data, when the
    // load knows it (a component the program lacks); empty otherwise.
    QString Refusal;

    bool Transparent() const { return Alpha || Keyed; }
    bool DeepSamples() const { return BitsPerSample > 8; }
};

class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic &) = delete;
    TGraphic &operator=(const TGraphic &) = delete;
    virtual ~TGraphic() = default;

    // Class name for messages ("TBitmap"); by default the C++ class name.
    virtual QString ClassName() const;
    // A new, empty graphic of the same class (the virtual constructor).
    virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

    // Copies Source into this graphic. The base asks Source.AssignTo(*this);
    // classes override it for the sources they understand.
    virtual void Assign(const TGraphic &Source);

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);

    // Stream and file I/O. Load errors raise EInvalidGraphic (or the stream's
    // EReadError); LoadFromFile and SaveToFile raise EFOpenError / EFCreateError
    // when the file cannot be opened. SaveToFile writes a temporary file next to
    // the target and renames it over the target only after a complete write.
    virtual void LoadFromStream(TStream &Stream) = 0;
    virtual void SaveToStream(TStream &Stream) = 0;
    virtual void LoadFromFile(const QString &FileName);
    virtual void SaveToFile(const QString &FileName);

    TGraphicNotifyEvent OnChange;
    TProgressEvent OnProgress;
    TLoadFacts LoadFacts;

protected:
    friend class TCanvas;
    friend class TBitmap;
    friend class TPicture;

    // Paints the graphic into Rect of ACanvas (stretched to the rectangle).
    virtual void Draw(TCanvas &ACanvas, const QRect &Rect) = 0;
    // Copies this graphic into Dest. The base renders it into a TBitmap Dest
    // by drawing (Dest takes this size; a bitmap without a declared format
    // becomes 24-bit) and raises EConvertError "Cannot assign a %s to a %s"
    // for any other class.
    virtual void AssignTo(TGraphic &Dest) const;
    // Marks the graphic modified and fires OnChange.
    virtual void Changed();
    // Fires OnProgress when set.
    void Progress(void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                  const QRect &R, const QString &Msg);

    bool FTransparent = false;
    bool FModified = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TFileFormatInfo {
    QString Extension;    // lower case, without the dot
    QString Description;  // e.g. "Bitmaps"
    std::type_index ClassKey;
};

// Holds at most one graphic (owned). The file-format registry is process-wide
// and guarded by a mutex: classes register at start-up, and loads on worker
// threads may look formats up at any time. TBitmap is registered for "bmp".
class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture &) = delete;
    TPicture &operator=(const TPicture &) = delete;
    ~TPicture();

    // The graphic held, or nullptr.
    TGraphic *Graphic() const { return FGraphic.get(); }
    // Takes ownership of Value (nullptr empties the picture) and fires OnChange.
    void SetGraphic(std::unique_ptr<TGraphic> Value);
    // The graphic as a TBitmap. An empty picture gets a new empty bitmap; any
    // other graphic is converted (TBitmap::Assign) and replaced by the bitmap.
    TBitmap &Bitmap();

    // Copies the graphic of Source (a new graphic of the same class).
    void Assign(const TPicture &Source);
    // Copies Source into a new graphic of its class (nullptr empties).
    void Assign(const TGraphic *Source);

    int Width() const;
    int Height() const;

    // Loads FileName with the class registered for its extension (letter case
    // ignored). An unknown extension raises EInvalidGraphic
    // "Unknown picture file extension (.%s)"; a failed load keeps the old graphic.
    void LoadFromFile(const QString &FileName);
    // Saves the graphic held (nothing when empty).
    void SaveToFile(const QString &FileName);

    TGraphicNotifyEvent OnChange;
    TProgressEvent OnProgress;

    // Registry. A later registration of an extension takes precedence over an
    // earlier one; registering the same class again for an extension does
    // nothing. The class key is the graphic's C++ type.
    static void RegisterFileFormat(const QString &Extension, const QString &Description,
                                   std::type_index ClassKey, TGraphicFactory Factory);
    template <class T>
    static void RegisterFileFormat(const QString &Extension, const QString &Description)
    {
        RegisterFileFormat(Extension, Description, typeid(T), [] { return std::make_unique<T>(); });
    }
    // The class key is taken from a graphic the factory makes once.
    static void RegisterFileFormat(const QString &Extension, const QString &Description, TGraphicFactory Factory);
    // Removes every extension registered for the class.
    static void UnregisterGraphicClass(std::type_index ClassKey);
    template <class T>
    static void UnregisterGraphicClass() { UnregisterGraphicClass(typeid(T)); }
    static void UnregisterFileFormat(std::type_index ClassKey) { UnregisterGraphicClass(ClassKey); }
    // Removes the registrations of one extension.
    static void UnregisterFileFormat(const QString &Extension);
    // Frees the registry (the next use starts it afresh, "bmp" only): for a module
    // about to be unloaded, with none of its pictures loading.
    static void ReleaseFileFormats();
    // True when ClassKey is registered for Extension (shadowed or not).
    static bool IsFileFormatRegistered(const QString &Extension, std::type_index ClassKey);
    // Removes the registration of ClassKey for Extension only.
    static void UnregisterFileFormat(const QString &Extension, std::type_index ClassKey);

    // A new graphic of the class registered for Extension (with or without the
    // leading dot), or nullptr when none is.
    static std::unique_ptr<TGraphic> CreateGraphicForExtension(const QString &Extension);
    // Registered formats in registration order, one entry per extension in use.
    static std::vector<TFileFormatInfo> FileFormats();
    // "All (*.bmp;*.gif)|*.bmp;*.gif|Bitmaps (*.bmp)|*.bmp|GIF Image (*.gif)|*.gif"
    static QString GraphicFilter();
    // "*.bmp;*.gif"
    static QString GraphicFileMask();

private:
    void Changed();
    void Progress(void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                  const QRect &R, const QString &Msg);
    void Adopt(std::unique_ptr<TGraphic> Value);

    std::unique_ptr<TGraphic> FGraphic;
};

#include "codecs/pxlayerfile.h"

#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "platform/pixkit/PxBlockReader.h"
#include "platform/pixkit/PxView.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr char LayerFileSignature[8] = {'P', 'X', 'L', 'A', 'Y', 'E', 'R', 'S'};
constexpr uint32_t LayerFileVersion = 1;
constexpr int LayerFileHeaderSize = 20;
// Fixed fields of a record before the name.
constexpr int64_t RecordFixed = 4 * 2 + 3 + 4 * 4 + 4;

// Fields of one record, never past its end; Ok turns false on a short read.
bool ReadRecord(TStream &Stream, int64_t Left, TPxLayer &Layer, int64_t &Used)
{
    uint8_t SizeField[4];
    if (Left < 4 || Stream.Read(SizeField, 4) != 4)
        return false;
    const int64_t Size = PxGetLE32(SizeField);
    if (Size < RecordFixed || Size > Left - 4)
        return false;
    std::vector<uint8_t> Data(static_cast<size_t>(Size)); // bounded by the stream
    if (Stream.Read(Data.data(), Size) != Size)
        return false;
    Used = 4 + Size;
    TPxBlockReader R{Data.data(), Size};
    Layer.PosX = R.I32();
    Layer.PosY = R.I32();
    Layer.Visible = R.U8() != 0;
    Layer.Clipping = R.U8() != 0;
    Layer.IsMask = R.U8() != 0;
    Layer.Transparency = std::clamp(R.I32(), 0, 255);
    const int32_t Width = R.I32(), Height = R.I32();
    Layer.ResampleFilter = R.I32();
    const uint32_t NameLength = R.U32();
    const uint8_t *Name = R.Take(int64_t(NameLength) * 2);
    if (!R.Ok || Width < 0 || Height < 0 || int64_t(Width) * Height > PxMaxPixelCount)
        return false;
    Layer.Width = Width;
    Layer.Height = Height;
    Layer.Name = QString(qsizetype(NameLength), Qt::Uninitialized);
    for (uint32_t i = 0; i < NameLength; ++i)
        Layer.Name[qsizetype(i)] = QChar(char16_t(Name[2 * i] | Name[2 * i + 1] << 8));
    return Layer.Bitmap.LoadRawFromBuffer(R.P, R.Left) && !Layer.Bitmap.IsEmpty();
}

std::vector<const TPxLayer *> Pointers(const TPxLayerList &Layers)
{
    std::vector<const TPxLayer *> P;
    for (const auto &L : Layers)
        P.push_back(L.get());
    return P;
}

} // namespace

void PxCopyLayer(const TPxLayer &Source, TPxLayer &Dest)
{
    Dest.Bitmap.Assign(Source.Bitmap); // same object: a component holding it stays valid
    Dest.PosX = Source.PosX;
    Dest.PosY = Source.PosY;
    Dest.Visible = Source.Visible;
    Dest.Transparency = Source.Transparency;
    Dest.Name = Source.Name;
    Dest.Clipping = Source.Clipping;
    Dest.IsMask = Source.IsMask;
    Dest.Width = Source.Width;
    Dest.Height = Source.Height;
    Dest.ResampleFilter = Source.ResampleFilter;
}

bool PxLayersProbeStream(TStream &Stream)
{
    const int64_t Start = Stream.GetPosition();
    uint8_t Head[LayerFileHeaderSize];
    const bool Match = Stream.Read(Head, LayerFileHeaderSize) == LayerFileHeaderSize &&
                       std::memcmp(Head, LayerFileSignature, sizeof LayerFileSignature) == 0 && PxGetLE32(Head + 8) == LayerFileVersion;
    Stream.SetPosition(Start);
    return Match;
}

bool PxReadLayers(TStream &Stream, TPxLayerList &Layers, int &Current)
{
    Layers.clear();
    Current = 0;
    const int64_t Start = Stream.GetPosition();
    int64_t Left = Stream.GetSize() - Start;
    uint8_t Head[LayerFileHeaderSize];
    if (Left < LayerFileHeaderSize || Stream.Read(Head, LayerFileHeaderSize) != LayerFileHeaderSize ||
        std::memcmp(Head, LayerFileSignature, sizeof LayerFileSignature) != 0 || PxGetLE32(Head + 8) != LayerFileVersion)
        return false;
    Left -= LayerFileHeaderSize;
    const uint32_t Count = PxGetLE32(Head + 12);
    const uint32_t Wanted = PxGetLE32(Head + 16);
    // Each record takes at least its fixed fields: a count the stream
    // cannot hold is refused before anything is made.
    if (Count < 1 || Count > PxMaxFileLayers || int64_t(Count) * (4 + RecordFixed) > Left)
        return false;
    for (uint32_t i = 0; i < Count; ++i) {
        auto Layer = std::make_unique<TPxLayer>();
        int64_t Used = 0;
        bool Ok = false;
        try {
            Ok = ReadRecord(Stream, Left, *Layer, Used);
        } catch (...) {
            Ok = false;
        }
        if (!Ok) {
            Layers.clear();
            return false;
        }
        Left -= Used;
        Layers.push_back(std::move(Layer));
    }
    Current = Wanted < Count ? int(Wanted) : 0;
    return true;
}

void PxWriteLayers(TStream &Stream, const std::vector<const TPxLayer *> &Layers, int Current)
{
    std::vector<uint8_t> Head(LayerFileSignature, LayerFileSignature + sizeof LayerFileSignature);
    PxAppendLE32(Head, LayerFileVersion);
    PxAppendLE32(Head, uint32_t(Layers.size()));
    PxAppendLE32(Head, uint32_t(std::max(Current, 0)));
    Stream.WriteBuffer(Head.data(), int64_t(Head.size()));
    for (const TPxLayer *L : Layers) {
        const int64_t Raw = L->Bitmap.RawSize();
        const int64_t Size = RecordFixed + int64_t(L->Name.size()) * 2 + Raw;
        if (Size > int64_t(UINT32_MAX))
            throw EInvalidGraphicOperation(QStringLiteral("Layer too large"));
        std::vector<uint8_t> R;
        R.reserve(size_t(4 + Size));
        PxAppendLE32(R, uint32_t(Size));
        PxAppendLE32(R, uint32_t(L->PosX));
        PxAppendLE32(R, uint32_t(L->PosY));
        R.push_back(L->Visible ? 1 : 0);
        R.push_back(L->Clipping ? 1 : 0);
        R.push_back(L->IsMask ? 1 : 0);
        PxAppendLE32(R, uint32_t(L->Transparency));
        PxAppendLE32(R, uint32_t(L->Width));
        PxAppendLE32(R, uint32_t(L->Height));
        PxAppendLE32(R, uint32_t(L->ResampleFilter));
        PxAppendLE32(R, uint32_t(L->Name.size()));
        for (const QChar c : L->Name)
            PxAppendLE16(R, c.unicode());
        const size_t At = R.size();
        R.resize(At + size_t(Raw));
        L->Bitmap.SaveRawToBuffer(R.data() + At);
        Stream.WriteBuffer(R.data(), int64_t(R.size()));
    }
}

void PxMergeLayers(const std::vector<const TPxLayer *> &Layers, TColor Background, TPxBitmap &Dest)
{
    // Drawn as the image view paints them: at their places, unscaled, so the
    // work follows the pixels the layers hold.
    if (Layers.empty() || Layers[0]->Bitmap.IsEmpty()) {
        Dest.Allocate(0, 0, px24RGB);
        return;
    }
    const int W = Layers[0]->Bitmap.Width(), H = Layers[0]->Bitmap.Height();
    QImage Canvas(W, H, QImage::Format_RGB32);
    if (Canvas.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    Canvas.fill(TColorToQColor(Background));
    {
        QPainter Painter(&Canvas);
        for (const TPxLayer *L : Layers) {
            if (!L->Visible || L->Bitmap.IsEmpty() || L->IsMask)
                continue;
            const QRect Place(L->PosX, L->PosY, L->Bitmap.Width(), L->Bitmap.Height());
            if (!Place.intersects(Canvas.rect()))
                continue;
            Painter.setOpacity(std::clamp(L->Transparency, 0, 255) / 255.0);
            Painter.drawImage(Place.topLeft(), L->Bitmap.ToQImage());
        }
    }
    Dest.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(Canvas.constScanLine(y));
        uint8_t *d = Dest.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            d[3 * x] = uint8_t(qBlue(s[x]));
            d[3 * x + 1] = uint8_t(qGreen(s[x]));
            d[3 * x + 2] = uint8_t(qRed(s[x]));
        }
    }
}

std::vector<const TPxLayer *> PxViewLayers(TPxView &View)
{
    std::vector<const TPxLayer *> Layers;
    for (int i = 0; i < View.LayersCount(); ++i)
        if (const TPxLayer *L = View.Layer(i))
            Layers.push_back(L);
    return Layers;
}

TPxView *PxLayeredView(TPixKitIO &IO)
{
    auto *View = dynamic_cast<TPxView *>(IO.AttachedPixKit());
    return View && View->IsFullImageView() && View->IsImageView() && View->LayersCount() > 0 ? View : nullptr;
}

bool PxLoadLayersIntoView(TPixKitIO &IO, TPxLayerList Layers, bool Replace, bool KeepOrigin, int Width,
                          int Height, int Current)
{
    if (Layers.empty() || !PxLayeredView(IO))
        return false;
    // Shared so that the call can be queued to the view's thread.
    auto Shared = std::make_shared<TPxLayerList>(std::move(Layers));
    IO.CallView([Shared, Replace, KeepOrigin, Width, Height, Current](TPxIOView &IOView) {
        auto *View = dynamic_cast<TPxView *>(&IOView);
        if (!View)
            return;
        View->LockPaint();
        if (Replace)
            View->LayersClear();
        int Target = Replace ? 0 : View->LayersAdd();
        const TPxLayer &Head = *Shared->front();
        if (KeepOrigin && (Head.PosX != 0 || Head.PosY != 0) && Width > 0 && Height > 0) {
            if (TPxLayer *Base = View->Layer(Target)) {
                Base->Bitmap.Allocate(Width, Height, px24RGB);
                TPxBitmap &Alpha = Base->Bitmap.AlphaChannel();
                Alpha.Fill(TPxRGB{0, 0, 0});
                Alpha.Full = false;
                Base->PosX = Base->PosY = 0;
            }
            Target = View->LayersAdd();
        }
        std::vector<int> Placed;
        for (size_t i = 0; i < Shared->size(); ++i) {
            if (i > 0)
                Target = View->LayersAdd();
            if (TPxLayer *L = View->Layer(Target))
                PxCopyLayer(*(*Shared)[i], *L);
            Placed.push_back(Target);
        }
        if (Current >= 0 && Current < int(Placed.size()))
            View->SetLayersCurrent(Placed[size_t(Current)]);
        View->UnlockPaint();
        View->Update();
        View->ImageChange();
    });
    return true;
}

void RegisterLayerFileCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcLayers;
    R.Read = [](TPxReadRequest &Request) -> int {
        TPxLayerList Layers;
        int Current = 0;
        if (!PxReadLayers(Request.Stream, Layers, Current)) {
            Request.Progress.Abort();
            return 0;
        }
        const TPxBitmap &Base = Layers.front()->Bitmap;
        Request.Params.Width = Base.Width();
        Request.Params.Height = Base.Height();
        if (Request.ParamsOnly)
            return 0;
        TPixKitIO &IO = Request.IO;
        if (PxLayeredView(IO)) {
            PxLoadLayersIntoView(IO, std::move(Layers), true, false, 0, 0, Current);
            return 0;
        }
        // From a stream only a view takes them; a file is merged into the target.
        if (!Request.FromFile) {
            Request.Progress.Abort();
            return 0;
        }
        PxMergeLayers(Pointers(Layers), IO.Background(), Request.Bitmap);
        return 0;
    };
    R.Write = [](TPxWriteRequest &Request) {
        if (TPxView *View = PxLayeredView(Request.IO)) {
            PxWriteLayers(Request.Stream, PxViewLayers(*View), View->LayersCurrent());
            return;
        }
        if (Request.Bitmap.IsEmpty()) {
            Request.Progress.Abort();
            return;
        }
        // A lone picture is one layer.
        TPxLayer One;
        One.Bitmap.Assign(Request.Bitmap);
        PxWriteLayers(Request.Stream, {&One}, 0);
    };
    PxRegisterCodec(R);
    PxRegisterProbe(TPxProbeSlot::Layers, PxLayersProbeStream);
}

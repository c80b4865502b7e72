#include "processing/views/PixKitView.h"
#include "processing/views/PxPreviewsForm.h"

#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBlockReader.h"
#include "platform/rtl/SysUtils.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QUuid>
#include <algorithm>
#include <cstring>

namespace {

constexpr char SelectionMagic[4] = {'P', 'X', 'S', 'L'};
constexpr char LayerMagic[4] = {'P', 'X', 'L', 'Y'};

TPxLayerId NewLayerId()
{
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    TPxLayerId id{};
    std::memcpy(id.data(), bytes.constData(), std::min<size_t>(id.size(), size_t(bytes.size())));
    return id;
}

// Little-endian fields on a stream.
void PutU8(TStream &S, uint8_t V)
{
    S.WriteBuffer(&V, 1);
}

void PutU32(TStream &S, uint32_t V)
{
    const uint8_t b[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    S.WriteBuffer(b, 4);
}

void PutI64(TStream &S, int64_t V)
{
    PutU32(S, uint32_t(uint64_t(V)));
    PutU32(S, uint32_t(uint64_t(V) >> 32));
}

// Reads fields from a block, never past its end; ok turns false on a short read.
// The rest of the stream, at most Limit bytes (all of it for Limit < 0).
std::vector<uint8_t> ReadRest(TStream &S, int64_t Limit)
{
    const int64_t left = std::max<int64_t>(0, S.GetSize() - S.GetPosition());
    const int64_t n = Limit < 0 ? left : std::min(left, Limit);
    std::vector<uint8_t> data(size_t(std::max<int64_t>(0, n)));
    const int64_t got = data.empty() ? 0 : S.Read(data.data(), int64_t(data.size()));
    data.resize(size_t(std::max<int64_t>(0, got)));
    return data;
}

int64_t MaskRowBytes(int Width, int Bits)
{
    return (int64_t(Width) * Bits + 7) / 8;
}

} // namespace

TPixKitView::TPixKitView(QWidget *Parent)
    : QWidget(Parent)
{
    auto layer = std::make_unique<TPxLayer>();
    layer->Id = NewLayerId();
    layer->Bitmap.SetPixelFormat(px24RGB);
    FLayers.push_back(std::move(layer));
}

TPixKitView::~TPixKitView()
{
    FTransitions.reset();
    delete FProc;
    FProc = nullptr;
    BitmapChanged(true);
    FBitmapCallbacks.clear();
}

// ---- Picture ----

TPxBitmap &TPixKitView::IOBitmap()
{
    return FLayers[size_t(FCurrent)]->Bitmap;
}

void TPixKitView::SetBackground(TColor Value)
{
    FBackground = Value;
    Update();
}

void TPixKitView::UnlockPaint()
{
    if (FPaintLock > 0 && --FPaintLock == 0)
        Update();
}

void TPixKitView::Update()
{
    if (FTransitions)
        FTransitions->Stop();
    FTransitionFrame = QImage();
    FOutlineDirty = true;
    QWidget::update();
}

void TPixKitView::ImageChange()
{
    if (OnImageChange)
        OnImageChange(this);
    Update();
}

void TPixKitView::IOProgress(int Percent)
{
    if (OnProgress)
        OnProgress(this, Percent);
}

void TPixKitView::IOFinishWork()
{
    if (OnFinishWork)
        OnFinishWork(this);
}

int TPixKitView::RegisterBitmapChange(std::function<void(bool Destroying)> Callback)
{
    const int handle = FNextHandle++;
    FBitmapCallbacks.emplace(handle, std::move(Callback));
    return handle;
}

void TPixKitView::UnregisterBitmapChange(int Handle)
{
    FBitmapCallbacks.erase(Handle);
}

void TPixKitView::BitmapChanged(bool Destroying)
{
    // A callback may unregister itself or others: go through a copy and skip
    // the ones gone meanwhile.
    const auto callbacks = FBitmapCallbacks;
    for (const auto &[handle, callback] : callbacks)
        if (FBitmapCallbacks.count(handle) && callback)
            callback(Destroying);
}

TPixKitProc &TPixKitView::Proc()
{
    if (!FProc) {
        PxInstallPreviewsDialog();
        FProc = new TPixKitProc(this);
        FProc->SetAttachedPixKit(this);
        FProc->OnProgress = [this](void *, int Percent) {
            if (OnProgress)
                OnProgress(this, Percent);
        };
        FProc->OnFinishWork = [this](TPixKitProc *) {
            if (OnFinishWork)
                OnFinishWork(this);
        };
        FProc->OnSaveUndo = [this](TPixKitProc *Sender, TPxUndoSource Source) {
            if (OnSaveUndo)
                OnSaveUndo(Sender, Source);
        };
    }
    return *FProc;
}

void TPixKitView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), TColorToQColor(FBackground));
    if (!FTransitionFrame.isNull()) {
        painter.drawImage(QPoint(0, 0), FTransitionFrame);
        return;
    }
    if (FPaintLock > 0)
        return;
    painter.save();
    painter.translate(Origin());
    painter.scale(FZoom / 100, FZoom / 100);
    for (const auto &layer : FLayers) {
        if (!layer->Visible || layer->Bitmap.IsEmpty())
            continue;
        painter.setOpacity(std::clamp(layer->Transparency, 0, 255) / 255.0);
        painter.drawImage(QPoint(layer->PosX, layer->PosY), layer->Bitmap.ToQImage());
    }
    painter.restore();
    PaintTools(painter);
}

// ---- Selection ----

void TPixKitView::ClearMask()
{
    const TPxBitmap &b = FLayers[size_t(FCurrent)]->Bitmap;
    FSelMask.AllocateBits(b.Width(), b.Height(), FSelDepth);
}

void TPixKitView::SetSelectionMaskDepth(int Bits)
{
    if (Bits != 1 && Bits != 8)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid mask depth"));
    FSelDepth = Bits;
    DeSelect();
}

void TPixKitView::DeSelect()
{
    ClearMask();
    FSelected = false;
    FPolySel.clear();
    Update();
}

void TPixKitView::Select(int X1, int Y1, int X2, int Y2)
{
    ClearMask();
    FPolySel.clear();
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, FSelMask.Width());
    Y2 = std::min(Y2, FSelMask.Height());
    for (int y = Y1; y < Y2; ++y)
        for (int x = X1; x < X2; ++x)
            FSelMask.SetPixel(x, y, 255);
    FSelected = X1 < X2 && Y1 < Y2;
    Update();
}

bool TPixKitView::CanExtendSelection() const
{
    const TPxBitmap &b = FLayers[size_t(FCurrent)]->Bitmap;
    return FSelected && FSelMask.Width() == b.Width() && FSelMask.Height() == b.Height();
}

void TPixKitView::SelectPolygon(const std::vector<QPoint> &Points, bool Extend)
{
    const bool keep = Extend && CanExtendSelection();
    if (!keep)
        ClearMask();
    FPolySel.clear();
    if (Points.size() >= 3 && FSelMask.Width() > 0 && FSelMask.Height() > 0) {
        QImage area(FSelMask.Width(), FSelMask.Height(), QImage::Format_Grayscale8);
        area.fill(0);
        {
            QPainter p(&area);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygon(QList<QPoint>(Points.begin(), Points.end())));
        }
        for (int y = 0; y < area.height(); ++y) {
            const uchar *row = area.constScanLine(y);
            for (int x = 0; x < area.width(); ++x)
                if (row[x])
                    FSelMask.SetPixel(x, y, 255);
        }
    }
    FSelected = !FSelMask.IsEmpty();
    if (FSelected && !keep)
        FPolySel = Points;
    Update();
}

void TPixKitView::PrepareSelectionMask()
{
    ClearMask();
    FPolySel.clear();
    FSelected = false;
}

void TPixKitView::SelectCustom()
{
    FPolySel.clear();
    FSelected = !FSelMask.IsEmpty();
    Update();
}

void TPixKitView::SaveSelectionToStream(TStream &Stream)
{
    Stream.WriteBuffer(SelectionMagic, 4);
    PutU8(Stream, FSelected ? 1 : 0);
    PutU8(Stream, uint8_t(FSelMask.BitsPerPixel()));
    PutU32(Stream, uint32_t(FSelMask.Width()));
    PutU32(Stream, uint32_t(FSelMask.Height()));
    const int64_t rowBytes = MaskRowBytes(FSelMask.Width(), FSelMask.BitsPerPixel());
    for (int y = 0; y < FSelMask.Height(); ++y)
        Stream.WriteBuffer(FSelMask.ScanLine(y), rowBytes);
    PutU32(Stream, uint32_t(FPolySel.size()));
    for (const QPoint &p : FPolySel) {
        PutU32(Stream, uint32_t(p.x()));
        PutU32(Stream, uint32_t(p.y()));
    }
}

bool TPixKitView::LoadSelectionFromStream(TStream &Stream)
{
    const std::vector<uint8_t> data = ReadRest(Stream, -1);
    TPxBlockReader r{data.data(), int64_t(data.size())};
    const uint8_t *magic = r.Take(4);
    if (!magic || std::memcmp(magic, SelectionMagic, 4) != 0)
        return false;
    const bool selected = r.U8() != 0;
    const int bits = r.U8();
    const int64_t w = int32_t(r.U32()), h = int32_t(r.U32());
    if (!r.Ok || (bits != 1 && bits != 8) || w < 0 || h < 0 || w * h > PxMaxPixelCount)
        return false;
    const int64_t rowBytes = MaskRowBytes(int(w), bits);
    const uint8_t *rows = r.Take(rowBytes * h);
    const uint32_t count = r.U32();
    if (!r.Ok || int64_t(count) * 8 > r.Left)
        return false;
    std::vector<QPoint> poly;
    poly.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int x = int32_t(r.U32());
        const int y = int32_t(r.U32());
        poly.emplace_back(x, y);
    }
    FSelDepth = bits;
    FSelMask.AllocateBits(int(w), int(h), bits);
    for (int y = 0; y < int(h); ++y)
        std::memcpy(FSelMask.ScanLine(y), rows + rowBytes * y, size_t(rowBytes));
    FSelected = selected;
    FPolySel = std::move(poly);
    Update();
    return true;
}

// ---- Layers ----

void TPixKitView::SetLayersCurrent(int Index)
{
    if (Index < 0 || Index >= LayersCount() || Index == FCurrent)
        return;
    FCurrent = Index;
    BitmapChanged(false);
    Update();
}

int TPixKitView::LayersAdd()
{
    auto layer = std::make_unique<TPxLayer>();
    layer->Id = NewLayerId();
    layer->Bitmap.SetPixelFormat(IOBitmap().PixelFormat());
    FLayers.push_back(std::move(layer));
    FCurrent = LayersCount() - 1;
    BitmapChanged(false);
    Update();
    return FCurrent;
}

void TPixKitView::LayersRemove(int Index)
{
    if (Index < 0 || Index >= LayersCount() || LayersCount() == 1)
        return;
    const bool replaced = Index <= FCurrent;
    // Callbacks run before the bitmap they may hold goes away.
    std::unique_ptr<TPxLayer> gone = std::move(FLayers[size_t(Index)]);
    FLayers.erase(FLayers.begin() + Index);
    if (Index < FCurrent || FCurrent >= LayersCount())
        FCurrent = std::max(0, FCurrent - 1);
    if (replaced)
        BitmapChanged(false);
    Update();
}

void TPixKitView::LayersClear()
{
    // Callbacks run before the bitmaps they may hold go away.
    std::vector<std::unique_ptr<TPxLayer>> gone = std::move(FLayers);
    FLayers.clear();
    auto layer = std::make_unique<TPxLayer>();
    layer->Id = NewLayerId();
    layer->Bitmap.SetPixelFormat(px24RGB);
    FLayers.push_back(std::move(layer));
    FCurrent = 0;
    BitmapChanged(false);
    Update();
}

TPxLayer *TPixKitView::Layer(int Index)
{
    return Index >= 0 && Index < LayersCount() ? FLayers[size_t(Index)].get() : nullptr;
}

TPxLayer &TPixKitView::Layers(int Index)
{
    if (Index < 0 || Index >= LayersCount())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return *FLayers[size_t(Index)];
}

TPxBitmap *TPixKitView::LayerBitmap(int Index)
{
    return Index >= 0 && Index < LayersCount() ? &FLayers[size_t(Index)]->Bitmap : nullptr;
}

TPxLayerId TPixKitView::LayerId(int Index) const
{
    return Index >= 0 && Index < LayersCount() ? FLayers[size_t(Index)]->Id : TPxLayerId{};
}

void TPixKitView::SaveLayerToStream(int Index, TStream &Stream, bool WithBitmap)
{
    const TPxLayer &l = Layers(Index);
    Stream.WriteBuffer(LayerMagic, 4);
    PutU32(Stream, uint32_t(l.PosX));
    PutU32(Stream, uint32_t(l.PosY));
    PutU8(Stream, l.Visible ? 1 : 0);
    PutU32(Stream, uint32_t(l.Transparency));
    PutU32(Stream, uint32_t(l.Name.size()));
    Stream.WriteBuffer(l.Name.utf16(), int64_t(l.Name.size()) * 2);
    PutU8(Stream, WithBitmap ? 1 : 0);
    if (WithBitmap) {
        std::vector<uint8_t> raw(size_t(l.Bitmap.RawSize()));
        l.Bitmap.SaveRawToBuffer(raw.data());
        PutI64(Stream, int64_t(raw.size()));
        Stream.WriteBuffer(raw.data(), int64_t(raw.size()));
    }
}

bool TPixKitView::LoadLayerFromStream(int Index, TStream &Stream, int64_t Size)
{
    if (Index < 0 || Index >= LayersCount() || Size < 0)
        return false;
    const std::vector<uint8_t> data = ReadRest(Stream, Size);
    TPxBlockReader r{data.data(), int64_t(data.size())};
    const uint8_t *magic = r.Take(4);
    if (!magic || std::memcmp(magic, LayerMagic, 4) != 0)
        return false;
    const int posX = int32_t(r.U32()), posY = int32_t(r.U32());
    const bool visible = r.U8() != 0;
    const int transparency = int32_t(r.U32());
    const uint32_t nameLength = r.U32();
    const uint8_t *name = r.Take(int64_t(nameLength) * 2);
    const bool withBitmap = r.U8() != 0;
    if (!r.Ok)
        return false;
    TPxBitmap bitmap;
    if (withBitmap) {
        const int64_t rawSize = r.I64();
        const uint8_t *raw = r.Take(rawSize);
        if (!raw || !bitmap.LoadRawFromBuffer(raw, rawSize))
            return false;
    }
    TPxLayer &l = *FLayers[size_t(Index)];
    l.PosX = posX;
    l.PosY = posY;
    l.Visible = visible;
    l.Transparency = transparency;
    QString text(int(nameLength), Qt::Uninitialized);
    if (nameLength)
        std::memcpy(text.data(), name, size_t(nameLength) * 2);
    l.Name = text;
    if (withBitmap)
        l.Bitmap.Assign(bitmap); // same object: a component holding it stays valid
    return true;
}

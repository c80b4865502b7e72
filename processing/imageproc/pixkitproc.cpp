#include "processing/imageproc/pixkitproc.h"

#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <fcntl.h>
#include <mutex>

// One undo or redo step: a picture (in memory or in a temporary file of the
// work folder, in the bitmap's raw form) or a stream the view wrote. The
// temporary file stays open, unnamed where the system allows, and goes with
// the entry.
class TPxUndoEntry {
public:
    std::unique_ptr<TPxBitmap> Bitmap;
    std::unique_ptr<QTemporaryFile> File;
    int64_t FileSize = 0;
    int LayerIndex = -1;
    std::unique_ptr<TMemoryStream> Stream;

    void KeepPicture(const TPxBitmap &Source, TPxLocation Location)
    {
        if (Location == pxFile && StoreInFile(Source))
            return;
        Bitmap = std::make_unique<TPxBitmap>();
        Bitmap->Assign(Source);
    }

    // False (Dest unchanged) when a file step can no longer be read.
    bool LoadPicture(TPxBitmap &Dest) const
    {
        if (Bitmap) {
            Dest.Assign(*Bitmap);
            return true;
        }
        if (!File || !File->open())
            return false;
        bool ok = false;
        if (uchar *p = File->map(0, FileSize)) {
            ok = Dest.LoadRawFromBuffer(p, FileSize);
            File->unmap(p);
        }
        File->close();
        return ok;
    }

private:
    bool StoreInFile(const TPxBitmap &Source)
    {
        auto file = std::make_unique<QTemporaryFile>(QDir(TPixKitProc::WorkFolder()).filePath(
            QStringLiteral("pxundo_XXXXXX.tmp")));
        if (!file->open())
            return false;
        const int64_t size = Source.RawSize();
        // Reserve the blocks first: writing through a mapping to a full disk
        // would fault instead of failing.
        if (size <= 0 || posix_fallocate(file->handle(), 0, size) != 0)
            return false;
        uchar *p = file->map(0, size);
        if (!p)
            return false;
        Source.SaveRawToBuffer(p);
        file->unmap(p);
        file->close();
        File = std::move(file);
        FileSize = size;
        return true;
    }
};

namespace {

std::mutex WorkFolderLock;
QString &WorkFolderPath()
{
    static QString path;
    return path;
}

// Conversion candidates by current format; 0 ends a row.
constexpr uint8_t FormatCandidates[PxPixelFormatCount][7] = {
    {0, 0, 0, 0, 0, 0, 0}, // none
    {3, 4, 6, 5, 0, 0, 0}, // px1g
    {5, 7, 8, 9, 0, 0, 0}, // px8p
    {4, 6, 5, 7, 8, 0, 0}, // px8g
    {6, 3, 8, 5, 7, 0, 0}, // px16g
    {7, 9, 8, 2, 4, 3, 0}, // px24RGB
    {4, 3, 5, 8, 9, 0, 0}, // px32f
    {5, 8, 9, 3, 0, 0, 0}, // pxCMYK
    {5, 7, 9, 4, 0, 0, 0}, // px48RGB
    {5, 7, 8, 3, 0, 0, 0}, // pxCIELab
    {5, 7, 8, 3, 0, 0, 0}, // px32RGB
};

bool Holds(TPxFormatSet Formats, int Format)
{
    return Format >= 0 && Format <= 15 && ((Formats >> Format) & 1u) != 0;
}

// Layer records: total length (4 bytes, little-endian, the whole record), the
// layer's 16-byte identity, then the view's own record of the layer.
constexpr int64_t LayerFrameSize = 4 + 16;

void WriteU32(TStream &S, uint32_t V)
{
    const uint8_t b[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    S.WriteBuffer(b, 4);
}

bool ReadU32(TStream &S, uint32_t &V)
{
    uint8_t b[4];
    if (S.Read(b, 4) != 4)
        return false;
    V = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

} // namespace

// ---- Construction ----

TPixKitProc::TPixKitProc(QObject *AOwner)
    : QObject(AOwner)
{
    AutoUndo = AOwner != nullptr;
    TakeOwnBitmap();
}

TPixKitProc::~TPixKitProc()
{
    UnregisterView();
    QObject::disconnect(FImageConnection);
    ClearAllUndo();
    ClearAllRedo();
}

QString TPixKitProc::WorkFolder()
{
    std::lock_guard<std::mutex> g(WorkFolderLock);
    return WorkFolderPath().isEmpty() ? QDir::tempPath() : WorkFolderPath();
}

void TPixKitProc::SetWorkFolder(const QString &Folder)
{
    std::lock_guard<std::mutex> g(WorkFolderLock);
    WorkFolderPath() = Folder;
}

// ---- Attachment ----

void TPixKitProc::SetWorkBitmap(TPxBitmap *Bitmap, bool Owned)
{
    // The bitmap owned so far is freed unless it stays the work bitmap.
    std::unique_ptr<TPxBitmap> old;
    if (Bitmap != FOwnedWork.get()) {
        old = std::move(FOwnedWork);
        if (Owned)
            FOwnedWork.reset(Bitmap);
    }
    FWork = Bitmap;
}

void TPixKitProc::TakeOwnBitmap()
{
    SetWorkBitmap(new TPxBitmap, true);
}

void TPixKitProc::UnregisterView()
{
    if (!FView)
        return;
    if (FViewHandle >= 0)
        FView->UnregisterBitmapChange(FViewHandle);
    FView = nullptr;
    FViewHandle = -1;
}

void TPixKitProc::ForgetImage()
{
    QObject::disconnect(FImageConnection);
    FImageConnection = {};
    FImage = nullptr;
    FImagePicture = nullptr;
}

TBitmap *TPixKitProc::AttachedBitmap() const
{
    if (FImage && FImagePicture)
        return &FImagePicture->Bitmap();
    if (FView && !FView->PxBitmap())
        return FView->VclBitmap();
    return nullptr;
}

void TPixKitProc::SetAttachedPixKit(TPxView *View)
{
    UnregisterView();
    if (!View) {
        ForgetImage();
        TakeOwnBitmap();
        return;
    }
    ForgetImage();
    FView = View;
    if (TPxBitmap *b = View->PxBitmap())
        SetWorkBitmap(b, false);
    else {
        TakeOwnBitmap();
        Rewrap();
    }
    FViewHandle = View->RegisterBitmapChange([this](bool Destroying) { ViewBitmapChanged(Destroying); });
}

void TPixKitProc::ViewBitmapChanged(bool Destroying)
{
    if (!FView)
        return;
    if (Destroying) {
        // The view is going away and drops its callbacks itself.
        FView = nullptr;
        FViewHandle = -1;
        TakeOwnBitmap();
        return;
    }
    if (TPxBitmap *b = FView->PxBitmap())
        SetWorkBitmap(b, false);
    else {
        if (!FOwnedWork || FWork != FOwnedWork.get())
            TakeOwnBitmap();
        Rewrap();
    }
}

void TPixKitProc::SetAttachedTImage(QObject *Image, TPicture *Picture)
{
    if (Image && Picture) {
        UnregisterView();
        ForgetImage();
        FImage = Image;
        FImagePicture = Picture;
        FImageConnection = QObject::connect(Image, &QObject::destroyed, this, [this] {
            ForgetImage();
            TakeOwnBitmap();
        });
        TakeOwnBitmap();
        Rewrap();
        return;
    }
    if (FImage || FImagePicture) {
        ForgetImage();
        if (FOwnedWork && FWork == FOwnedWork.get())
            FWork->FreeImage();
    }
}

void TPixKitProc::SetAttachedPxBitmap(TPxBitmap *Bitmap)
{
    if (!Bitmap && (FView || FImage))
        return;
    UnregisterView();
    ForgetImage();
    SetWorkBitmap(Bitmap, false);
}

void TPixKitProc::Rewrap()
{
    TBitmap *vcl = AttachedBitmap();
    if (vcl && FWork)
        FWork->CopyFromTBitmap(*vcl);
}

void TPixKitProc::WriteBack()
{
    TBitmap *vcl = AttachedBitmap();
    if (vcl && FWork)
        FWork->CopyToTBitmap(*vcl);
}

TColor TPixKitProc::GetBackground() const
{
    return FView ? FView->Background() : FBackground;
}

void TPixKitProc::SetBackground(TColor Value)
{
    if (FView)
        FView->SetBackground(Value);
    else
        FBackground = Value;
}

// ---- Operation frame ----

bool TPixKitProc::ValidateBitmap(TPxFormatSet Formats)
{
    if (!FWork)
        return false;
    Rewrap();
    return EnsurePixelFormat(Formats);
}

bool TPixKitProc::EnsurePixelFormat(TPxFormatSet Formats)
{
    const int current = FWork->PixelFormat();
    if (Formats == 0 || Holds(Formats, current))
        return true;
    if (!AutoConvertFormat)
        return false;
    int target = -1;
    if (current >= 0 && current < PxPixelFormatCount)
        for (uint8_t c : FormatCandidates[current]) {
            if (c == 0)
                break;
            if (Holds(Formats, c)) {
                target = c;
                break;
            }
        }
    for (int c = PxPixelFormatCount - 1; target < 0 && c >= 0; --c)
        if (Holds(Formats, c))
            target = c;
    if (target < 0)
        return false;
    FWork->SetPixelFormat(TPxPixelFormat(target));
    // A mirrored platform bitmap follows, as it would if it were shared.
    WriteBack();
    return true;
}

bool TPixKitProc::GetSelectionArea(int &X1, int &Y1, int &X2, int &Y2, std::vector<QPoint> &Polygon,
                                   int &PolygonCount, TPxMask *&Mask)
{
    return SelectionArea(false, X1, Y1, X2, Y2, Polygon, PolygonCount, Mask);
}

bool TPixKitProc::SelectionArea(bool Rewrapped, int &X1, int &Y1, int &X2, int &Y2, std::vector<QPoint> &Polygon,
                                int &PolygonCount, TPxMask *&Mask)
{
    if (!Rewrapped)
        Rewrap();
    Polygon.clear();
    PolygonCount = 0;
    Mask = nullptr;
    X1 = Y1 = 0;
    X2 = FWork ? FWork->Width() : 0;
    Y2 = FWork ? FWork->Height() : 0;
    if (!FView || !FView->IsImageView())
        return false;
    Mask = FView->SelectionMask();
    if (!FView->Selected())
        return false;
    if (Mask && !Mask->IsEmpty()) {
        X1 = Mask->X1();
        Y1 = Mask->Y1();
        X2 = Mask->X2() + 1;
        Y2 = Mask->Y2() + 1;
    }
    Polygon = FView->PolySel();
    PolygonCount = int(Polygon.size());
    return true;
}

bool TPixKitProc::BeginOperation(TPxFormatSet Formats, int &X1, int &Y1, int &X2, int &Y2, const AnsiString &Caption,
                                 TPxBitmap *&WorkCopy, TPxMask *&Mask)
{
    return BeginOperationImpl(Formats, X1, Y1, X2, Y2, &Caption, WorkCopy, Mask);
}

bool TPixKitProc::BeginOperationNoUndo(TPxFormatSet Formats, int &X1, int &Y1, int &X2, int &Y2,
                                       TPxBitmap *&WorkCopy, TPxMask *&Mask)
{
    return BeginOperationImpl(Formats, X1, Y1, X2, Y2, nullptr, WorkCopy, Mask);
}

bool TPixKitProc::BeginOperationImpl(TPxFormatSet Formats, int &X1, int &Y1, int &X2, int &Y2,
                                     const AnsiString *Caption, TPxBitmap *&WorkCopy, TPxMask *&Mask)
{
    WorkCopy = nullptr;
    Mask = nullptr;
    // The undo step comes first, so it keeps the format the picture had.
    if (Caption && AutoUndo)
        SaveUndoCaptioned(*Caption, ieuImage);
    if (!ValidateBitmap(Formats))
        return false;
    std::vector<QPoint> polygon;
    int polygonCount = 0;
    SelectionArea(true, X1, Y1, X2, Y2, polygon, polygonCount, Mask);
    WorkCopy = FWork;
    if (Mask && !Mask->IsEmpty() && !FWork->IsEmpty() && FWork->PixelFormat() != ienull) {
        const int w = Mask->X2() - Mask->X1() + 1, h = Mask->Y2() - Mask->Y1() + 1;
        auto copy = std::make_unique<TPxBitmap>(w, h, FWork->PixelFormat());
        copy->Palette() = FWork->Palette();
        copy->PaletteUsed = FWork->PaletteUsed;
        FWork->CopyRectTo(*copy, Mask->X1(), Mask->Y1(), 0, 0, w, h, FWork->HasAlphaChannel());
        WorkCopy = copy.release();
        X1 = Y1 = 0;
        X2 = w;
        Y2 = h;
    }
    return true;
}

void TPixKitProc::EndOperation(TPxBitmap *WorkCopy, TPxMask *Mask)
{
    if (WorkCopy && WorkCopy != FWork && Mask && FWork) {
        const bool alpha = WorkCopy->HasAlphaChannel() && !WorkCopy->AlphaChannel().Full;
        Mask->CopyBitmap(*FWork, *WorkCopy, false, true, alpha);
    }
    ReleaseWorkCopy(WorkCopy);
    RefreshTarget();
}

void TPixKitProc::ReleaseWorkCopy(TPxBitmap *WorkCopy)
{
    if (WorkCopy && WorkCopy != FWork)
        delete WorkCopy;
}

void TPixKitProc::RefreshTarget()
{
    TBitmap *vcl = AttachedBitmap();
    if (vcl && FWork) {
        // Copying back is how the mirror shares the pixels; it is not a change
        // of the view's bitmap as a graphic.
        const bool wasModified = vcl->Modified();
        FWork->RemoveAlphaChannel(false);
        WriteBack();
        if (FView && !wasModified)
            vcl->SetModified(false);
    }
    if (FView) {
        FView->Update();
        FView->ImageChange();
    } else if (vcl)
        vcl->SetModified(true);
}

void TPixKitProc::DoFinishWork()
{
    if (OnProgress)
        OnProgress(this, 100);
    if (OnFinishWork)
        OnFinishWork(this);
}

void TPixKitProc::FinishEdit()
{
    RefreshTarget();
    DoFinishWork();
}

void TPixKitProc::RunRectOperation(TPxFormatSet Formats, const AnsiString &Caption, const TRectWorker &Worker)
{
    int x1, y1, x2, y2;
    TPxBitmap *copy = nullptr;
    TPxMask *mask = nullptr;
    if (!BeginOperation(Formats, x1, y1, x2, y2, Caption, copy, mask))
        return;
    try {
        Worker(*copy, x1, y1, x2, y2);
    } catch (...) {
        ReleaseWorkCopy(copy);
        throw;
    }
    EndOperation(copy, mask);
    DoFinishWork();
}

AnsiString TPixKitProc::CaptionInts(std::initializer_list<int> Values)
{
    AnsiString s;
    for (int v : Values) {
        if (!s.empty())
            s += ',';
        s += std::to_string(v);
    }
    return s;
}

// ---- Undo and redo ----

std::unique_ptr<TPxUndoEntry> TPixKitProc::MakeEntry(TPxUndoSource Source)
{
    const bool imageView = FView && FView->IsImageView();
    const bool vectorView = FView && FView->IsVectorView();
    auto entry = std::make_unique<TPxUndoEntry>();
    switch (Source) {
    case ieuImage:
        if (!FWork || FWork->Width() < 2 || FWork->Height() < 2)
            return nullptr;
        entry->LayerIndex = imageView ? FView->LayersCurrent() : -1;
        entry->KeepPicture(*FWork, FUndoLocation);
        return entry;
    case ieuSelection:
        if (!imageView)
            return nullptr;
        entry->Stream = std::make_unique<TMemoryStream>();
        FView->SaveSelectionToStream(*entry->Stream);
        return entry;
    case ieuObject:
    case ieuObjectsAndLayers:
        if (!vectorView)
            return nullptr;
        entry->Stream = std::make_unique<TMemoryStream>();
        if (Source == ieuObject)
            FView->SaveObjectsToStream(*entry->Stream);
        else
            FView->SaveObjectsAndLayersToStream(*entry->Stream);
        return entry;
    case ieuLayer:
    case ieuFullLayer: {
        if (!imageView)
            return nullptr;
        entry->Stream = std::make_unique<TMemoryStream>();
        TMemoryStream &s = *entry->Stream;
        const int current = FView->LayersCurrent();
        for (int i = 0; i < FView->LayersCount(); ++i) {
            const int64_t start = s.GetPosition();
            WriteU32(s, 0);
            const TPxLayerId id = FView->LayerId(i);
            s.WriteBuffer(id.data(), int64_t(id.size()));
            FView->SaveLayerToStream(i, s, Source == ieuFullLayer && i == current);
            const int64_t end = s.GetPosition();
            if (end - start > int64_t(UINT32_MAX))
                throw EOutOfMemory(QStringLiteral("Out of memory"));
            s.SetPosition(start);
            WriteU32(s, uint32_t(end - start));
            s.SetPosition(end);
        }
        return entry;
    }
    case ieuUnknown:
        break;
    }
    return nullptr;
}

bool TPixKitProc::AddEntry(TEntryList &List, std::vector<TPxUndoSource> &Kinds, TStringList &Captions,
                           TPxUndoSource Source)
{
    std::unique_ptr<TPxUndoEntry> entry = MakeEntry(Source);
    if (!entry)
        return false;
    while (!List.empty() && int(List.size()) >= FUndoLimit)
        RemoveAt(List, Kinds, Captions, 0);
    List.push_back(std::move(entry));
    Kinds.push_back(Source);
    Captions.Add(AnsiString());
    return true;
}

void TPixKitProc::RemoveAt(TEntryList &List, std::vector<TPxUndoSource> &Kinds, TStringList &Captions, int Index)
{
    if (Index < 0 || Index >= int(List.size()))
        return;
    List.erase(List.begin() + Index);
    Kinds.erase(Kinds.begin() + Index);
    Captions.Delete(Index);
}

void TPixKitProc::SaveUndo(TPxUndoSource Source)
{
    // A negative limit keeps nothing, like 0.
    if (FUndoLimit <= 0)
        return;
    if (Source == ieuImage && !ValidateBitmap(PxAnyFormat))
        return;
    AddEntry(FUndo, FUndoKinds, FUndoCaptions, Source);
    if (OnSaveUndo)
        OnSaveUndo(this, Source);
}

void TPixKitProc::SaveRedo(TPxUndoSource Source)
{
    if (FUndoLimit <= 0)
        return;
    if (Source == ieuImage && !ValidateBitmap(PxAnyFormat))
        return;
    AddEntry(FRedo, FRedoKinds, FRedoCaptions, Source);
}

void TPixKitProc::SaveUndoCaptioned(const AnsiString &Caption, TPxUndoSource Source)
{
    if (!ValidateBitmap(PxAnyFormat) || FWork->Width() < 2 || FWork->Height() < 2)
        return;
    const TPxUndoEntry *newest = FUndo.empty() ? nullptr : FUndo.back().get();
    SaveUndo(Source);
    if (!FUndo.empty() && FUndo.back().get() != newest)
        FUndoCaptions.SetStrings(FUndoCaptions.Count() - 1, Caption);
}

void TPixKitProc::SaveClearSelUndo()
{
    if (AutoUndo && ValidateBitmap(PxAnyFormat))
        SaveUndoCaptioned("ClearSel", ieuImage);
}

void TPixKitProc::UndoAt(int Position, bool SaveRedo)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    const int count = int(FUndo.size());
    if (Position < 0 || Position >= count)
        return;
    const int index = count - 1 - Position;
    const TPxUndoSource kind = FUndoKinds[size_t(index)];
    if (SaveRedo)
        this->SaveRedo(kind);
    Restore(*FUndo[size_t(index)], kind);
}

void TPixKitProc::RedoAt(int Position)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    const int count = int(FRedo.size());
    if (Position < 0 || Position >= count)
        return;
    const int index = count - 1 - Position;
    Restore(*FRedo[size_t(index)], FRedoKinds[size_t(index)]);
}

void TPixKitProc::Restore(const TPxUndoEntry &Entry, TPxUndoSource Kind)
{
    const bool imageView = FView && FView->IsImageView();
    const bool vectorView = FView && FView->IsVectorView();
    switch (Kind) {
    case ieuImage: {
        TPxBitmap *target = FWork;
        if (imageView && Entry.LayerIndex >= 0 && FView->LayersCount() > 0)
            target = FView->LayerBitmap(std::clamp(Entry.LayerIndex, 0, FView->LayersCount() - 1));
        if (target && Entry.LoadPicture(*target))
            RefreshTarget();
        break;
    }
    case ieuSelection:
        if (imageView && Entry.Stream) {
            Entry.Stream->SetPosition(0);
            FView->LoadSelectionFromStream(*Entry.Stream);
        }
        break;
    case ieuObject:
        if (vectorView && Entry.Stream) {
            Entry.Stream->SetPosition(0);
            FView->LoadObjectsFromStream(*Entry.Stream);
        }
        break;
    case ieuLayer:
    case ieuFullLayer:
        if (imageView && Entry.Stream) {
            RestoreLayers(*Entry.Stream);
            FView->Update();
        }
        break;
    case ieuObjectsAndLayers:
        if (vectorView && Entry.Stream) {
            Entry.Stream->SetPosition(0);
            FView->LoadObjectsAndLayersFromStream(*Entry.Stream);
        }
        break;
    case ieuUnknown:
        break;
    }
}

void TPixKitProc::RestoreLayers(TStream &Stream)
{
    const int64_t size = Stream.GetSize();
    int64_t start = 0;
    while (start + LayerFrameSize <= size) {
        Stream.SetPosition(start);
        uint32_t length = 0;
        TPxLayerId id;
        if (!ReadU32(Stream, length) || Stream.Read(id.data(), int64_t(id.size())) != int64_t(id.size()))
            break;
        // A record that does not fit its frame ends the walk.
        if (length < LayerFrameSize || start + int64_t(length) > size)
            break;
        for (int i = 0; i < FView->LayersCount(); ++i)
            if (FView->LayerId(i) == id) {
                Stream.SetPosition(start + LayerFrameSize);
                FView->LoadLayerFromStream(i, Stream, int64_t(length) - LayerFrameSize);
                break;
            }
        start += length;
    }
}

void TPixKitProc::DropLastUndo()
{
    RemoveAt(FUndo, FUndoKinds, FUndoCaptions, int(FUndo.size()) - 1);
}

void TPixKitProc::ClearOneRedo()
{
    RemoveAt(FRedo, FRedoKinds, FRedoCaptions, int(FRedo.size()) - 1);
}

void TPixKitProc::ClearUndoAt(int Position)
{
    if (Position < 0 || Position >= int(FUndo.size()))
        return;
    RemoveAt(FUndo, FUndoKinds, FUndoCaptions, int(FUndo.size()) - 1 - Position);
}

void TPixKitProc::ClearAllUndo()
{
    while (!FUndo.empty())
        RemoveAt(FUndo, FUndoKinds, FUndoCaptions, 0);
}

void TPixKitProc::ClearAllRedo()
{
    while (!FRedo.empty())
        RemoveAt(FRedo, FRedoKinds, FRedoCaptions, 0);
}

TPxUndoSource TPixKitProc::UndoKindAt(int Index) const
{
    return Index >= 0 && Index < int(FUndoKinds.size()) ? FUndoKinds[size_t(Index)] : ieuUnknown;
}

TPxUndoSource TPixKitProc::RedoKindAt(int Index) const
{
    return Index >= 0 && Index < int(FRedoKinds.size()) ? FRedoKinds[size_t(Index)] : ieuUnknown;
}

// ---- Frequency-domain pictures ----

void TPixKitProc::ShowFrequencySpectrum(TPxFrequencyImage &Image)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    Image.GetSpectrum(*FWork);
    RefreshTarget();
    DoFinishWork();
}

void TPixKitProc::LoadFrequencyResult(TPxFrequencyImage &Image)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    Image.GetResult(*FWork);
    RefreshTarget();
    DoFinishWork();
}

#include "decorate/ui/uMaterialThumbView.h"

#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "decorate/uPluginEncrypt.h"
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"

#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

// Readers at work at a time; the others wait their turn.
constexpr size_t MaxLoads = 2;

} // namespace

struct TMaterialThumbView::TLoad {
    QListWidgetItem *Item = nullptr;
    TCatalogueEntry Entry;
    TThumbnailSource Source;
    TPxBitmap Picture;
    std::unique_ptr<TCustomMemoryStream> Stream;
    // Last: destroyed first, waiting for its worker.
    std::unique_ptr<TPixKitIO> IO;
};

TMaterialThumbView::TMaterialThumbView(QSize Thumb, QWidget *Parent) : QListWidget(Parent), FThumb(Thumb)
{
    setViewMode(QListView::IconMode);
    setIconSize(Thumb);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSpacing(4);
    FParams.SetAttachedMView(this);
}

TMaterialThumbView::~TMaterialThumbView()
{
    Cancel();
    const auto Callbacks = FCallbacks;
    for (const auto &[Handle, Callback] : Callbacks)
        Callback(true);
    FCallbacks.clear();
}

void TMaterialThumbView::Cancel()
{
    FPending.clear();
    for (auto &[Id, Load] : FLoads)
        if (Load->IO)
            Load->IO->WaitForWorkers(true);
    FLoads.clear();
}

void TMaterialThumbView::SetItems(const std::vector<TCatalogueEntry> &Items)
{
    Cancel();
    {
        const QSignalBlocker Quiet(this);
        while (count() > 0)
            RemoveImage(count() - 1);
        for (const TCatalogueEntry &Entry : Items) {
            const int Index = count();
            InsertImage(Index);
            QListWidgetItem *Row = item(Index);
            Row->setData(Qt::UserRole, Entry.FileName);
            Row->setToolTip(QFileInfo(Entry.FileName).completeBaseName());
            FPending.emplace_back(Row, Entry);
        }
    }
    StartNext();
}

QString TMaterialThumbView::FileName(int Index) const
{
    const QListWidgetItem *Row = Index >= 0 ? item(Index) : nullptr;
    return Row ? Row->data(Qt::UserRole).toString() : QString();
}

void TMaterialThumbView::StartNext()
{
    while (FLoads.size() < MaxLoads && !FPending.empty()) {
        auto [Item, Entry] = std::move(FPending.front());
        FPending.pop_front();
        const int Id = ++FNextLoad;
        auto Load = std::make_unique<TLoad>();
        Load->Item = Item;
        Load->Entry = std::move(Entry);
        TLoad &L = *Load;
        FLoads.emplace(Id, std::move(Load));
        if (!Start(L, true)) {
            FLoads.erase(Id);
            Drop(Item);
        }
    }
    if (!Loading() && OnLoaded)
        OnLoaded();
}

bool TMaterialThumbView::Start(TLoad &Load, bool UseCache)
{
    int Id = 0;
    for (const auto &[Key, Value] : FLoads)
        if (Value.get() == &Load)
            Id = Key;
    Load.IO.reset();
    Load.Stream.reset();
    Load.Picture.FreeImage();
    if (!ItemThumbnailSource(Load.Entry, UseCache, Load.Source))
        return false;
    if (Load.Source.File.isEmpty()) {
        Load.Stream = std::make_unique<TCustomMemoryStream>(Load.Source.Bytes.data(),
                                                            int64_t(Load.Source.Bytes.size()));
        // Content of no known format fails at once, without a finish event.
        if (FindStreamFormat(*Load.Stream) == 0)
            return false;
    }
    Load.IO = std::make_unique<TPixKitIO>();
    TPixKitIO &IO = *Load.IO;
    IO.Asynchronous = true;
    IO.AttachPxBitmap(&Load.Picture);
    if (!Load.Source.Cached)
        SetPictureSizeHint(IO.Params(), FThumb.height(), FThumb.width());
    // The result is taken on a turn of the event loop of its own, never inside
    // the reader's call.
    IO.OnFinishWork = [this, Id](TPixKitIO *) {
        QMetaObject::invokeMethod(this, [this, Id] { Finished(Id); }, Qt::QueuedConnection);
    };
    try {
        if (Load.Stream) {
            IO.LoadFromStream(*Load.Stream);
        } else {
            IO.LoadFromFile(Load.Source.File);
        }
    } catch (const std::exception &) {
        // Raised before any worker started: no finish event follows.
        IO.Aborting = true;
        QMetaObject::invokeMethod(this, [this, Id] { Finished(Id); }, Qt::QueuedConnection);
    }
    return true;
}

void TMaterialThumbView::Finished(int Id)
{
    const auto It = FLoads.find(Id);
    if (It == FLoads.end() || !It->second->IO)
        return;
    TLoad &L = *It->second;
    L.IO->WaitForWorkers(false);
    bool Ok = !L.IO->Aborting && L.Picture.Width() > 0 && L.Picture.Height() > 0;
    if (Ok && !L.Source.Cached) {
        TBitmap Picture, Made;
        L.Picture.CopyToTBitmap(Picture);
        Ok = FinishThumbnail(Picture, L.Entry.FileName, FThumb, 0, 80, Made);
        if (Ok)
            L.Picture.CopyFromTBitmap(Made);
    }
    // A "_vs.jpg" that does not load: the thumbnail is made from the picture.
    if (!Ok && L.Source.Cached && Start(L, false))
        return;
    const int Index = row(L.Item);
    if (!Ok) {
        Drop(L.Item);
    } else if (Index >= 0) {
        SetImage(Index, L.Picture);
        SetImageProgress(Index, 100);
        if (TIOParamsVals *Params = FParams.GetParams(Index))
            Params->Assign(L.IO->Params());
    }
    FLoads.erase(It);
    StartNext();
}

void TMaterialThumbView::Drop(QListWidgetItem *Item)
{
    const int Index = row(Item);
    if (Index < 0)
        return;
    const bool WasCurrent = currentItem() == Item;
    RemoveImage(Index);
    if (OnItemDropped)
        OnItemDropped(Index, WasCurrent);
}

void TMaterialThumbView::InsertImage(int Index)
{
    Index = std::clamp(Index, 0, count());
    auto *Row = new QListWidgetItem;
    Row->setSizeHint(FThumb + QSize(8, 8));
    insertItem(Index, Row);
    Changed(mvcInsert, Index);
}

void TMaterialThumbView::RemoveImage(int Index)
{
    delete takeItem(Index);
    Changed(mvcDelete, Index);
}

void TMaterialThumbView::SetImage(int Index, const TPxBitmap &Bitmap)
{
    if (QListWidgetItem *Row = item(Index))
        Row->setIcon(QIcon(QPixmap::fromImage(Bitmap.ToQImage())));
}

void TMaterialThumbView::SetImageProgress(int Index, int Percent)
{
    if (QListWidgetItem *Row = item(Index))
        Row->setData(Qt::UserRole + 1, Percent);
}

void TMaterialThumbView::Changed(TPxMViewChange Kind, int Index)
{
    FChange = Kind;
    FChangeIndex = Index;
    const auto Callbacks = FCallbacks;
    for (const auto &[Handle, Callback] : Callbacks)
        Callback(false);
}

void TMaterialThumbView::LastChange(TPxMViewChange &Kind, int &Index, int &Index2) const
{
    Kind = FChange;
    Index = FChangeIndex;
    Index2 = -1;
}

int TMaterialThumbView::RegisterChange(std::function<void(bool Destroying)> Callback)
{
    FCallbacks.emplace(++FNextCallback, std::move(Callback));
    return FNextCallback;
}

void TMaterialThumbView::UnregisterChange(int Handle) { FCallbacks.erase(Handle); }

#pragma once
// The thumbnail list of the frame window's material items. Items appear at
// once, blank; their thumbnails are decoded in the background by asynchronous
// picture readers and put in place on the list's thread as each one ends. An
// item whose picture cannot be decoded leaves the list. Changing the items or
// destroying the list cancels what is still loading.
//
// The list is the multi-image view of a TPixKitMIO that keeps the file
// parameters of each item's picture.
//
// Threads: the list and its readers live on the GUI thread, which needs a
// running event loop for the thumbnails to arrive.
#include "codecs/pixkitmio.h"
#include "decorate/uFrameCatalogue.h"
#include "platform/pixkit/PxMViewIO.h"

#include <QListWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TMaterialThumbView : public QListWidget, public TPxMViewIO {
    Q_OBJECT
public:
    explicit TMaterialThumbView(QSize Thumb, QWidget *Parent = nullptr);
    ~TMaterialThumbView() override;

    // Replaces the items (what was loading is cancelled) and starts loading
    // their thumbnails. Each item keeps its file's full path.
    void SetItems(const std::vector<TCatalogueEntry> &Items);
    QString FileName(int Index) const;
    // Thumbnails still to arrive.
    bool Loading() const { return !FPending.empty() || !FLoads.empty(); }
    // The file parameters of each item's picture, in the list's order.
    TPixKitMIO &ItemParams() { return FParams; }

    // An item left the list because its picture could not be decoded;
    // WasCurrent: it was the current item (the current row has moved on).
    std::function<void(int Index, bool WasCurrent)> OnItemDropped;
    // The last thumbnail of the items has arrived.
    std::function<void()> OnLoaded;

    // ---- TPxMViewIO ----
    int ImageCount() const override { return count(); }
    void InsertImage(int Index) override;
    void SetImage(int Index, const TPxBitmap &Bitmap) override;
    void SetImageProgress(int Index, int Percent) override;
    void LastChange(TPxMViewChange &Kind, int &Index, int &Index2) const override;
    int RegisterChange(std::function<void(bool Destroying)> Callback) override;
    void UnregisterChange(int Handle) override;

private:
    struct TLoad;

    void Cancel();
    void RemoveImage(int Index);
    void Changed(TPxMViewChange Kind, int Index);
    void StartNext();
    bool Start(TLoad &Load, bool UseCache);
    void Finished(int Id);
    void Drop(QListWidgetItem *Item);

    QSize FThumb;
    TPixKitMIO FParams;
    std::deque<std::pair<QListWidgetItem *, TCatalogueEntry>> FPending;
    std::map<int, std::unique_ptr<TLoad>> FLoads;
    int FNextLoad = 0;
    std::map<int, std::function<void(bool)>> FCallbacks;
    int FNextCallback = 0;
    TPxMViewChange FChange = mvcNone;
    int FChangeIndex = -1;
};

#pragma once
// TPixKitMIO: one parameter record per image of a multi-image view, kept in
// the view's order as the view inserts, deletes, moves and swaps images, and
// the target through which an acquisition source hands several pictures to
// the view. It has no load or save routines of its own.
//
// Threads: used on the view's thread only.
#include "codecs/ioparams.h"
#include "codecs/pixkitio.h"
#include "platform/pixkit/PxMViewIO.h"

#include <functional>
#include <memory>
#include <vector>

class TPixKitMIO;

using TMIOAfterAcquireEvent = std::function<void(TPixKitMIO *Sender, int Index)>;
using TMIOProgressEvent = std::function<void(TPixKitMIO *Sender, int Percent)>;
using TMIONotifyEvent = std::function<void(TPixKitMIO *Sender)>;
using TMIOAcquireBitmapEvent = std::function<void(TPixKitMIO *Sender, TPxBitmap &Bitmap, bool &Handled)>;

class TPixKitMIO {
public:
    TPixKitMIO() = default;
    virtual ~TPixKitMIO();
    TPixKitMIO(const TPixKitMIO &) = delete;
    TPixKitMIO &operator=(const TPixKitMIO &) = delete;

    TPxMViewIO *AttachedMView() const { return FView; }
    // Forgets the previous view; with a view, follows its changes and makes
    // as many records as it has images.
    void SetAttachedMView(TPxMViewIO *View);
    // The view's notification (Destroying: it is going away).
    void ViewChanged(bool Destroying);

    // A new record at Index (appended at or beyond the count), carrying the
    // writer settings of the record at Index (of the last one when Index is
    // the count).
    void InsertParams(int Index);
    void DeleteParams(int Index);
    // To beyond the last appends the record.
    void MoveParams(int From, int To);
    void SwapParams(int A, int B);
    // None outside 0..ParamsCount()-1.
    TIOParamsVals *GetParams(int Index);
    int ParamsCount() const { return int(FParamsList.size()); }

    // An acquisition source hands over a picture; it is inserted into the view
    // at AcquireIndex, and Params points to that image's record.
    virtual void AcquireBitmap(const TPxBitmap &Bitmap, TIOParamsVals *&Params);
    virtual void ResetAcquire() { AcquireBusy = false; }
    // OnProgress(100), then OnFinishWork.
    virtual void FinishWork();

    int AcquireIndex = 0;
    bool AcquireBusy = false;
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    TMsgLanguage MsgLanguage = msSystem;
    TIOPreviewsParams PreviewsParams = 0;
    bool SimplifiedParamsDialogs = true;
    TPxDialogsMeasureUnit DialogsMeasureUnit = ieduInches;

    TMIOProgressEvent OnProgress;
    TMIONotifyEvent OnFinishWork;
    TMIOAcquireBitmapEvent OnAcquireBitmap;
    TMIOAfterAcquireEvent OnAfterAcquireBitmap;

private:
    void Detach();

    TPxMViewIO *FView = nullptr;
    int FViewCallbackHandle = -1;
    std::vector<std::unique_ptr<TIOParamsVals>> FParamsList;
};

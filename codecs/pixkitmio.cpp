#include "codecs/pixkitmio.h"

#include <algorithm>

TPixKitMIO::~TPixKitMIO()
{
    Detach();
    while (!FParamsList.empty())
        FParamsList.pop_back(); // last first
}

void TPixKitMIO::Detach()
{
    if (FView && FViewCallbackHandle >= 0)
        FView->UnregisterChange(FViewCallbackHandle);
    FView = nullptr;
    FViewCallbackHandle = -1;
}

void TPixKitMIO::SetAttachedMView(TPxMViewIO *View)
{
    Detach();
    if (!View)
        return;
    FView = View;
    FViewCallbackHandle = View->RegisterChange([this](bool Destroying) { ViewChanged(Destroying); });
    while (ParamsCount() < View->ImageCount())
        InsertParams(ParamsCount());
}

void TPixKitMIO::ViewChanged(bool Destroying)
{
    if (!FView)
        return;
    if (Destroying) {
        FView = nullptr; // the view drops its callbacks itself
        FViewCallbackHandle = -1;
        return;
    }
    TPxMViewChange Kind = mvcNone;
    int Index = 0, Index2 = 0;
    FView->LastChange(Kind, Index, Index2);
    switch (Kind) {
    case mvcInsert: InsertParams(Index); break;
    case mvcDelete: DeleteParams(Index); break;
    case mvcMove: MoveParams(Index, Index2); break;
    case mvcSwap: SwapParams(Index, Index2); break;
    case mvcNone: break;
    }
}

void TPixKitMIO::InsertParams(int Index)
{
    auto Record = std::make_unique<TIOParamsVals>();
    if (!FParamsList.empty()) {
        const int From = Index >= 0 && Index < ParamsCount() ? Index : ParamsCount() - 1;
        Record->AssignWriterSettings(*FParamsList[size_t(From)]);
    }
    if (Index >= 0 && Index < ParamsCount())
        FParamsList.insert(FParamsList.begin() + Index, std::move(Record));
    else
        FParamsList.push_back(std::move(Record));
}

void TPixKitMIO::DeleteParams(int Index)
{
    if (Index >= 0 && Index < ParamsCount())
        FParamsList.erase(FParamsList.begin() + Index);
}

void TPixKitMIO::MoveParams(int From, int To)
{
    if (From < 0 || From >= ParamsCount() || To < 0 || From == To)
        return;
    const int Count = ParamsCount();
    auto Record = std::move(FParamsList[size_t(From)]);
    FParamsList.erase(FParamsList.begin() + From);
    // Below the count the record ends at To; otherwise it ends last.
    if (To < Count)
        FParamsList.insert(FParamsList.begin() + To, std::move(Record));
    else
        FParamsList.push_back(std::move(Record));
}

void TPixKitMIO::SwapParams(int A, int B)
{
    if (A < 0 || B < 0 || A >= ParamsCount() || B >= ParamsCount())
        return;
    std::swap(FParamsList[size_t(A)], FParamsList[size_t(B)]);
}

TIOParamsVals *TPixKitMIO::GetParams(int Index)
{
    return Index >= 0 && Index < ParamsCount() ? FParamsList[size_t(Index)].get() : nullptr;
}

void TPixKitMIO::AcquireBitmap(const TPxBitmap &Bitmap, TIOParamsVals *&Params)
{
    bool Handled = false;
    if (OnAcquireBitmap) {
        // The event may change the picture it is handed, not the source's.
        TPxBitmap Copy;
        Copy.Assign(Bitmap);
        OnAcquireBitmap(this, Copy, Handled);
    }
    if (Handled || !FView)
        return;
    AcquireIndex = std::clamp(AcquireIndex, 0, FView->ImageCount());
    const int Index = AcquireIndex;
    FView->InsertImage(Index); // inserts the record through ViewChanged
    Params = GetParams(Index);
    if (AutoAdjustDPI && Params) {
        TPxBitmap Adjusted;
        Adjusted.Assign(Bitmap);
        PxAdjustDpi(Adjusted, *Params, FilteredAdjustDPI);
        FView->SetImage(Index, Adjusted);
    } else {
        FView->SetImage(Index, Bitmap);
    }
    FView->SetImageProgress(Index, 100);
    if (OnAfterAcquireBitmap)
        OnAfterAcquireBitmap(this, Index);
    ++AcquireIndex;
}

void TPixKitMIO::FinishWork()
{
    if (OnProgress)
        OnProgress(this, 100);
    if (OnFinishWork)
        OnFinishWork(this);
}

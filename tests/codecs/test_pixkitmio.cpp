// Parameter records of a multi-image view: following the view's changes and
// acquiring pictures into it.
#include "codecs/pixkitmio.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A multi-image view that keeps its images and reports each change.
class TFakeMView : public TPxMViewIO {
public:
    std::vector<std::unique_ptr<TPxBitmap>> Images;
    std::vector<int> Progress;
    std::map<int, std::function<void(bool)>> Callbacks;
    TPxMViewChange Kind = mvcNone;
    int Index = 0, Index2 = 0;

    explicit TFakeMView(int Count)
    {
        for (int i = 0; i < Count; ++i) {
            Images.push_back(std::make_unique<TPxBitmap>());
            Progress.push_back(0);
        }
    }
    ~TFakeMView() override
    {
        auto Copy = Callbacks;
        for (auto &C : Copy)
            C.second(true);
    }
    int ImageCount() const override { return int(Images.size()); }
    void InsertImage(int At) override
    {
        Images.insert(Images.begin() + At, std::make_unique<TPxBitmap>());
        Progress.insert(Progress.begin() + At, 0);
        Report(mvcInsert, At, 0);
    }
    void SetImage(int At, const TPxBitmap &Bitmap) override { Images[size_t(At)]->Assign(Bitmap); }
    void SetImageProgress(int At, int Percent) override { Progress[size_t(At)] = Percent; }
    void LastChange(TPxMViewChange &K, int &I, int &I2) const override
    {
        K = Kind;
        I = Index;
        I2 = Index2;
    }
    int RegisterChange(std::function<void(bool)> Callback) override
    {
        const int Handle = int(Callbacks.size()) + 1;
        Callbacks[Handle] = std::move(Callback);
        return Handle;
    }
    void UnregisterChange(int Handle) override { Callbacks.erase(Handle); }
    void Report(TPxMViewChange K, int I, int I2)
    {
        Kind = K;
        Index = I;
        Index2 = I2;
        for (auto &C : Callbacks)
            C.second(false);
    }
};

// Each record is told apart by its JPEG quality.
std::vector<int> Qualities(TPixKitMIO &M)
{
    std::vector<int> Q;
    for (int i = 0; i < M.ParamsCount(); ++i)
        Q.push_back(M.GetParams(i)->JpegQuality);
    return Q;
}

void Number(TPixKitMIO &M)
{
    for (int i = 0; i < M.ParamsCount(); ++i)
        M.GetParams(i)->JpegQuality = 10 + i;
}

} // namespace

TEST(MultiImageParams, FollowsTheViewsChanges)
{
    TFakeMView View(5);
    TPixKitMIO M;
    M.SetAttachedMView(&View);
    ASSERT_EQ(M.ParamsCount(), 5);
    Number(M);

    View.InsertImage(2); // the new record carries the writer settings of the one at 2
    EXPECT_EQ(Qualities(M), (std::vector<int>{10, 11, 12, 12, 13, 14}));
    View.Report(mvcDelete, 0, 0);
    EXPECT_EQ(Qualities(M), (std::vector<int>{11, 12, 12, 13, 14}));
    View.Report(mvcMove, 0, 3);
    EXPECT_EQ(Qualities(M), (std::vector<int>{12, 12, 13, 11, 14}));
    View.Report(mvcMove, 1, 99); // beyond the last: appended
    EXPECT_EQ(Qualities(M), (std::vector<int>{12, 13, 11, 14, 12}));
    View.Report(mvcSwap, 0, 4);
    View.Report(mvcSwap, 1, 3);
    EXPECT_EQ(Qualities(M), (std::vector<int>{12, 14, 11, 13, 12}));
    M.InsertParams(M.ParamsCount()); // at the count: copies the last
    EXPECT_EQ(M.GetParams(5)->JpegQuality, 12);
    EXPECT_EQ(M.GetParams(-1), nullptr);
    EXPECT_EQ(M.GetParams(6), nullptr);
    M.MoveParams(-1, 2);
    M.MoveParams(2, 2);
    M.DeleteParams(6);
    EXPECT_EQ(M.ParamsCount(), 6);
}

TEST(MultiImageParams, AcquiredPicturesLandInOrder)
{
    TFakeMView View(0);
    TPixKitMIO M;
    M.SetAttachedMView(&View);
    std::vector<int> After;
    M.OnAfterAcquireBitmap = [&](TPixKitMIO *, int Index) { After.push_back(Index); };
    for (int i = 0; i < 3; ++i) {
        TPxBitmap Page(4 + i, 2, px24RGB);
        TIOParamsVals *P = nullptr;
        M.AcquireBitmap(Page, P);
        ASSERT_EQ(P, M.GetParams(i));
    }
    ASSERT_EQ(View.ImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(View.Images[size_t(i)]->Width(), 4 + i);
        EXPECT_EQ(View.Progress[size_t(i)], 100);
    }
    EXPECT_EQ(After, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(M.ParamsCount(), 3);

    // A handler that takes the picture leaves the view alone.
    M.OnAcquireBitmap = [](TPixKitMIO *, TPxBitmap &, bool &Handled) { Handled = true; };
    TPxBitmap Page(1, 1, px24RGB);
    TIOParamsVals *P = nullptr;
    M.AcquireBitmap(Page, P);
    EXPECT_EQ(View.ImageCount(), 3);
    EXPECT_EQ(P, nullptr);
}

TEST(MultiImageParams, AutoAdjustEvensTheResolution)
{
    TFakeMView View(0);
    TPixKitMIO M;
    M.SetAttachedMView(&View);
    M.AutoAdjustDPI = true;
    // The new record starts without resolution: set it in the insert notification.
    View.RegisterChange([&](bool Destroying) {
        if (!Destroying && View.Kind == mvcInsert && M.GetParams(View.Index)) {
            M.GetParams(View.Index)->DpiX = 200;
            M.GetParams(View.Index)->DpiY = 100;
        }
    });
    TPxBitmap Page(40, 10, px24RGB);
    TIOParamsVals *P = nullptr;
    M.AcquireBitmap(Page, P);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(View.Images[0]->Width(), 40);
    EXPECT_EQ(View.Images[0]->Height(), 20);
    EXPECT_EQ(P->DpiY, 200);
}

TEST(MultiImageParams, ForgetsAViewThatGoesAway)
{
    TPixKitMIO M;
    {
        TFakeMView View(2);
        M.SetAttachedMView(&View);
    }
    EXPECT_EQ(M.AttachedMView(), nullptr);
    EXPECT_EQ(M.ParamsCount(), 2);
}

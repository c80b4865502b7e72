// Stamp composition on a large picture:
//   ovixbench stamp [WIDTH HEIGHT] [--repeat N]
// Times the layer view's drawing at a quarter of the size, a bordered stamp,
// and flattening a turned, blended stamp and a half-transparent one.
#include "bench/ovixbench.h"
#include "decorate/uStampCompose.h"

#include <cstdio>

namespace {

void Fill(TStampLayerList &Layers, int W, int H)
{
    Layers.RemoveStamps();
    Layers.Base().Bitmap.Allocate(W, H, px24RGB);
    Layers.Base().Bitmap.Fill(TPxRGB{90, 140, 200});
    const int Sizes[2][2] = {{W / 4, H / 5}, {W / 3, H / 3}};
    for (int I = 0; I < 2; ++I) {
        TStampLayer &L = Layers.Layer(Layers.Add());
        L.Bitmap.Allocate(Sizes[I][0] / 2, Sizes[I][1] / 2, px24RGB);
        L.Bitmap.Fill(TPxRGB{uint8_t(40 * I), 60, 220});
        L.Bitmap.AlphaChannel();
        L.Width = Sizes[I][0];
        L.Height = Sizes[I][1];
        L.PosX = W / 5 * (I + 1);
        L.PosY = H / 6 * (I + 1);
    }
    Layers.Layer(1).Rotation = 30;
    Layers.Layer(1).Operation = 11;
    Layers.Layer(2).Transparency = 128;
}

} // namespace

static int RunStamp(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const int repeat = ovixbench::TakeOption(args, "--repeat", "3").toInt();
    const int W = args.size() > 0 ? args[0].toInt() : 4000;
    const int H = args.size() > 1 ? args[1].toInt() : 3000;
    if (W <= 0 || H <= 0) {
        std::fprintf(stderr, "usage: ovixbench stamp [WIDTH HEIGHT] [--repeat N]\n");
        return 2;
    }
    TStampLayerList Layers;
    Fill(Layers, W, H);
    ovixbench::TimeIt("view drawing at 25 %", repeat, [&] { (void)RenderStampView(Layers, 0.25); });
    ovixbench::TimeIt("border of width 8", repeat, [&] {
        TPxBitmap B;
        B.Assign(Layers.Layer(1).Bitmap);
        AddStampBorder(B, clWhite, 8, true, true);
    });
    bool Ok = true;
    ovixbench::TimeIt("flatten two stamps", repeat, [&] {
        Fill(Layers, W, H);
        Ok = FlattenStampLayers(Layers) && Ok;
    });
    return Ok ? 0 : 1;
}

OVIXBENCH_COMMAND("stamp", "[WIDTH HEIGHT]  (stamp layer drawing, border and flattening)", RunStamp);

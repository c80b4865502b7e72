#pragma once
// Small pictures and a picture-free engine for the paint tests.
#include "decorate/paint/vorDrawEngine.h"
#include "decorate/paint/vorDrawPixels.h"

#include <QTemporaryDir>
#include <memory>

inline TColor PixelAt(TBitmap &B, int X, int Y)
{
    const uint8_t *P = B.ScanLine(Y) + X * 3;
    return RGB(P[2], P[1], P[0]);
}

inline void SetPixelAt(TBitmap &B, int X, int Y, TColor C)
{
    uint8_t *P = B.ScanLine(Y) + X * 3;
    P[0] = uint8_t(GetBValue(C));
    P[1] = uint8_t(GetGValue(C));
    P[2] = uint8_t(GetRValue(C));
}

inline std::unique_ptr<TBitmap> WhiteBitmap(int W, int H)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(W, H);
    FillBitmap(*B, clWhite);
    return B;
}

// An engine over a white W x H picture shown at its own size (or Zoom times),
// with a 1-pixel black pen and a clear brush.
struct TPaintRig {
    TPicture Picture;
    std::unique_ptr<TvorDrawEngine> Engine;
    QTemporaryDir Work;

    TPaintRig(int W, int H, double Zoom = 1)
    {
        Picture.SetGraphic(WhiteBitmap(W, H));
        Engine = std::make_unique<TvorDrawEngine>(Picture);
        Engine->SetClientSize(QSize(int(W * Zoom), int(H * Zoom)));
        TCanvas &C = Engine->Canvas();
        C.Pen.Color = clBlack;
        C.Pen.Width = 1;
        C.Brush.Style = bsClear;
    }
    TBitmap &Bmp() { return Engine->Bitmap(); }
    void Press(int X, int Y, Qt::MouseButton B = Qt::LeftButton, Qt::KeyboardModifiers M = {})
    {
        Engine->MouseDown(B, M, X, Y);
    }
    void Move(int X, int Y, Qt::KeyboardModifiers M = {}) { Engine->MouseMove(M, X, Y); }
    void Release(int X, int Y, Qt::MouseButton B = Qt::LeftButton, Qt::KeyboardModifiers M = {})
    {
        Engine->MouseUp(B, M, X, Y);
    }
    void Stroke(QPoint From, QPoint To, Qt::KeyboardModifiers M = {})
    {
        Press(From.x(), From.y(), Qt::LeftButton, M);
        Move(To.x(), To.y(), M);
        Release(To.x(), To.y(), Qt::LeftButton, M);
    }
};

#include "decorate/uFrameCompose.h"

#include "core/uZyBaseLib.h"
#include "platform/rtl/Rounding.h"
#include "core/uZyConfig.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageProc.h"
#include "decorate/uPluginEncrypt.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uFilter.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/files/FileErrors.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/SysUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

TFrameProperty FrameProperty;
TFrameComposeState FrameComposeState;

const char *const TornEdgeFillModeNames[TornEdgeFillModeCount] = {
    "单色填充", "磨沙玻璃", "抽丝", "模糊", "黑白模糊", "反色模糊", "曝光", "亮光", "暗色调",
};

namespace {

TFrameMessageHandler &MessageHandler()
{
    static TFrameMessageHandler Handler;
    return Handler;
}

bool Previewing() { return FramePreviewing(); }

TFrameComposeView *WindowView() { return FrameView(); }

void ShowBestSize(int64_t Width, int64_t Height)
{
    if (TFrameComposeView *View = WindowView())
        View->ShowBestSize(QStringLiteral("最佳图像大小：%1*%2").arg(Width).arg(Height));
}

void FillArea(TBitmap &Bitmap, const QRect &Area, TColor Colour)
{
    Bitmap.SetPixelFormat(pf24bit);
    const QRect R = Area & QRect(0, 0, Bitmap.Width(), Bitmap.Height());
    const uint8_t Pixel[3] = {uint8_t(Colour >> 16), uint8_t(Colour >> 8), uint8_t(Colour)};
    for (int Y = R.top(); Y < R.top() + R.height(); ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y) + R.left() * 3;
        for (int X = 0; X < R.width(); ++X)
            std::memcpy(Row + X * 3, Pixel, 3);
    }
}

// Material numbers come from downloaded packages: a size they make is used
// only when it is a picture the program could load.
bool SizeWithinLimit(int64_t Width, int64_t Height)
{
    return Width >= 1 && Height >= 1 && Width <= PxMaxPixelCount && Height <= PxMaxPixelCount &&
           Width * Height <= PxMaxPixelCount;
}

// A white 24-bit canvas with the picture at (X, Y); false when the size is
// empty or beyond the limit.
bool MakeCanvas(TBitmap &Canvas, TBitmap &Picture, int64_t Width, int64_t Height, int X, int Y)
{
    if (!SizeWithinLimit(Width, Height))
        return false;
    Canvas.SetPixelFormat(pf24bit);
    Canvas.SetSize(Width, Height);
    FillArea(Canvas, QRect(0, 0, int(Width), int(Height)), clWhite);
    Canvas.Canvas().Draw(X, Y, Picture);
    return true;
}

// Margins left/top and right/bottom in material pixels; none with keep size.
// A margin lies on the frame picture (FW x FH): one longer than the picture's
// side is a broken material: said, and false.
bool ReadMargins(const TPluginEncrypt &Reader, int FW, int FH, QPoint &LeftTop, QPoint &RightBottom)
{
    LeftTop = RightBottom = QPoint(0, 0);
    if (FrameProperty.KeepSize)
        return true;
    LeftTop = ParseFramePair(Reader.ReadString("LeftTop", "0,0"));
    RightBottom = ParseFramePair(Reader.ReadString("RightBottom", "0,0"));
    auto Within = [](int Margin, int Side) { return Margin >= -Side && Margin <= Side; };
    if (Within(LeftTop.x(), FW) && Within(RightBottom.x(), FW) && Within(LeftTop.y(), FH) &&
        Within(RightBottom.y(), FH))
        return true;
    ShowFrameMessage(BadMarginsText);
    return false;
}

// The picture size a material's frame is drawn for ("MatchWidth"): 0 (or
// less) scales nothing; other values are held to sizes a photo has, so that a
// tiny value cannot blow the frame up by the photo's size.
constexpr int MatchWidthMin = 16, MatchWidthMax = 16384;
int SaneMatchWidth(int MatchWidth)
{
    return MatchWidth <= 0 ? 0 : std::clamp(MatchWidth, MatchWidthMin, MatchWidthMax);
}

// Scaled margins add at most the photo's own size to the canvas (twice that
// for a stretched frame, whose hole may be a small part of it), so that the
// canvas, and with it the cost of a material, follows the photo.
constexpr int64_t MarginGrowth = 1, StretchedMarginGrowth = 2;

// The largest scale at which the margins (sums SumX, SumY) add at most Growth
// times a PW x PH photo; a huge number when there are no margins.
double MarginScaleLimit(int PW, int PH, int64_t SumX, int64_t SumY, int64_t Growth)
{
    double Limit = 1e9;
    if (SumX > 0)
        Limit = std::min(Limit, double(Growth * PW) / double(SumX));
    if (SumY > 0)
        Limit = std::min(Limit, double(Growth * PH) / double(SumY));
    return Limit;
}

// A whole-number scale of the frame, at least 1, at most Limit.
int BoundWholeScale(int Scale, double Limit)
{
    return int(std::max<int64_t>(1, std::min<int64_t>(Scale, int64_t(std::floor(std::min(Limit, 1e9))))));
}

// The placement on the canvas: the user's rectangle mapped from the preview, or
// the whole canvas. Outside the preview a smaller rectangle crops the canvas and
// the placement becomes the whole crop. False when nothing of the canvas is left.
bool PlaceOnCanvas(TBitmap &Canvas, QRect &Place, bool RatioRule)
{
    TFrameComposeState &S = FrameComposeState;
    const QRect Whole(0, 0, Canvas.Width(), Canvas.Height());
    Place = Whole;
    if (!S.Batch && S.Placement) {
        const QSize Surface = S.PlacementSurface.isEmpty() ? S.PreviewBox : S.PlacementSurface;
        if (Surface.width() > 0 && Surface.height() > 0) {
            const QPoint A = S.Placement->StartPoint, B = S.Placement->EndPoint;
            const double SX = double(Whole.width()) / Surface.width();
            const double SY = double(Whole.height()) / Surface.height();
            Place = Rect(RoundEven(std::min(A.x(), B.x()) * SX), RoundEven(std::min(A.y(), B.y()) * SY),
                         RoundEven(std::max(A.x(), B.x()) * SX), RoundEven(std::max(A.y(), B.y()) * SY));
        }
    }
    if (!Previewing()) {
        if (Place != Whole) {
            const QRect Crop = Place & Whole;
            if (Crop.isEmpty())
                return false;
            TBitmap Part;
            CopyBitmapArea(Canvas, Crop, Part);
            Canvas.Assign(Part);
            Place = QRect(0, 0, Crop.width(), Crop.height());
        }
    } else if (RatioRule && FrameProperty.KeepFrameRatio && S.FrameRatio > 0) {
        if (Place.width() < Place.height() * S.FrameRatio)
            Place.setHeight(RoundEven(Place.width() / S.FrameRatio));
        else
            Place.setWidth(RoundEven(Place.height() * S.FrameRatio));
    }
    S.RememberedPlacement = Place;
    return !Place.isEmpty();
}

// The eight border tiles of a frame picture, in this order.
enum { tUpLeft, tUpMid, tUpRight, tMidLeft, tMidRight, tBtLeft, tBtMid, tBtRight, TileCount };
const char *const TileKeys[TileCount] = {"UpLeft",   "UpMid",  "UpRight", "MidLeft",
                                         "MidRight", "BtLeft", "BtMid",   "BtRight"};

// Source rectangles of the tiles in a frame picture of FW x FH.
void PlaceTiles(const TPluginEncrypt &Reader, int FW, int FH, QRect (&Tiles)[TileCount])
{
    QSize Size[TileCount];
    for (int I = 0; I < TileCount; ++I) {
        const QPoint P = ParseFramePair(Reader.ReadString(TileKeys[I], "0,0"));
        Size[I] = QSize(std::clamp(P.x(), 0, FW), std::clamp(P.y(), 0, FH));
    }
    Tiles[tUpLeft] = QRect(QPoint(0, 0), Size[tUpLeft]);
    Tiles[tUpMid] = QRect(QPoint(Size[tUpLeft].width(), 0), Size[tUpMid]);
    Tiles[tUpRight] = QRect(QPoint(FW - Size[tUpRight].width(), 0), Size[tUpRight]);
    Tiles[tMidLeft] = QRect(QPoint(0, Size[tUpLeft].height()), Size[tMidLeft]);
    Tiles[tMidRight] = QRect(QPoint(FW - Size[tMidRight].width(), Size[tUpRight].height()), Size[tMidRight]);
    Tiles[tBtLeft] = QRect(QPoint(0, FH - Size[tBtLeft].height()), Size[tBtLeft]);
    Tiles[tBtMid] = QRect(QPoint(Size[tBtLeft].width(), FH - Size[tBtMid].height()), Size[tBtMid]);
    Tiles[tBtRight] = QRect(QPoint(FW - Size[tBtRight].width(), FH - Size[tBtRight].height()), Size[tBtRight]);
}

// Draws the tile Source of Frame onto Dest of the canvas: in preview stretched
// with the key colour left out, otherwise resized with its alpha and blended.
class TTileDrawer {
public:
    TTileDrawer(TBitmap &Canvas, TBitmap &Frame, bool Preview, TColor Key)
        : FCanvas(Canvas), FFrame(Frame), FPreview(Preview), FKey(Key)
    {
    }

    void Draw(const QRect &Source, const QRect &Dest)
    {
        if (Source.isEmpty() || Dest.isEmpty())
            return;
        TBitmap Tile;
        CopyBitmapArea(FFrame, Source, Tile);
        if (Tile.Empty())
            return;
        if (FPreview) {
            Tile.SetTransparent(true);
            Tile.SetTransparentColor(FKey);
            FCanvas.Canvas().StretchDraw(Dest, Tile);
            return;
        }
        if (Tile.Width() != Dest.width() || Tile.Height() != Dest.height())
            FProc.ResizeKeepAlpha(Tile, Dest.width(), Dest.height());
        BlendAlphaBitmapAt(FCanvas, Tile, Dest.x(), Dest.y());
    }

private:
    TBitmap &FCanvas;
    TBitmap &FFrame;
    bool FPreview;
    TColor FKey;
    TZyImageProc FProc;
};

// One border edge between two corners, from First to Last (exclusive) along the
// edge; the tiles of length TileLength x D are repeated, or one is stretched. A
// tile of no length draws nothing.
void DrawEdge(TTileDrawer &Drawer, const QRect &Tile, bool Horizontal, int First, int Last, int Across,
              int Thickness, int TileLength, bool Stretch, int D)
{
    const int Gap = Last - First - 1;
    if (Gap <= 0 || TileLength <= 0 || Thickness <= 0)
        return;
    const int N = Stretch ? 1 : std::max(1, RoundEven(double(Gap) / (double(TileLength) * D)));
    const double Step = double(Gap) / N;
    int Start = First;
    for (int I = 1; I <= N; ++I) {
        const int End = I < N ? First + RoundEven(I * Step) : Last;
        if (Horizontal)
            Drawer.Draw(Tile, QRect(Start, Across, End - Start, Thickness));
        else
            Drawer.Draw(Tile, QRect(Across, Start, Thickness, End - Start));
        Start = End;
    }
}

void DrawNinePatch(TTileDrawer &Drawer, const QRect (&Tiles)[TileCount], const QRect &Place, int D, bool Stretch)
{
    const int L = Place.x(), T = Place.y(), R = RectRight(Place), B = RectBottom(Place);
    auto W = [&](int I) { return Tiles[I].width() * D; };
    auto H = [&](int I) { return Tiles[I].height() * D; };
    Drawer.Draw(Tiles[tUpLeft], QRect(L, T, W(tUpLeft), H(tUpLeft)));
    Drawer.Draw(Tiles[tUpRight], QRect(R - W(tUpRight), T, W(tUpRight), H(tUpRight)));
    Drawer.Draw(Tiles[tBtLeft], QRect(L, B - H(tBtLeft), W(tBtLeft), H(tBtLeft)));
    Drawer.Draw(Tiles[tBtRight], QRect(R - W(tBtRight), B - H(tBtRight), W(tBtRight), H(tBtRight)));
    DrawEdge(Drawer, Tiles[tUpMid], true, L + W(tUpLeft), R - W(tUpRight), T, H(tUpMid), Tiles[tUpMid].width(),
             Stretch, D);
    DrawEdge(Drawer, Tiles[tBtMid], true, L + W(tBtLeft), R - W(tBtRight), B - H(tBtMid), H(tBtMid),
             Tiles[tBtMid].width(), Stretch, D);
    DrawEdge(Drawer, Tiles[tMidLeft], false, T + H(tUpLeft), B - H(tBtLeft), L, W(tMidLeft),
             Tiles[tMidLeft].height(), Stretch, D);
    DrawEdge(Drawer, Tiles[tMidRight], false, T + H(tUpRight), B - H(tBtRight), R - W(tMidRight), W(tMidRight),
             Tiles[tMidRight].height(), Stretch, D);
}

// The mask's red channel raised by the frame's transparency, when it is on.
void RaiseMaskByTransparency(TBitmap &Mask)
{
    if (FrameProperty.FrameIsTransparent())
        AdjustRedChannel(Mask, RoundEven(FrameProperty.Transparency * 255.0 / 100.0));
}

QString MaterialRefusedText(int OpenError)
{
    return QStringLiteral("无法读取相框插件：%1，请选择其它相框！").arg(FileReadErrorText(OpenError));
}

// Opens and reads the material; false (with the message for a missing file)
// when it cannot be used.
bool OpenMaterial(std::unique_ptr<TPluginEncrypt> &Reader, const QString &Material, const QString &Folder,
                  int32_t Kind)
{
    const QString File = FindFrameMaterial(Material, Folder);
    if (!QFileInfo::exists(File) || QFileInfo(File).isDir()) {
        ShowFrameMessage(MissingMaterialText);
        return false;
    }
    Reader = std::make_unique<TPluginEncrypt>(File, 1);
    Reader->Kind = Kind;
    if (Reader->OpenError) {
        ShowFrameMessage(MaterialRefusedText(Reader->OpenError));
        return false;
    }
    return Reader->ReadHeader();
}

// Loads the material's main picture (and, when Mask is given, its mask) as
// 24-bit bitmaps; a file that cannot be read or decoded gives the message.
bool LoadMaterialPictures(TPluginEncrypt &Reader, TBitmap &Picture, TBitmap *Mask)
{
    bool Loaded = false;
    try {
        Loaded = Reader.LoadPictures(&Picture, Mask);
        // A package keeps the mask as the second entry (an empty entry when none).
        if (Loaded && Mask && Reader.IsPackage())
            Reader.LoadPicture(Mask, 2);
    } catch (const std::exception &) {
        Loaded = false;
    }
    if (!Loaded || Picture.Empty()) {
        ShowFrameMessage(BrokenMaterialText);
        return false;
    }
    Picture.SetPixelFormat(pf24bit);
    if (Mask && !Mask->Empty())
        Mask->SetPixelFormat(pf24bit);
    return true;
}

TFrameResizer &FrameResizer()
{
    static TFrameResizer Resizer = [](TBitmap &Frame, int Width, int Height) { ResizeGraphic(Frame, Width, Height, 0); };
    return Resizer;
}

bool ComposeFrame(TBitmap &Picture, TBitmap &Target, const QString &Material)
{
    TFrameComposeState &S = FrameComposeState;
    TFrameProperty &P = FrameProperty;
    const bool Preview = Previewing();
    const bool BigHead = P.FrameKind != fkPhotoFrame;

    std::unique_ptr<TPluginEncrypt> Reader;
    if (!OpenMaterial(Reader, Material, FrameMaterialFolder(BigHead ? fkBigHeadFrame : fkPhotoFrame),
                      BigHead ? pkBigHeadFrame : pkPhotoFrame))
        return false;
    const int BlurAmount = Reader->ReadInteger("BlurAmount", 1);
    const bool DirectStretch = Reader->ReadBool("DirectStretch", false);
    const bool SetMask = Reader->ReadBool("SetMask", DirectStretch);
    TBitmap Frame, Mask;
    if (!LoadMaterialPictures(*Reader, Frame, &Mask))
        return false;
    const int FW = Frame.Width(), FH = Frame.Height();
    if (Preview)
        S.FrameRatio = double(FW) / FH;

    QRect Tiles[TileCount];
    if (!DirectStretch)
        PlaceTiles(*Reader, FW, FH, Tiles);

    const TColor Key = FrameHoleColour(*Reader, Frame);
    QRect Clear;
    if (ParseRectEdges(Reader->ReadString("ClearRect", ""), Clear))
        FillArea(Frame, Clear, Key);

    const int PW = Picture.Width(), PH = Picture.Height();
    QPoint LT, RB;
    if (!ReadMargins(*Reader, FW, FH, LT, RB))
        return false;
    int64_t Base;
    if (DirectStretch) {
        Base = int64_t(FW) - LT.x() - RB.x();
        ShowBestSize(Base, int64_t(FH) - LT.y() - RB.y());
    } else {
        Base = SaneMatchWidth(Reader->ReadInteger("MatchWidth", 800));
        ShowBestSize(Base, Base * 3 / 4);
    }
    const int C = BoundWholeScale(Base != 0 ? RoundEven(double(std::max(PW, PH)) / double(Base)) : 1,
                                  MarginScaleLimit(PW, PH, int64_t(LT.x()) + RB.x(), int64_t(LT.y()) + RB.y(),
                                                   DirectStretch ? StretchedMarginGrowth : MarginGrowth));
    if (TFrameComposeView *View = WindowView())
        View->SyncTransparentCheck(P.TransparentFrame);

    const int OffsetX = S.Batch ? 0 : S.OffsetX, OffsetY = S.Batch ? 0 : S.OffsetY;
    int64_t MarginX = int64_t(C) * LT.x(), MarginY = int64_t(C) * LT.y();
    int64_t CanvasW = int64_t(C) * (int64_t(LT.x()) + RB.x()) + PW, CanvasH = int64_t(C) * (int64_t(LT.y()) + RB.y()) + PH;
    // A stretched frame keeps its proportions on a photo of any shape: it is
    // scaled until its hole lies within the photo, and the photo is centred
    // on the hole; what lies beyond the hole is the frame's.
    const int HoleW = FW - LT.x() - RB.x(), HoleH = FH - LT.y() - RB.y();
    if (DirectStretch && !P.KeepSize && HoleW > 0 && HoleH > 0) {
        const double Scale =
            std::min({double(PW) / HoleW, double(PH) / HoleH,
                      MarginScaleLimit(PW, PH, int64_t(LT.x()) + RB.x(), int64_t(LT.y()) + RB.y(),
                                       StretchedMarginGrowth)});
        CanvasW = std::llround(FW * Scale);
        CanvasH = std::llround(FH * Scale);
        MarginX = std::llround(LT.x() * Scale + (HoleW * Scale - PW) / 2);
        MarginY = std::llround(LT.y() * Scale + (HoleH * Scale - PH) / 2);
    }
    if (std::abs(MarginX) > PxMaxPixelCount || std::abs(MarginY) > PxMaxPixelCount)
        return false;
    TBitmap Canvas;
    if (!MakeCanvas(Canvas, Picture, CanvasW, CanvasH, int(MarginX + OffsetX), int(MarginY + OffsetY)))
        return false;
    const int PX = int(MarginX) + OffsetX, PY = int(MarginY) + OffsetY;
    QRect Place;
    if (!PlaceOnCanvas(Canvas, Place, true))
        return false;

    if (!DirectStretch) {
        if (Preview) {
            if (TFrameComposeView *View = WindowView())
                View->EnableKeepRatioCheck(false);
            P.KeepFrameRatio = false;
        }
        // The scaled frame picture is held to about its placement's long side.
        const int PlaceSide = std::max(Place.width(), Place.height());
        int D = BoundWholeScale(Base != 0 ? RoundEven(double(PlaceSide) / double(Base)) : 1,
                                RoundEven(double(PlaceSide) / std::max(FW, FH)));
        if (!SizeWithinLimit(int64_t(D) * FW, int64_t(D) * FH))
            return false;
        if (!Preview) {
            if (D != 1)
                FrameResizer()(Frame, D * FW, D * FH);
            for (QRect &Tile : Tiles)
                Tile = QRect(Tile.x() * D, Tile.y() * D, Tile.width() * D, Tile.height() * D);
            if (Mask.Empty()) {
                if (!MakeColorKeyAlpha(Frame, Key, P.FrameIsTransparent(), true, SetMask, BlurAmount,
                                       P.Transparency))
                    return false;
            } else {
                RaiseMaskByTransparency(Mask);
                ApplyAlphaMask(Frame, Mask, true);
            }
            D = 1;
        }
        TTileDrawer Drawer(Canvas, Frame, Preview, Key);
        DrawNinePatch(Drawer, Tiles, Place, D, Reader->ReadBool("Stretch", false));
        if (Preview && P.FrameIsTransparent())
            BlendPictureAt(Canvas, Picture, PX, PY, P.Transparency);
    } else {
        if (Preview)
            if (TFrameComposeView *View = WindowView()) {
                View->EnableKeepRatioCheck(true);
                P.KeepFrameRatio = View->KeepRatioChecked();
            }
        if (!Preview && !Mask.Empty()) {
            RaiseMaskByTransparency(Mask);
            ApplyAlphaMask(Frame, Mask, false);
        } else if (!MakeColorKeyAlpha(Frame, Key, P.FrameIsTransparent(), false, SetMask && !Preview, BlurAmount,
                                      P.Transparency)) {
            return false;
        }
        DrawAlphaBitmapStretched(Canvas, Frame, Place);
    }

    if (!FrameOutputStep(Canvas, Target, true))
        return false;
    S.MaterialChanged = false;
    return true;
}

bool ComposeEdge(TBitmap &Picture, TBitmap &Target, const QString &Material)
{
    TFrameComposeState &S = FrameComposeState;
    TFrameProperty &P = FrameProperty;

    std::unique_ptr<TPluginEncrypt> Reader;
    if (!OpenMaterial(Reader, Material, FrameMaterialFolder(fkTornEdge), pkTornEdge))
        return false;
    TBitmap Edge;
    if (!LoadMaterialPictures(*Reader, Edge, nullptr))
        return false;

    const int PW = Picture.Width(), PH = Picture.Height();
    const int MatchWidth = SaneMatchWidth(Reader->ReadInteger("MatchWidth", 800));
    double Scale = MatchWidth != 0 ? double(std::max(PW, PH)) / MatchWidth : 1.0;
    if (Scale == 0)
        Scale = 1.0;
    ShowBestSize(MatchWidth, int64_t(MatchWidth) * 3 / 4);
    QPoint LT, RB;
    if (!ReadMargins(*Reader, Edge.Width(), Edge.Height(), LT, RB))
        return false;
    Scale = std::min(Scale, MarginScaleLimit(PW, PH, int64_t(LT.x()) + RB.x(), int64_t(LT.y()) + RB.y(), MarginGrowth));

    const int OffsetX = S.Batch ? 0 : S.OffsetX, OffsetY = S.Batch ? 0 : S.OffsetY;
    const double AddW = std::nearbyint((double(LT.x()) + RB.x()) * Scale);
    const double AddH = std::nearbyint((double(LT.y()) + RB.y()) * Scale);
    const double Left = std::nearbyint(LT.x() * Scale), Top = std::nearbyint(LT.y() * Scale);
    const double Limit = double(PxMaxPixelCount);
    if (!(std::abs(AddW) <= Limit && std::abs(AddH) <= Limit && std::abs(Left) <= Limit && std::abs(Top) <= Limit))
        return false;
    TBitmap Canvas;
    if (!MakeCanvas(Canvas, Picture, PW + int64_t(AddW), PH + int64_t(AddH), int(Left) + OffsetX, int(Top) + OffsetY))
        return false;

    const bool Negate = Reader->ReadBool("Negate", false);
    if (P.FrameIsTransparent())
        ShiftOrInvertBrightness(Edge, RoundEven(P.Transparency * 255.0 / 100.0), Negate);
    else if (Negate)
        InvertColors(Edge);

    QRect Place;
    if (!PlaceOnCanvas(Canvas, Place, false))
        return false;
    ResizeGraphic(Edge, Place.width(), Place.height(), 1);
    ApplyMaskedEffectAt(Canvas, Edge, Place.x(), P.FillMode, P.FillColor, Place.y());

    if (!FrameOutputStep(Canvas, Target, false))
        return false;
    S.MaterialChanged = false;
    return true;
}

} // namespace

namespace {
std::unique_ptr<TZyHoliday> &HolidayTables()
{
    static std::unique_ptr<TZyHoliday> Tables;
    return Tables;
}
} // namespace

bool FramePreviewing() { return FrameComposeState.Preview && !FrameComposeState.Batch; }

TFrameComposeView *FrameView() { return FrameComposeState.Batch ? nullptr : FrameComposeState.View; }

TZyHoliday &FrameHolidays()
{
    std::unique_ptr<TZyHoliday> &Tables = HolidayTables();
    if (!Tables)
        Tables = std::make_unique<TZyHoliday>(
            AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + QStringLiteral("Calendar/cal.cnfg"));
    return *Tables;
}

void CloseFrameHolidays() { HolidayTables().reset(); }

void ResetFramePlacement()
{
    TFrameComposeState &S = FrameComposeState;
    S.OffsetX = S.OffsetY = 0;
    S.FreeCardScaleX = S.FreeCardScaleY = 1.0;
    S.FreeCardShiftX = S.FreeCardShiftY = 0;
    S.Placement.reset();
}

TFrameMessageHandler SetFrameMessageHandler(TFrameMessageHandler Handler)
{
    TFrameMessageHandler Old = std::move(MessageHandler());
    MessageHandler() = std::move(Handler);
    return Old;
}

void ShowFrameMessage(const QString &Text)
{
    if (TFrameComposeView *View = WindowView(); View && Previewing()) {
        View->ShowPreviewMessage(Text);
        return;
    }
    if (MessageHandler())
        MessageHandler()(Text);
    else
        ShowEffectMessage(Text);
}

bool ParseRectEdges(const AnsiString &Text, QRect &Rect)
{
    // The core parser reads the four numbers; here they are edges, not a size.
    QRect Fields;
    ParseRectText(Text, Fields);
    const int L = Fields.x(), T = Fields.y(), R = Fields.width(), B = Fields.height();
    if (L == R || T == B) {
        Rect = QRect();
        return false;
    }
    Rect = ::Rect(std::min(L, R), std::min(T, B), std::max(L, R), std::max(T, B));
    return true;
}

QString FrameMaterialFolder(int32_t Kind)
{
    switch (Kind) {
    case fkTornEdge:
        return QStringLiteral("PhotoEdg/");
    case fkBigHeadFrame:
        return QStringLiteral("PhotoFrm/BigHead/");
    default:
        return QStringLiteral("PhotoFrm/ImgFrm/");
    }
}

QString FindFrameMaterial(const QString &Name, const QString &MaterialFolder)
{
    QString File = Name;
    File.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Any entry but a folder under the name is the material (a pipe is refused by its reader).
    if (!File.isEmpty() && QFileInfo::exists(File) && !QFileInfo(File).isDir())
        return File;
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + MaterialFolder + File;
}

bool FrameOutputStep(TBitmap &Canvas, TBitmap &Target, bool CompareHeight)
{
    int Width = Canvas.Width(), Height = Canvas.Height();
    if (Previewing()) {
        const QSize Box = FrameComposeState.PreviewBox;
        if (!FitGraphicSize(Canvas, Box.width(), Box.height(), Width, Height) || Width < 1 || Height < 1) {
            ShowFrameMessage(QStringLiteral("原图太小，无法使用该相框！"));
            return false;
        }
        FrameComposeState.PlacementSurface = QSize(Width, Height);
    }
    if (Width >= Canvas.Width() && (!CompareHeight || Height >= Canvas.Height()))
        Target.Assign(Canvas);
    else
        SafeSmoothResize(Canvas, Target, Width, Height, 1);
    return true;
}

void CopyBitmapArea(TBitmap &Source, const QRect &Rect, TBitmap &Dest)
{
    const QRect R = Rect & QRect(0, 0, Source.Width(), Source.Height());
    TPixelFormat Format = Source.PixelFormat();
    if (Format != pf24bit && Format != pf32bit) {
        Source.SetPixelFormat(pf24bit);
        Format = pf24bit;
    }
    const int Bytes = Format == pf32bit ? 4 : 3;
    Dest.Assign(nullptr);
    Dest.SetPixelFormat(Format);
    Dest.SetAlphaFormat(Source.AlphaFormat());
    Dest.SetSize(R.width(), R.height());
    for (int Y = 0; Y < R.height(); ++Y)
        std::memcpy(Dest.ScanLine(Y), Source.ScanLine(R.y() + Y) + R.x() * Bytes, size_t(R.width()) * Bytes);
}

TFrameResizer SetFrameResizer(TFrameResizer Resizer)
{
    TFrameResizer Old = FrameResizer();
    FrameResizer() = Resizer ? std::move(Resizer)
                             : [](TBitmap &Frame, int Width, int Height) { ResizeGraphic(Frame, Width, Height, 0); };
    return Old;
}

bool ComposePhotoFrame(TBitmap &Picture, TBitmap &Target, const QString &Material)
{
    try {
        return ComposeFrame(Picture, Target, Material);
    } catch (const std::exception &) {
        return false;
    }
}

bool ComposeTornEdge(TBitmap &Picture, TBitmap &Target, const QString &Material)
{
    try {
        return ComposeEdge(Picture, Target, Material);
    } catch (const std::exception &) {
        return false;
    }
}

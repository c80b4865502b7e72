#pragma once
// The paint engine: turns presses, drags and releases on a picture control
// into drawing on the control's picture, with its own undo store of step
// files. Widget-free: the control (decorate/ui/vorDrawImage.h) hands it the
// mouse in control coordinates and the control's client size, and shows what
// it asks for through the callbacks below.
//
// Drawing goes to the canvas of the picture's bitmap (the picture is made a
// 24-bit bitmap), with that canvas's pen and brush. Main thread only.
#include "decorate/paint/vorAirBrush.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QPoint>
#include <qnamespace.h>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <memory>

// The tools; the order matters (the undo rule and the multi-click states).
enum TMyShape : int {
    tsAirbrush, tsArc, tsBars, tsBezier, tsBlocks, tsBluebrush, tsBlurcurves, tsBlurlines, tsBlurovals, tsBlurpoly,
    tsBlurrects, tsBorder, tsBrightnessbrush, tsChord, tsCloneall, tsClonenottarget, tsCmirror, tsCone, tsContrastbrush, tsCube,
    tsDarkerbrush, tsDecobar, tsDecoval, tsDropletsphere, tsEllipse, tsFisheyebrush, tsFisheyefixbrush, tsFloodfill, tsFreehand, tsGlobe,
    tsGradientbrush, tsGraybrush, tsGreenbrush, tsHalfbluebrush, tsHalfgreenbrush, tsHalfredbrush, tsHmirror, tsIntercolumn, tsInterprect, tsIntersphere,
    tsLighterbrush, tsLine, tsArrow, tsMaze, tsMbBottom, tsMbDiamond, tsMbHor, tsMbHorBox, tsMbHorOval, tsMbRound,
    tsMbRound2, tsMbSplitRound, tsMbSplitWaste, tsMbTop, tsMbVerBox, tsMbVerOval, tsMbWaste, tsMirror4, tsMixbrush, tsMultisphere,
    tsNotbluebrush, tsNotgreenbrush, tsNotredbrush, tsPaintpick, tsPaste, tsPastecolor, tsPastecolorx, tsPie, tsPolybezier, tsPolygon,
    tsPolyline, tsRangemove, tsRangesmear, tsRectangle, tsRedbrush, tsRimplebrush, tsRisingwavesphere, tsRollmixbrush, tsRotatebrush, tsRoundrect,
    tsSaturationbrush, tsSkewrect, tsSline, tsSmoothbrush, tsSnapshot, tsSpiral, tsSpiro, tsStar, tsSym, tsTexcurves,
    tsTexlines, tsTexovals, tsTexpoly, tsTexrects, tsTranscopy, tsTriangle, tstriangle1, tsTwistbrush, tsVmirror, tsWavesphere,
    tsZoombrush, tsZoomkeepbrush, tsEraser, tsRevertEraser, tsFluoro, tsrotatetext, tsspray, tsbezier1, tsbezier2, tsbezier3,
    tscube1, tscube2, tsskewrect1, tswaveline, tsfastwaveline, tscolorwaveline, tsborderwaveline, tsdecoline, tschord1, tschord2,
    tschord3, tsarc1, tsarc2, tsarc3, tspie1, tspie2, tspie3, tsdecooval, tsNoOperate
};
constexpr int MyShapeCount = tsNoOperate + 1;

// True when a release that leaves the engine at Shape stores an undo step.
bool ShapeTakesUndoStep(TMyShape Shape);
// The first state of a multi-click tool for its intermediate states
// (tscube2 stays); other values unchanged.
TMyShape FirstToolState(TMyShape Shape);

class TvorDrawEngine {
public:
    // Paints on Picture, which belongs to the caller and outlives the engine.
    explicit TvorDrawEngine(TPicture &Picture);
    ~TvorDrawEngine();
    TvorDrawEngine(const TvorDrawEngine &) = delete;
    TvorDrawEngine &operator=(const TvorDrawEngine &) = delete;

    // The picture's bitmap (24-bit) and its canvas.
    TBitmap &Bitmap();
    TCanvas &Canvas() { return Bitmap().Canvas(); }
    // Size of the control the picture is stretched over (256 x 256 at first).
    QSize ClientSize() const { return FClientSize; }
    void SetClientSize(const QSize &Size) { FClientSize = Size; }
    // Control position to picture point (rounded, halves to even).
    QPoint MapToPicture(int X, int Y);

    // ---- properties ----
    TMyShape Shape() const { return FShape; }
    // Abandons any intermediate state; the clone stamp forgets its source and
    // the revert eraser takes the starting picture into BackupBitmap.
    void SetShape(TMyShape Value);
    bool PolygonChecked = false;
    int Stars = 1;
    int Blocks = 32;
    int Spirals = 3;
    int StarPoints() const { return FStarPoints; }
    // Kept to 1 .. 13 (the corner table holds 13 points).
    void SetStarPoints(int Value);

    std::function<void(TColor Colour)> OnColorPicked;
    // Clone stamp: the source point (picture coordinates) moved / the stroke ended.
    std::function<void(int X, int Y)> MoveCloneCursor;
    std::function<void()> HideCloneCursor;
    // Messages for the user (the control shows a message box).
    std::function<void(const QString &Text)> OnMessage;
    // Ctrl+Shift press: the mouse pointer goes to this control position.
    std::function<void(const QPoint &ControlPoint)> OnSetCursorPos;
    // The picture changed in a way its change notification does not cover
    // (scan-line work): the control drops its zoom cache and repaints.
    std::function<void()> OnInvalidate;

    int CornerSize = 10;
    TBitmap BackupBitmap;
    TvorAirBrush AirBrush;

    // Keeps the graphic (not owned) the clone mask is made from.
    void SetBrushPicture(TGraphic *Graphic) { FBrushPicture = Graphic; }
    // The clone mask becomes Size x Size: the brush picture on white, resampled.
    void PrepareCloneMask(int Size);
    const TBitmap &CloneMask() const { return FCloneMask; }

    // ---- mouse (control coordinates) ----
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    bool Drawing() const { return FDrawing; }

    // ---- undo store ----
    void InitUndo(const QString &WorkFolder);
    void SaveStep();
    // Kind 0 first step, 1 the first step into Target only, 2 the last step,
    // negative the previous step; Target nullptr is the picture.
    bool RestoreStep(TBitmap *Target, int Kind);
    bool RedoStep();
    int StepCount() const { return FStepCount; }
    int CurrentStep() const { return FCurrentStep; }
    bool JpegSteps() const { return FJpegSteps; }
    QString StepFileName(int Step) const;

    // ---- state open to tests ----
    QPoint Anchor() const { return FAnchor; }
    QPoint RightClickPoint() const { return FRightClick; }
    QRect RangeRect() const { return FRange; }
    int PolygonCount() const { return FPolyCount; }

private:
    // Tools of the paint window.
    void PressAction(Qt::KeyboardModifiers Shift, const QPoint &P);
    void DragStep(Qt::KeyboardModifiers Shift, const QPoint &P);
    void ReleaseStep(Qt::KeyboardModifiers Shift, const QPoint &P);
    // Further tools (vorDrawTools.cpp); false when the tool is not theirs.
    bool MorePress(Qt::KeyboardModifiers Shift, const QPoint &P);
    bool MoreDrag(Qt::KeyboardModifiers Shift, const QPoint &P);
    bool MoreRelease(Qt::KeyboardModifiers Shift, const QPoint &P);
    void MoreRightPress(Qt::KeyboardModifiers Shift, const QPoint &P);
    enum { rfNone, rfLine, rfEllipse, rfRect, rfDotted };
    // A rubber figure from A to B in not-xor mode (drawn twice it is gone).
    void RubberFigure(int Kind, const QPoint &A, const QPoint &B);
    int RubberKind() const;
    void DrawCube();
    void DrawCubeSolid();
    void FillBlock(const QPoint &P);
    void PasteRange(const QPoint &P);
    void ColourBrushStep(const QPoint &P);
    void RegionBrushStep(Qt::KeyboardModifiers Shift, const QPoint &P);
    void BandStep(int Kind, double Angle, int R);
    void TextureFill(const QPoint &P);
    void GradientFigure(Qt::KeyboardModifiers Shift, const QPoint &P);

    // Figures.
    void RubberLine(const QPoint &A, const QPoint &B);
    void DrawArrow(const QPoint &A, const QPoint &B);
    void DrawBoxFigure(TMyShape Tool, const QPoint &A, const QPoint &B);
    void DrawCurve();
    void DrawTriangle();
    void DrawQuad();
    void DrawStars(const QPoint &P);
    QPoint Rotate(const QPoint &Q, const QPoint &C, double Degrees) const;
    QPoint Scale(const QPoint &Q, const QPoint &C, double Factor) const;

    // Brushes.
    void Highlight(const QPoint &P);
    void EffectCircle(Qt::KeyboardModifiers Shift, const QPoint &P);
    void CircleStep(int X, int Y, int R, int Amount, bool Contrast);
    void LensStep(int X, int Y, double Strength, int R);
    // The lens-type step with Routine mapping the region into the lens bitmap.
    void LensTypeStep(int X, int Y, int R, const std::function<void(TBitmap &Region, TBitmap &Lens)> &Routine);
    void CloneStep(const QPoint &P);
    void Snapshot();
    void Changed();

    // Undo files.
    bool WriteStep(int Step, int Quality);
    bool LoadStep(int Step, TBitmap &Target);

    TPicture &FPicture;
    QSize FClientSize{256, 256};
    TMyShape FShape = tsLine;
    int FStarPoints = 5;

    bool FDrawing = false;
    bool FBusy = false;
    QPoint FAnchor{0, 0};
    QPoint FPrev{0, 0};
    QPoint FLastDelta{0, 0};
    TColor FPressPen = clBlack;
    TColor FPressBrush = clWhite;
    int FSavedPenMode = 0;
    int FSavedBrushStyle = 0;
    int FSavedPenWidth = 1;
    QString FLock = QStringLiteral("none");
    int FLockThreshold = 5;
    QPoint FRightClick{0, 0};
    std::array<QPoint, 4> FCurve{};
    std::array<QPoint, 5> FCorners{};
    std::array<QPoint, 13> FStarPts{};
    std::array<QPoint, 101> FPolyPts{};
    int FPolyCount = 0;
    bool FFreezeC1 = false, FFreezeC2 = false;
    QPoint FC1, FC2;
    QRect FArcBox;
    QPoint FArcStart, FArcEnd;
    QRect FRange{0, 0, 256, 256};
    QRect FZoomRect{0, 0, 50, 50};
    uint32_t FCopyMode = 0x00CC0020;
    TColor FTransparentColour = clWhite;
    int FSpiroSteps = 40;
    double FSpiralFactor = 0.99;
    int FSpiralAngleStep = 1;
    QPoint FSpiralAnchor100;
    bool FFigureShown = false;
    QPoint FFigureEnd;
    bool FCurveShown = false;

    TBitmap FWork;
    TBitmap FCloneWork;
    TBitmap FCloneMask;
    TBitmap FZoom;
    TGraphic *FBrushPicture = nullptr;

    QString FStepPrefix;
    int FStepCount = 0;
    int FCurrentStep = 0;
    bool FJpegSteps = false;
};

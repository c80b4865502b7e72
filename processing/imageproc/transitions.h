#pragma once
// TPxTransitionEffects: the frames of an animated transition from a source
// picture to a target picture, composed at the owner view's size and shown on
// the view, one frame per tick of a 1 ms timer.
//
// While a transition runs the object holds one level of the owner's paint
// lock; Stop gives it back. The owner view must outlive the object. The full
// picture of a pan-and-zoom is borrowed and must stay unchanged while it runs
// (the image view stops the transition whenever its picture changes).
//
// Time comes from Clock (milliseconds, the system's monotonic clock unless
// set), so a caller can step it and call Tick itself. Random dots and boxes
// draw from the process-wide generator (platform/rtl/Random.h).
//
// Main thread only.
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxView.h"

#include <QTimer>
#include <cstdint>
#include <functional>

enum TPxTransitionType : uint8_t {
    iettNone,
    iettCrossDissolve,
    iettFadeOut,
    iettFadeIn,
    iettFadeOutIn,
    iettLeftRight1,
    iettLeftRight2,
    iettRightLeft1,
    iettRightLeft2,
    iettUpDown1,
    iettUpDown2,
    iettDownUp1,
    iettDownUp2,
    iettFromUpLeft,
    iettFromUpRight,
    iettFromBottomLeft,
    iettFromBottomRight,
    iettMoveLeftRight1,
    iettMoveLeftRight2,
    iettMoveRightLeft1,
    iettMoveRightLeft2,
    iettMoveUpDown1,
    iettMoveUpDown2,
    iettMoveDownUp1,
    iettMoveDownUp2,
    iettRandomPoints,
    iettRandomBoxes,
    iettCenter1,
    iettCenter2,
    iettCenterZoom1,
    iettCenterZoom2,
    iettPanZoom,
};
inline constexpr int PxTransitionTypeCount = iettPanZoom + 1;

// Progress curves.
enum TPxTransitionTiming : uint8_t { ttLinear, ttExponential, ttLogarithmic };

// A rectangle by its edges; Right and Bottom are exclusive.
struct TPxTransitionRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

using TPxTransitionStopEvent = std::function<void(TPxView *Sender)>;
using TPxTransitionStepEvent = std::function<void(TPxView *Sender, int Step)>;

// Progress 0..1024 after Elapsed of Duration milliseconds on the curve
// (unknown curves are linear); 1024 for a duration of 0 or less.
int PxTransitionProgress(int64_t Elapsed, int Duration, TPxTransitionTiming Timing);

class TPxTransitionEffects {
public:
    explicit TPxTransitionEffects(TPxView &Owner);
    ~TPxTransitionEffects();
    TPxTransitionEffects(const TPxTransitionEffects &) = delete;
    TPxTransitionEffects &operator=(const TPxTransitionEffects &) = delete;

    // Length of a transition in milliseconds.
    int Duration = 1000;
    TPxTransitionTiming Timing = ttLinear;
    // At the end the target picture is shown and the owner updated.
    bool UpdateAtEnd = false;
    // Fired with the owner as sender: when a transition ends, and on every
    // tick with the progress of the frame about to be drawn.
    TPxTransitionStopEvent OnTransitionStop;
    TPxTransitionStepEvent OnTransitionStep;
    std::function<uint32_t()> Clock;

    // Starts Transition from Source to Target in frames of Width x Height
    // (each picture drawn at the top left over the owner's background). A
    // running transition is stopped first. False, with nothing started, for
    // iettNone, iettPanZoom, an unknown type or an empty frame size.
    bool Start(const TPxBitmap &Source, const TPxBitmap &Target, TPxTransitionType Transition, int Width,
               int Height);
    // Starts a pan and zoom over FullPicture from the part StartRect to the
    // part EndRect, in frames of Width x Height.
    bool StartPanZoom(const TPxBitmap &FullPicture, const TPxTransitionRect &StartRect,
                      const TPxTransitionRect &EndRect, int Width, int Height);
    // Ends a running transition (nothing for none running or iettNone): the
    // timer stops, the shots shrink to 1 x 1, the paint lock level is given
    // back, the owner updated when UpdateAtEnd is set, then OnTransitionStop.
    void Stop();
    // The timer's handler: step event, the frame composed at the current
    // progress and shown, the end when the duration has passed, the next
    // progress from the clock.
    void Tick();
    // Composes the frame at Progress (0..1024) from the shots and the frame
    // drawn before: several transitions only add to the previous frame.
    void ComposeFrame(int Progress);

    bool Running() const { return FRunning; }
    TPxTransitionType Transition() const { return FTransition; }
    int Progress() const { return FProgress; }
    int FrameCount() const { return FFrameCount; }
    int DotsDone() const { return FDotsDone; }
    bool TimerActive() const { return FTimer.isActive(); }
    const TPxBitmap &SourceShot() const { return FSource; }
    const TPxBitmap &TargetShot() const { return FTarget; }
    const TPxBitmap &Frame() const { return FFrame; }

private:
    bool Begin(TPxTransitionType Transition, int Width, int Height);
    void ShrinkShots();
    void CacheRows();
    TPxRGB Background() const;

    // Frame rules.
    void Mix(uint8_t *const *A, const TPxRGB *AColour, uint8_t *const *B, const TPxRGB *BColour, int Progress);
    void Blit(const uint8_t *const *From, int FromX, int FromY, int ToX, int ToY, int Width, int Height);
    void CopyAll(const uint8_t *const *From) { Blit(From, 0, 0, 0, 0, FWidth, FHeight); }
    void RedColumn(int X);
    void RedRow(int Y);
    void StretchInto(const TPxBitmap &Picture, int X, int Y, int Width, int Height);
    void RandomPoints(int Progress);
    void RandomBoxes(int Progress);
    void PanZoom(int Progress);

    TPxView &FOwner;
    TPxBitmap FSource, FTarget, FFrame;
    const TPxBitmap *FFullPicture = nullptr;
    std::vector<uint8_t *> FSourceRows, FTargetRows, FFrameRows;
    int FWidth = 1;
    int FHeight = 1;
    bool FRunning = false;
    QTimer FTimer;
    int FProgress = 0;
    int FDotsDone = 0;
    TPxTransitionType FTransition = iettNone;
    uint32_t FStartTime = 0;
    TPxTransitionRect FStartRect, FEndRect;
    int FFrameCount = 0;
};

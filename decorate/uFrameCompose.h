#pragma once
// Photo frames around a picture: the settings record of frames, cards and
// calendars, the composition state the composers share with the frame window,
// the frame composer (nine-patch or one stretched frame picture), the torn-edge
// composer, and the output step that sizes a composition for its target.
//
// Every composer works in one of three modes:
//   preview - the window shows the result of a reduced working copy; tiles are
//             drawn with a see-through colour, no feathering, no masks;
//   apply   - the window composes onto the full picture with the full alpha work;
//   batch   - the batch runner composes onto each picture of a run; no window,
//             no placement, no picture offset, messages through the handler.
// Composers report failure as false, swallow their own errors and leave the
// target unchanged on failure. Main thread only: the record and the state are
// program-wide.
#include "core/GraphicsClassUnit.h"
#include "decorate/uPluginEncrypt.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/AnsiString.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

// Kinds of the frame window.
enum TFrameKind : int32_t {
    fkPhotoFrame = 0,
    fkTornEdge = 1,
    fkBigHeadFrame = 2,
    fkCalendar = 3,
    fkCard = 4,
    fkFreeCard = 6,
    fkFreeCard2 = 7,
};

// The settings of frames, cards and calendars; one program-wide instance.
struct TFrameProperty {
    static constexpr int FrameNameMax = 30;

    QString FrameName;          // display name carried in the batch action, at most 30 characters
    QString FrameFile;          // package or description of the chosen frame
    int32_t FrameKind = fkPhotoFrame;
    int32_t ClassIndex = 0;
    int32_t ItemIndex = 0;
    bool KeepSize = false;      // the picture keeps its size: frame margins are ignored
    bool KeepFrameRatio = false;  // the placement keeps the frame picture's aspect
    bool TransparentFrame = false;
    int32_t Transparency = 0;   // percent, used when 1 to 100
    TColor FillColor = clWhite; // torn edge
    int32_t FillMode = 0;       // torn edge, 0 to 8 (see TornEdgeFillModeNames)
    QString MaskFile;           // cards and calendars: the chosen user mask
    int32_t MaskIndex = 0;
    int32_t CalendarYear = 0;
    int32_t CalendarMonth = 1;
    bool MaskBorder = false;
    bool PictureTransparencyOn = false;
    int32_t PictureTransparency = 0;
    int32_t CalendarLanguage = 0;  // 0 Chinese, 1 English
    bool LunarCalendar = false;
    int32_t MonthCount = 1;
    int32_t FirstMonth = 1;
    // Year, month, weekday titles, day numbers, holidays, zodiac sign.
    TFont Fonts[6];
    int32_t FontSmooth[6] = {};
    bool LineAboveWeekdays = false;
    bool LineBelowWeekdays = false;
    int32_t YearVertical = 0;
    int32_t MonthLabelVertical = 0;
    int32_t GridWidth = 0, GridHeight = 0;
    bool BackgroundPlate = false;
    int32_t PlateBorderWidth = 0;
    TColor PlateBorderColor = clBlack;
    TColor PlateFillColor = clWhite;
    bool PlateTransparent = false;
    int32_t PlateOpacity = 0;
    bool ZodiacSign = false;

    // Transparency is on and 1 to 100.
    bool FrameIsTransparent() const { return TransparentFrame && Transparency >= 1 && Transparency <= 100; }
};
extern TFrameProperty FrameProperty;

// The torn edge's fill modes, in the frame window's list order: index = the
// effect type of ApplyMaskedEffectAt.
inline constexpr int TornEdgeFillModeCount = 9;
extern const char *const TornEdgeFillModeNames[TornEdgeFillModeCount];

// What the composers show in the frame window. The window implements it and
// sets FrameComposeState.View while it is open; without a view nothing is shown
// and messages go to the message handler.
class TFrameComposeView {
public:
    virtual ~TFrameComposeView() = default;
    // The status bar's size hint ("最佳图像大小：%d*%d").
    virtual void ShowBestSize(const QString &Text) = 0;
    // "相框透明" brought in line without firing its handler.
    virtual void SyncTransparentCheck(bool Checked) = 0;
    // "保持相框比例".
    virtual void EnableKeepRatioCheck(bool Enabled) = 0;
    virtual bool KeepRatioChecked() const = 0;
    // A failure in the preview panel's caption, the preview picture hidden.
    virtual void ShowPreviewMessage(const QString &Text) = 0;

    // Cards, calendars and free cards. The sizes status ("合成图片：%d*%d",
    // "背景图片大小：%d*%d").
    virtual void ShowSizeStatus(const QString &Text) { (void)Text; }
    // The card controls as the material leaves them to the user.
    struct TCardControls {
        int PicNum = 1;
        QString PictureGroupCaption;   // "多图卡片另选图片 - %d/%d 张" or "单图卡片不需要另选图片"
        bool PictureGroupEnabled = false;
        bool OkEnabled = true;
        bool AngleEnabled = true;
        bool FlipEnabled = true;
        bool EffectEnabled = true;
        bool UserMasksEnabled = true;
        bool BorderColorEnabled = false;
    };
    virtual void ShowCardControls(const TCardControls &Controls) { (void)Controls; }
    // The free card's mask border colour control.
    virtual void EnableFreeCardBorderColor(bool Enabled) { (void)Enabled; }
};

class TZyHoliday;

// What the frame window's card and calendar controls hold.
struct TCardChoices {
    int PictureNumber = 1;       // the picture being placed, 1 to PicNum
    QString PictureFile;         // the picture chosen for numbers from 2
    // The window's full picture (not owned; cards and free cards), the composer's
    // picture when null.
    const TBitmap *CurrentPicture = nullptr;
    // The picture the window opened on (not owned): numbers from 2 take it
    // when no picture is chosen for them ("使用原图").
    const TBitmap *OriginalPicture = nullptr;
    int Angle = 0;               // -360 to 360
    int Flip = 0;                // 0 none, 1 left-right, 2 top-bottom
    int Effect = 0;              // 0 to 6
    TColor MaskBorderColor = clWhite;
};

// What the frame window's free card controls hold.
struct TFreeCardChoices {
    bool CurrentIsForeground = true;  // "当前图做前景"; false: "当前图做背景"
    bool UseMask = true;              // "使用前景蒙板"
    TColor BorderColor = clWhite;
    bool TransparencyOn = false;
    int Transparency = 0;             // percent
    bool RotateOn = false;
    int Angle = 0;                    // -360 to 360
    bool FlipOn = false;
    int Flip = 0;                     // 0 mirror, 1 flip, 2 mirror the mask, 3 flip the mask
};

// The state the composers share with the frame window; one program-wide instance.
struct TFrameComposeState {
    bool Batch = false;           // a batch run composes
    bool Preview = false;         // the window previews; cleared during apply
    QSize PreviewBox;             // room for the preview (panel less 2 pixels each way)
    QString CurrentMaterial;
    bool MaterialChanged = false; // cleared after a composition
    int OffsetX = 0, OffsetY = 0; // the picture moved by the user
    // The user's rectangle on the preview picture (the window's TRectangle), or none.
    std::unique_ptr<TRectangleGeometry> Placement;
    // Size of the preview picture the rectangle is drawn on; the preview output
    // step records it.
    QSize PlacementSurface;
    // The last placement computed on the canvas, for the next rectangle the window makes.
    QRect RememberedPlacement;
    double FrameRatio = 0.0;      // frame picture width / height, remembered in preview
    TBitmap WorkingTemplate;      // cards and calendars
    QString LastMaterial;         // the material whose calendar fonts were last taken
    // Cards and calendars: full size of the template while WorkingTemplate holds
    // it reduced for the preview.
    QSize TemplateFullSize;
    TCardChoices Card;
    // Free card: the window (Placement) against the whole piece as placed.
    double FreeCardScaleX = 1.0, FreeCardScaleY = 1.0;  // window / picture size
    double FreeCardShiftX = 0, FreeCardShiftY = 0;      // (window - picture) edge / picture size
    QRect FreeCardPicture;        // the whole piece as placed
    bool FreeCardBackgroundFailed = false;
    double FreeCardScale = 1.0;   // preview width / full width of the background
    QSize FreeCardFullSize;       // full size of the background
    TFreeCardChoices FreeCard;
    TFrameComposeView *View = nullptr;  // not owned
};
extern TFrameComposeState FrameComposeState;

// On every new choice of material, kind or picture: offsets 0, free card scales
// 1.0 and shifts 0, the placement rectangle freed.
void ResetFramePlacement();

// The holiday and special-day tables of "Calendar/cal.cnfg" that calendars and
// their settings share; read on first use. Closing them writes the special days
// back (the frame window does it when it closes).
TZyHoliday &FrameHolidays();
void CloseFrameHolidays();

// Where the composers' messages go outside the window's preview (batch runs,
// apply). The default shows a message box ("Ovix 消息"); tests and hosts without
// a user put their own. Returns the handler it replaces; an empty handler
// restores the message box.
using TFrameMessageHandler = std::function<void(const QString &Text)>;
TFrameMessageHandler SetFrameMessageHandler(TFrameMessageHandler Handler);

// Material texts.
// "l,t,r,b" into a rectangle by its edges (Right and Bottom exclusive); false,
// and an empty rectangle, for an empty or bad text or when left = right or
// top = bottom.
bool ParseRectEdges(const AnsiString &Text, QRect &Rect);
// ParseFramePair, ParseFrameColour and FrameHoleColour: decorate/uPluginEncrypt.h.

// The material's file: Name itself when it exists, else Name under the material
// folder (a folder below the program folder, such as "PhotoFrm/ImgFrm/");
// backslashes in Name count as separators.
QString FindFrameMaterial(const QString &Name, const QString &MaterialFolder);
// The material folders by kind: 1 "PhotoEdg/", 2 "PhotoFrm/BigHead/", any
// other "PhotoFrm/ImgFrm/".
QString FrameMaterialFolder(int32_t Kind);

// How the frame composer enlarges a nine-part frame picture before it is laid
// (apply and batch modes). Default: ResizeGraphic with its Lanczos mode; the
// capture plug-in hands the work to its host. Returns the resizer it replaces;
// an empty one restores the default.
using TFrameResizer = std::function<void(TBitmap &Frame, int Width, int Height)>;
TFrameResizer SetFrameResizer(TFrameResizer Resizer);

// Frame composer for kinds 0 and 2: Picture framed into Target (the same object
// in apply and batch mode). The material is read as a photo frame for kind 0,
// else as a big-head frame.
bool ComposePhotoFrame(TBitmap &Picture, TBitmap &Target, const QString &Material);
// Torn-edge composer for kind 1.
bool ComposeTornEdge(TBitmap &Picture, TBitmap &Target, const QString &Material);
// The output step of every composer: Target becomes the canvas (apply, batch)
// or the canvas fitted into the preview box, never enlarged. CompareHeight
// false compares only the widths when deciding whether to resize. False, with
// the message "原图太小，无法使用该相框！" and Target unchanged, when no preview
// size fits.
bool FrameOutputStep(TBitmap &Canvas, TBitmap &Target, bool CompareHeight = true);

// Internal steps, open for the card and calendar composers.
// The window previews (and no batch run composes).
bool FramePreviewing();
// The window's view while no batch run composes, else null.
TFrameComposeView *FrameView();
// Shows Text in the preview panel while the window previews, else through the
// message handler.
void ShowFrameMessage(const QString &Text);
// The messages of a material that is missing or does not load.
inline const QString MissingMaterialText = QStringLiteral("该相框插件不存在，请选择其它相框！");
// A material that exists but cannot be read (a pipe, an empty file), in words.
QString MaterialRefusedText(int OpenError);
inline const QString BrokenMaterialText = QStringLiteral("不能加载该相框，可能是相框图片已破坏！");
// Margins reaching beyond the material's own picture.
inline const QString BadMarginsText = QStringLiteral("该相框的边距设置有误，不能使用该相框，请选择其它相框！");
// The fixed second colour of bordered masks: red 32, green 48, blue 48.
constexpr TColor MaskBorderShade = 0x303020;
// Dest becomes the Rect of Source (clipped to it) in Source's pixel format.
void CopyBitmapArea(TBitmap &Source, const QRect &Rect, TBitmap &Dest);

#pragma once
// The cut-out editor: select part of a picture (rectangle, ellipse, polygon,
// magic wand), work on the selection (crop, delete to transparency, feather,
// fill, blur, sharpen, brightness, background removal), run an installed
// cut-out filter, and return the result to the view window or save it as a
// PNG (watermark, doodle or plain file).
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/classes/Streams.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolBar;
class TPixKitView;
class TPxBitmap;

// The editor's settings, section "FreeCrop" of "Ovix2.ini".
struct TRecompositSettings {
    int MagicMode = 1;  // 1 connected region, 0 whole picture
    int Tolerance = 30;
    TColor BgColor = clWhite;
    int Blur = 2;
    int Sharpen = 10;
    TColor FillColor = clWhite;
    int RectType = 0;  // 0 free, 1 ratio, 2 fixed size
    int RatioW = 4, RatioH = 3;
    int SelType = 0;  // 0 rectangle, 1 ellipse, 2 polygon, 3 magic wand
};
TRecompositSettings LoadRecompositSettings(const QString &IniFile);
void SaveRecompositSettings(const QString &IniFile, const TRecompositSettings &Settings);

// The size a watermark or doodle is saved at: fitted into 2048 x 2048.
QSize CutOutSaveSize(QSize Picture);
// Writes the picture as a PNG (with its alpha channel when it has one),
// shrunk first with LimitSize; false when it could not be written.
bool SaveCutOutPng(const TPxBitmap &Picture, const QString &FileName, bool LimitSize);
// Bitmap becomes the view's picture laid over BackColor (24-bit).
void FlattenViewToBitmap(TPixKitView &View, TBitmap &Bitmap, TColor BackColor);
// A polygon closes on a release within 8 screen pixels of its start
// (Dx, Dy in picture pixels, Zoom in percent).
bool PolygonCloses(QPoint Start, QPoint Release, double Zoom);
// The selection reshaped to the ratio or fixed size (rectangle corners
// inclusive, picture pixels).
QRect ReshapeSelection(QRect Selection, int RectType, int Width, int Height, int PictureWidth);
// A quick size ("640 * 480") or ratio ("4:3") from its text, each part 10000
// when unreadable, turned to the picture's orientation.
QSize ParseQuickValues(const QString &Text, QChar Separator, bool Landscape);
// The zoom list's entry after a zoom in or out from entry Index (0 fit) at
// Current percent; -1 when there is none.
int StepZoomIndex(int Index, double Current, bool In);
// The cut-out filter list (numbers each followed by a comma) names Number.
bool CutOutFilterListed(const QString &List, int Number);

class TfmRecomposit : public TForm {
    Q_OBJECT
public:
    // Purpose -1: opened from the view window; 0 watermark, 1 doodle.
    explicit TfmRecomposit(int Purpose, QWidget *Parent = nullptr);
    ~TfmRecomposit() override;

    // ---- controls ----
    TPixKitView *PixKitView1;
    QToolBar *ToolBar1;
    QAction *tBtnPreview, *tBtnLasso, *tBtnRectangle, *tBtnEllipse, *tBtnMagicWand, *tBtnInvert, *tBtnEasy,
        *tBtnZoomIn, *tBtnZoomOut, *tBtnUnSelect, *tBtnUndo, *tBtnRedo, *tBtnCancel, *tBtnOK, *tBtnSave;
    QComboBox *cbbZoom;
    QMenu *PopZoom, *PopSelect, *PopSave, *PopFastSetFixWH, *PopFastSetRatio, *PopCutOutFilters;
    QAction *MenuCut, *MenuCopy, *MenuPaste, *MenuCrop, *MenuFeather, *tBtnSaveToFile, *tBtnSaveToDoodle, *PNG1;
    QGroupBox *GroupMagic, *GroupRect, *GroupOther, *GroupSel;
    QSpinBox *SpinTolerance, *SpinW, *SpinH;
    QRadioButton *rbMagicNormal, *rbMagicAll, *rbRectFree, *rbRectRatio, *rbRectFixed;
    QWidget *PanelWH;
    QPushButton *BtnExchWH, *BtnFastSet, *PanelBgColor;
    QPushButton *BtnDelBg, *BtnCrop, *BtnFeather, *BtnFill, *BtnDelete, *BtnBlur, *BtnSharpen, *BtnBright;
    QPushButton *BtnHelp, *BtnHelpOnline;
    QLabel *StatusHint1, *StatusHint2;
    QProgressBar *Gauge;

    // ---- handlers ----
    void FormCreate(const QString &IniFile);
    void FormDestroy();
    void FormActivate();
    // Loads the picture (24-bit) and proposes the fixed size.
    void LoadPicture(const TBitmap &Bitmap);
    // Sender: one of the four tool buttons.
    void tBtnRectangleClick(QAction *Sender);
    void tBtnInvertClick();
    // Sender's Tag: the operation (0 background removal .. 9 brightness).
    void BtnCropClick(QObject *Sender);
    void tBtnUndoClick();
    void tBtnRedoClick();
    void tBtnZoomInClick(bool In);
    void cbbZoomChange();
    void NunSelectClick();
    void MenuCutClick();
    void MenuCopyClick();
    void MenuPasteClick();
    void SpinToleranceChange();
    void PanelBgColorClick();
    // Keys of the view: true when taken.
    bool PixKitView1KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void PixKitView1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void PixKitView1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void PixKitView1SaveUndo();
    void BtnHelpClick();
    void BtnHelpOnlineClick();
    void BtnPreviewClick();
    void rbMagicNormalClick();
    void rbRectTypeClick();
    // FromEdit: the change came from typing in an edit.
    void SpinWChange(bool FromEdit);
    void BtnExchWHClick();
    void BtnFastSetClick();
    // False (with the message) when no quick size fits the picture.
    bool PopFastSetFixWHPopup();
    void N6404801Click(QAction *Item);
    void N321Click(QAction *Item);
    void PNG1Click();
    void tBtnSaveToFileClick();
    void tBtnSaveToDoodleClick();
    void tBtnSaveClick();
    void tBtnEasyClick();
    void tBtnOKClick();
    void tBtnCancelClick();
    // Runs cut-out filter Number on the picture.
    void RunCutOutFilter(int Number);

    // ---- state ----
    int Purpose() const { return FPurpose; }
    int Tool() const { return FTool; }
    TRecompositSettings Settings;
    int FixedW = 0, FixedH = 0;
    // The file the last save wrote.
    QString SavedFile;
    bool HasSelection() const;
    TPxBitmap &Picture();
    const TMemoryStream &SelectionSnapshot() const { return FSnapshot; }

    // ---- what tests answer ----
    // The save dialog: the chosen file name, empty when cancelled.
    std::function<QString(const QString &Title, const QString &Filter)> SaveFileDialog;
    // The cut-out filter list of the view window's filter menu.
    std::function<QString()> CutOutFilterList;

    // Closing other than with OK or a save asks when there are undo steps.
    void FormCloseQuery(bool &CanClose) override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void ApplyTool(int Tool);
    void ApplyRectType();
    void ApplyZoomIndex(int Index);
    void UpdateSpins();
    bool RequireSelection();
    // Asks to crop first when a selection exists; Yes crops.
    void AskCrop(const QString &Question);
    void CropToSelection();
    void DeleteSelection();
    bool SaveWatermark(bool Ask);
    bool SaveDoodle(bool Ask);
    void SavedAndClose(const QString &File);
    QString FIniFile;
    int FPurpose = -1;
    int FTool = 0;
    bool FActivated = false;
    bool FHandlersOn = false;
    bool FFirstUp = false;
    QPoint FPolyStart;
    TMemoryStream FSnapshot;
};

// The editor on Bitmap, from the view window. True when closed with OK;
// Bitmap then holds the result laid over the background colour.
bool ShowRecompositDialog(TBitmap &Bitmap);
// The editor on a picture file for the stamp window (Purpose 0 watermark,
// 1 doodle); ResultFile is the saved file (its ANSI form), empty otherwise.
void ShowCutStampDialog(const QString &FileName, int Purpose, QString &ResultFile);
// The editor while one of the two shows it (tests drive it), else null.
TfmRecomposit *RecompositDialog();
// The screen width the editor needs at least 1024 of: the primary screen's
// unless set (tests set it).
extern std::function<int()> RecompositScreenWidth;
// The result a save gives the modal editor.
enum : int { mrYes = 6 };

#pragma once
// The frame window "相框合成": photo frames, big-head frames, torn edges,
// cards, calendars and free cards on the view window's picture, with the
// material catalogue on the right, the kind's settings at the bottom left and
// a live preview with a placement rectangle above them. Apply composes onto
// the picture and stays open (each apply is an undo step of the view window);
// OK composes and closes. In choose mode the batch frame action picks a frame
// without composing. Main thread only.
#include "decorate/uFrameCatalogue.h"
#include "decorate/uFrameCompose.h"
#include "decorate/ui/uMaterialThumbView.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class TRectangle;
class TmhQuickIni;
class TfmAddFrame;
class TfmFreeCardMove;

// What the frame window needs of the view window whose picture it frames:
// each apply is one of its undo steps, and "返回" takes the last one back.
class TAddFrameHost {
public:
    virtual ~TAddFrameHost() = default;
    // Picture (the view window's own) was composed: one undo step.
    virtual void StoreFrameStep(TBitmap &Picture) = 0;
    virtual bool CanUndoFrameStep() const = 0;
    // Undoes the last step; the view window's picture is the one before it.
    virtual void UndoFrameStep() = 0;
};

// The screen's size as the window's size rules see it (tests put their own).
extern std::function<QSize()> FrameScreenSize;

// The preview panel's picture and the placement rectangle drawn over it; the
// mouse drags the rectangle or the picture under the frame.
class TFramePreviewLayer : public QWidget {
public:
    explicit TFramePreviewLayer(TfmAddFrame *Owner, QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    TfmAddFrame *FOwner;
};

class TfmAddFrame : public TForm, public TFrameComposeView {
    Q_OBJECT
public:
    // Settings are read (or, in choose mode, taken from FrameProperty) here;
    // Picture is the view window's picture and stays owned by the caller.
    TfmAddFrame(TBitmap &Picture, int Kind, bool ChooseMode, bool AllowApply, bool KeepSize,
                QWidget *Parent = nullptr);
    ~TfmAddFrame() override;

    // The view window whose picture this is: each apply is one of its undo
    // steps. Null (choose mode of the batch action): applies keep no undo steps.
    TAddFrameHost *Owner = nullptr;

    // ---- controls ----
    QToolBar *ToolBar = nullptr;
    QAction *tBtnFrame = nullptr, *tBtnFrameCut = nullptr, *tBtnBigHead = nullptr, *tBtnCalendar = nullptr,
            *tBtnCard = nullptr, *tBtnFreeCard = nullptr;
    QAction *BtnApply = nullptr, *BtnReturn = nullptr, *BtnResetPos = nullptr, *BtnOK = nullptr,
            *BtnCancel = nullptr, *BtnExit = nullptr, *ApplySeparator = nullptr;
    QActionGroup *KindGroup = nullptr;
    QWidget *PanelPreview = nullptr;
    TFramePreviewLayer *ImagePreview = nullptr;
    QLabel *PreviewCaption = nullptr;
    QStackedWidget *NotebookSetting = nullptr;
    // page 0 "相框大头贴"
    QCheckBox *cbKeepSize = nullptr, *cbKeepFrmScale = nullptr, *cbTransfer = nullptr;
    QSpinBox *SpinTransfer = nullptr;
    QGroupBox *GroupFill = nullptr;
    QComboBox *cbFillFilter = nullptr;
    QPushButton *PanelFillColor = nullptr;
    // page 2 "卡片日历"
    QGroupBox *GroupCalendar = nullptr;
    QSpinBox *SpinYear = nullptr, *SpinMonth = nullptr;
    QPushButton *BtnAdvance = nullptr;
    QGroupBox *GroupCardPic = nullptr;
    QPushButton *BtnSelectPic = nullptr, *BtnUseOri = nullptr;
    QListWidget *lbCardHistory = nullptr;
    QCheckBox *cbCalTrans = nullptr;
    QSpinBox *SpinCalTrans = nullptr;
    QComboBox *cbCardEff = nullptr, *cbCardTurn = nullptr;
    QSpinBox *SpinCardAngle = nullptr;
    QComboBox *cbMaskClass = nullptr;
    QListWidget *lvMask = nullptr;
    QPushButton *PanelCalBorder = nullptr;
    // page 3 "自由卡片"
    QRadioButton *rbForeground = nullptr, *rbBackground = nullptr;
    QPushButton *BtnSwap = nullptr, *BtnFreeSelect = nullptr, *BtnMove = nullptr;
    QLineEdit *EditFreeFile = nullptr;
    QCheckBox *cbUseMask = nullptr;
    QGroupBox *GroupFreeMask = nullptr;
    QComboBox *cbFreeMaskClass = nullptr;
    QListWidget *lvFreeMask = nullptr;
    QPushButton *PanelFreeBorder = nullptr;
    QCheckBox *cbFreeTrans = nullptr, *cbFreeRotate = nullptr, *cbFreeTurn = nullptr;
    QSpinBox *SpinFreeTrans = nullptr, *SpinFreeRotate = nullptr;
    QComboBox *cbFreeTurnSel = nullptr;
    // right panel
    QWidget *PanelRight = nullptr;
    QPushButton *BtnLocal = nullptr, *BtnWeb = nullptr;
    QStackedWidget *NotebookRight = nullptr;
    QComboBox *cbFrameClass = nullptr, *cbCardClass = nullptr;
    // Material items, their thumbnails loading in the background.
    TMaterialThumbView *lvFrames = nullptr, *lvCards = nullptr;
    QWidget *StorePage = nullptr;  // the store's page view, made when first shown
    // status bar
    QLabel *stPanel0 = nullptr, *stPanel1 = nullptr, *stPanel2 = nullptr;
    QPushButton *BtnMore = nullptr, *BtnHelp = nullptr;

    // The colour dialog and the picture picker; tests answer them.
    std::function<bool(TColor Start, TColor &Chosen)> ChooseColor;
    std::function<bool(QStringList &Files)> SelectPictures;
    // The calendar settings window (true after its OK); tests answer it.
    std::function<bool()> ShowAdvance;

    // ---- handlers ----
    void FormActivate();
    void KindButtonClick(QAction *Button);
    void BtnApplyClick();
    void BtnOKClick();
    void BtnReturnClick();
    void BtnResetPosClick();
    void ClassSelect(bool ByUser);
    void ItemSelect(bool ByUser);
    // An item of List left it (its picture could not be read).
    void ItemDropped(TMaterialThumbView *List, bool WasCurrent);
    void MaskClassSelect(bool Free);
    void MaskSelect(bool Free);
    void SelectPictureClick();
    void HistorySelect();
    void UseOriginalClick();
    void FreeRoleClick(int Role);  // 0 foreground, 1 background, 2 swap
    void AdvanceClick();
    void FreeMoveClick();
    void HelpClick();
    void RightPageClick(bool Local);
    // The store page panel opens Address (the store, or the offline page).
    void ShowStorePage(const QString &Address);
    // Every navigation of the store page (the shown page, the target): true
    // cancels it; page commands act on the window.
    bool StoreBeforeNavigate(const QString &PageAddress, const QString &Link);
    // "更多相框": the community's material page in the web browser.
    void MoreClick();
    // Ctrl with an arrow key: moves the rectangle one pixel.
    void MoveRectangle(int DX, int DY);
    // Recomposes the preview; NewChoice marks the material as changed and
    // resets the placement first.
    void ComposePreview(bool NewChoice);

    // ---- state, for the view window and tests ----
    int Kind() const { return FKind; }
    bool Changed() const { return FChanged; }
    int AppliedSteps() const { return FAppliedSteps; }
    int PictureNumber() const { return FrameComposeState.Card.PictureNumber; }
    int PictureCount() const { return FCardControls.PicNum; }
    QString CardGroupCaption() const;
    const TBitmap &PreviewPicture() const { return FPreview; }
    const TBitmap &WorkingCopy() const { return FWork; }
    const TBitmap &Picture() const { return FPicture; }
    TRectangle *Placement() const;
    QStringList CardHistory() const { return FCardHistory; }
    QString FreeCardFile() const { return FFreeCardFile; }
    int SettingsPage() const;
    // The free card scale of the status texts.
    double FreeCardScale() const { return FrameComposeState.FreeCardScale; }
    void ShowCorners(bool MoveWindowForm);
    // Runs the free card move window instead of showing it modally (tests).
    std::function<void(TfmFreeCardMove &Window)> FreeCardMoveShown;

    // TFrameComposeView
    void ShowBestSize(const QString &Text) override;
    void SyncTransparentCheck(bool Checked) override;
    void EnableKeepRatioCheck(bool Enabled) override;
    bool KeepRatioChecked() const override;
    void ShowPreviewMessage(const QString &Text) override;
    void ShowSizeStatus(const QString &Text) override;
    void ShowCardControls(const TCardControls &Controls) override;
    void EnableFreeCardBorderColor(bool Enabled) override;

    // Settings in "Ovix.ini" [AddFrame] and [Sect].
    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    friend class TFramePreviewLayer;
    void BuildControls();
    void AttachHandlers();
    void ApplySettingsToControls();
    void TakeControlValues();
    bool MakeWorkingCopy();
    void SwitchKind(int Kind);
    void ListClasses();
    void ListMasks(bool Free, int ClassIndex, int MaskIndex);
    QComboBox *ClassCombo() const;
    TMaterialThumbView *ItemList() const;
    bool ComposeInto(TBitmap &Source, TBitmap &Target);
    void CreatePlacement();
    void UpdateHints();
    void PickPanelColour(QPushButton *Panel, TColor &Colour);
    void WriteSettingsFile();
    void StoreFreeCardFile();
    void CentrePreview();
    QSize PreviewBox() const;
    void MakeRectangle(const QRect &Area, bool Proportional);
    void SetProportional(bool Proportional);
    // Apply and OK: the material and the control values; false (with a
    // message) without a material.
    bool PrepareCompose();
    // The kind's composer onto the picture itself.
    bool ComposeFull();
    // One apply step (picture kept as an undo step, the card's next picture);
    // false when the composition failed (it said why).
    bool ApplyStep();
    // Before a card's first picture is placed: the picture the window opened
    // on, for the later pictures that have none chosen.
    void KeepOriginalForCard();
    bool IsFramePage() const { return FKind <= fkBigHeadFrame; }

    TBitmap &FPicture;
    TBitmap FOriginal;
    TBitmap FWork;
    TBitmap FPreview;
    int FKind = fkCard;
    bool FChooseMode = false;
    bool FAllowApply = true;
    bool FKeepSizeForced = false;
    QString FBaseCaption;
    bool FChanged = false;
    bool FEverApplied = false;
    int FAppliedSteps = 0;
    bool FBackgroundAtStart = false;
    bool FActivated = false;
    bool FReady = false;  // handlers may compose
    bool FLocal = true;
    bool FStoredLocal = true;  // the user's choice, written back as Local
    QWidget *FStoreHolder = nullptr;
    bool FOk = false;
    int FClassIndex[5] = {};
    int FItemIndex[5] = {};
    int FMaskClassGuard = -1;
    int FCalMaskClass = 0, FCalMaskFile = 0;
    int FFreeMaskClass = 0, FFreeMaskFile = 0;
    TCatalogueClasses FClasses;
    TMaskCatalogue FMasks, FFreeMasks;
    TCardControls FCardControls;
    QStringList FCardHistory;
    QString FFreeCardFile;
    QString FOnlineMaterial;
    TColor FFillColor = clWhite;
    TColor FCalBorderColor = clWhite;
    TColor FFreeBorderColor = clWhite;
    // Drag on the preview.
    int FDragMode = 0;  // 0 none, 1 a handle, 2 the picture offset, 3 moving the rectangle
    uint8_t FDragHandle = 8;  // the handle dragged (mode 1)
    bool FCtrlDrag = false;  // the free card's window alone
    QPoint FDragFrom;
    std::unique_ptr<TFrameStorePage> FStore;
};


// Opens the frame window on Picture. Kind -1 uses the remembered FrameType,
// 6 becomes 7. True when it closed with OK (Picture composed, or in choose
// mode the choice stored in FrameProperty). Owner: the view window whose
// picture Picture is, or null.
bool ShowAddFrameDialog(TBitmap &Picture, int Kind, bool ChooseMode, bool AllowApply, bool KeepSize,
                        TAddFrameHost *Owner = nullptr);

// The window a running ShowAddFrameDialog shows (tests drive it), else null.
TfmAddFrame *ActiveFrameWindow();
// Runs once a window has been created and shown, before its modal loop (tests).
extern std::function<void(TfmAddFrame &Window)> FrameWindowShown;

#pragma once
// The stamp window: watermark pictures and texts (modes 0 and 10), fun
// doodles and make-up pictures (other modes) as layers over the view
// window's picture, composed into it on OK.
//
// The window's controls map onto the composer's plain fields (Composer);
// the layers and their look are the composer's. Main thread only.
#include "decorate/ui/uStampComposer.h"
#include "platform/forms/TForm.h"

#include <QSize>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class TBitmap;
class TStampLayerView;
class TmhQuickIni;

// Closing tags that ask the view window for another tool.
enum : int { stCloseBatch = 11, stCloseGifDoodle = 12, stCloseGifWord = 13 };

// The zoom after a zoom step of Tag per cent (+10 or -10) from Zoom; outside
// 5 .. 500 the zoom stays, and zooming out below 100 stops where the picture
// fits the view.
int StampZoomStep(int Zoom, int Tag, QSize Picture, QSize View);
// X of a copied layer: beside the original where it fits, else on its other side.
int CopiedLayerX(int X, int Width, int PictureWidth);

class TStampViewHost;
class TfmAddStamp : public TForm {
public:
    explicit TfmAddStamp(QWidget *Parent = nullptr);
    ~TfmAddStamp() override;

    // Steps before showing: mode, picture as layer 0, settings and stamp list.
    void Setup(const TBitmap &Picture, const QString &FileName, int Mode);
    void ReadSettings(TmhQuickIni &Ini);
    // What OK keeps (settings and the stamp list file).
    void WriteSettings(TmhQuickIni &Ini);
    // The first activation's steps (fit, first text, auto-loaded stamp).
    void FirstActivate();
    // The picture as composed by OK.
    TBitmap &Result() { return *FResult; }

    TStampLayerList Layers;
    TStampComposer Composer;
    int Mode = 0;
    bool Ready = false;

    // ---- controls ----
    TStampLayerView *ImageView = nullptr;
    QWidget *PanelSettings = nullptr;
    QLabel *lblTransparency = nullptr, *lblRotate = nullptr, *lblSize = nullptr;
    QSlider *tbTransparency = nullptr, *tbRotate = nullptr, *tbSize = nullptr;
    QCheckBox *cbBlend = nullptr, *cbFlip = nullptr;
    QComboBox *cbBlendMode = nullptr, *cbFlipDir = nullptr;
    QGroupBox *gbShadow = nullptr, *gbBorder = nullptr, *gbArtText = nullptr;
    QPushButton *PanelShadowColor = nullptr, *PanelBorderColor = nullptr;
    QSpinBox *seShadowBlur = nullptr, *seShadowX = nullptr, *seShadowY = nullptr, *seBorderWidth = nullptr;
    QCheckBox *cbGlow = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabStamp = nullptr, *TabText = nullptr;
    QListWidget *lbStamp = nullptr;
    QPushButton *btnSelectStamp = nullptr, *btnCutStamp = nullptr, *btnClearList = nullptr;
    QCheckBox *cbAutoLoad = nullptr, *cbAutoWEff = nullptr;

    QPlainTextEdit *MemoWord = nullptr;
    QComboBox *cbFontName = nullptr, *cbFontSize = nullptr;
    QPushButton *PanelFontColor = nullptr;
    QToolButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr, *btnStrikeOut = nullptr,
                *btnHollow = nullptr;
    QToolButton *btnAlign[5] = {};
    QPushButton *btnAddText = nullptr, *btnEdit = nullptr, *btnInsertExif = nullptr, *btnGifWord = nullptr;
    QComboBox *cbArtStyle = nullptr, *cbGradual = nullptr;
    QStackedWidget *PageArt = nullptr;
    QPushButton *PanelStartClr = nullptr, *PanelEndClr = nullptr;
    QListWidget *lvTexture = nullptr;
    QPushButton *btnTextureAdd = nullptr, *btnTextureDel = nullptr;
    QSlider *tbSpray = nullptr;
    QLabel *lblSpray = nullptr;

    QWidget *PanelDoodle = nullptr;
    QToolButton *btnLocalDoodle = nullptr, *btnCutDoodle = nullptr, *btnOnlineDoodle = nullptr;
    QStackedWidget *PageDoodle = nullptr;
    QComboBox *cbDoodleClass = nullptr;
    QListWidget *lvDoodle = nullptr;
    QWidget *TabOnlineDoodle = nullptr;
    QWidget *Browser = nullptr;  // the store's page view, made when first shown

    QToolButton *btnPlace = nullptr, *btnDelete = nullptr, *btnZoomIn = nullptr, *btnZoomOut = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;
    QToolButton *sb1to1 = nullptr, *sbZoomOut = nullptr, *sbZoomIn = nullptr, *sbBest = nullptr, *sbShortcut = nullptr;
    QLabel *sbHint = nullptr, *sbStatus = nullptr;
    QMenu *PopupMenu1 = nullptr, *PlaceMenu = nullptr;
    QAction *MenuDelete = nullptr, *MenuCopy = nullptr, *MenuBest = nullptr, *MenuZoomIn = nullptr,
            *MenuZoomOut = nullptr, *MenuActual = nullptr, *MenuResetRatio = nullptr, *MenuOrigSize = nullptr,
            *MenuBaseSize = nullptr, *MenuPlace = nullptr;

    // Texture list entries' files, in list order.
    QStringList TextureFiles;
    QStringList DoodleFiles;
    // The online doodle store: its address, and the page shown (the store,
    // or the error page when the service is not reachable).
    QString StoreAddress;
    QString StorePage;
    // The view window that opened the window (not owned), or null: then
    // nothing hides and "抠图获取" has no editor to cut with.
    TStampViewHost *ViewHost = nullptr;

    // ---- handlers ----
    // System hot keys: 0 copy, 1 paste, 2 cut, 3 .. 6 left, up, right, down, 7 delete.
    void HotKey(int Id);
    bool ArrowKeysRegistered() const { return FArrowKeys; }
    void RegisterArrowKeys();
    void UnregisterArrowKeys();
    void FormActivate();
    void FormDeactivate();

    void LayerClicked();
    void ShowLayerInControls();
    void EnableLayerControls();
    void BtnAddTextClick();
    void BtnEditClick();
    // A style control changed (FromBox: the text box): the current text is
    // redrawn. The box writes the text only of a layer that is getting its
    // first text; a written layer keeps its text until "修改".
    void TextControlsChanged(bool FromBox = false);
    void BtnInsertExifClick();
    void StampListClick(int Index);
    void BtnSelectStampClick();
    void BtnCutStampClick();
    void BtnClearListClick();
    void DoodleClassChange(int Index);
    void DoodleClick(int Index);
    // "本地涂鸦" (Local) or "在线涂鸦"; ByUser records the choice for the settings.
    void ShowDoodleSource(bool Local, bool ByUser = true);
    // Works out the store's address and page; true when the store serves.
    bool DoodleStoreServes();
    // Every navigation of the store page; true cancels it.
    bool BrowserBeforeNavigate(const QString &PageAddress, const QString &Target);
    void TextureAddClick();
    void TextureDelClick();
    void FillTextureList();
    void EffectGroupChecked(QGroupBox *Group);
    void EffectChanged();
    void SettleTransparencyRotation();
    void SizeSliderChange();
    void FontSizeChange();
    void BlendChange();
    void FlipChange();
    void PickPanelColor(QPushButton *Panel);
    void DeleteLayerClick();
    void CopyLayerClick();
    void ZoomClick(int Tag);
    void ActualSizeClick();
    void BestFitClick();
    void ResetRatioClick();
    void OriginalSizeClick();
    void BaseSizeClick();
    void PlaceClick(int Where);
    void BtnOKClick();
    // "取消" and the shortcut controls: the Tag is kept in the window's Tag.
    void CloseWithTag(int Tag);

protected:
    void FormCloseQuery(bool &CanClose) override;
    void changeEvent(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateControls();
    void CreateLayerPanel(QWidget *Parent);
    void CreateTextPage(QWidget *Page);
    void CreateStampPage(QWidget *Page);
    void CreateDoodlePanel(QWidget *Parent);
    void CreateBars();
    void ConnectHandlers();
    void TakeTextSettings();
    void TakeLook();
    void ArrangeGroups();
    void RefreshLabels();
    void FillStampList();
    void FillDoodleClasses();
    void AddDoodle(const QString &File);
    void SelectTexture(int Index);
    TColor PanelColor(const QPushButton *Panel) const;
    void SetPanelColor(QPushButton *Panel, TColor Color);
    int FontListIndex(const QString &Name) const;
    bool TextPageActive() const;
    QSize ViewSize() const;

    QShortcut *FKeys[8] = {};
    bool FArrowKeys = false;
    bool FActivated = false;
    bool FUpdating = false;
    // The placeholder text layer the text box is writing its first text into
    // (null: none). Typing changes no other layer; "修改" ends the filling.
    const TStampLayer *FFillingLayer = nullptr;
    bool FDoodleLocal = false;
    bool FStoreOnline = false;
    bool FStoreBusy = false;
    int FDoodleClass = 0;
    bool FTexturesFilled = false;
    int FTextureIdx = 0;
    QStringList FCustomTextures; // seWL1 .. seWLn as read
    TBitmap *FResult = nullptr;
};

// What the stamp window needs of the view window that opens it: the view
// window hides while the stamp window works and shows again when it closes;
// "抠图获取" cuts a stamp out of a picture with the view window's cut-out editor.
class TStampViewHost {
public:
    virtual ~TStampViewHost() = default;
    virtual void HideViewWindow() = 0;
    virtual void ShowViewWindow() = 0;
    // The cut-out editor on FileName for a stamp (Purpose 0) or a doodle
    // sticker (1): the file it saved, empty when cancelled.
    virtual QString CutStamp(const QString &FileName, int Purpose) = 0;
};

// Opens the window modally on Picture. True on OK with the picture composed;
// otherwise false, and ClosedBy (when given) receives the Tag of the control
// that closed the window (11 batch, 12 animated doodles, 13 animated text).
bool ShowAddStampDialog(TBitmap &Picture, const QString &FileName, int Mode, int Flag, int *ClosedBy = nullptr,
                        TStampViewHost *ViewHost = nullptr);

// Picks one picture for "选择水印" and "抠图" with the program's picture
// picker; empty when cancelled (tests put their own).
extern std::function<QString()> StampSelectOnePicture;

#pragma once
// The animated text window: animated text effects from the store's presets
// placed as movable objects over a picture, saved as one animated GIF (or a
// JPEG when nothing moves), previewed or shared. Settings live in [GifWord]
// of "Ovix2.ini". Main thread only.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;
class TGifView;

// One placed object: its animated control, the preset line it was made from
// and the font it was made with.
struct TListGifs {
    TGifView *Control = nullptr;
    QString Preset;
    std::unique_ptr<TFont> Font;
};

// The values of one preset line.
struct TGifWordPreset {
    int Type = -1;
    QString Words;
    QString File;
    bool Shadow = false;
    int ShadowX = 0, ShadowY = 0;
    int FX = 0;
    int Delay = 0;
    bool ColorsInOrder = false;
    QString Colors;
    int JumpSize = 0;
    int Frames = 0;
    int Style = 0;
    int Shape = 0;
};
// Parses a preset line (comma text of key=value items; CR and LF travel as
// "#13" and "#10" and come back in the words).
TGifWordPreset ParseGifWordPreset(const QString &Line);
// The least common multiple of the frame counts (counts below 1 count as 1),
// so that every object is back at its first frame where the animation loops;
// stays at INT_MAX once it gets there.
int GifWordFrameCount(const std::vector<int> &Counts);
// The local texture file of a preset address in Folder: the address's last
// part, or empty when that part is not a plain file name.
QString GifWordTexturePath(const QString &Folder, const QString &Address);
// The size of a crop menu caption ("论坛头像 120*120"); false when none.
bool ParseCropCaption(const QString &Caption, int &Width, int &Height);
// The GIF tools' menu of 17 standard crop sizes; a chosen item calls OnSize
// with its width and height.
void FillCropMenu(QMenu *Menu, const std::function<void(int Width, int Height)> &OnSize);

class TfmGifWord : public TForm {
    Q_OBJECT
public:
    explicit TfmGifWord(QWidget *Parent = nullptr);
    ~TfmGifWord() override;

    // ---- controls ----
    QComboBox *cbFontName = nullptr, *cbFontSize = nullptr;
    QLabel *PanelFontColor = nullptr;
    QToolButton *tBtnBold = nullptr, *tBtnItalic = nullptr, *tBtnUnderLine = nullptr, *tBtnStrikeOut = nullptr;
    QToolButton *tBtnAlignLeft = nullptr, *tBtnAlignCenter = nullptr, *tBtnAlignRight = nullptr,
                *tBtnAlignVLeft = nullptr, *tBtnAlignVRight = nullptr;
    QWidget *PanelImg = nullptr;
    QLabel *ImageView = nullptr;
    QWidget *PanelBrowser = nullptr;
    QWidget *Browser = nullptr;  // the store page's place
    QPushButton *BtnPreview = nullptr, *BtnDelete = nullptr, *BtnSave = nullptr, *BtnClose = nullptr,
                *BtnCancel = nullptr;
    QToolButton *tBtnQQ = nullptr, *tBtnPlace = nullptr, *tBtnMax = nullptr, *tBtnBest = nullptr,
                *tBtnSetSize = nullptr, *tBtnCrop = nullptr;
    QLabel *Panel_1 = nullptr, *PanelMessage = nullptr;
    QProgressBar *Gauge = nullptr;
    QMenu *PopAutoCrop = nullptr, *PopupMenu1 = nullptr;

    // ---- state ----
    TBitmap SourcePicture;
    TBitmap ViewPicture;
    std::vector<TListGifs> Objects;
    TGifView *CurrentObject = nullptr;
    int ObjectNumber = 0;
    qint64 LastAddTime = 0;
    QString TexturePath;
    QString MaterialFolder;
    QString PreviewFile;
    QString StoreAddress;
    QString PageAddress;  // the page the browser was sent to
    TColor FontColor = clBlack;
    // Milliseconds of a steady clock; tests put their own here.
    std::function<qint64()> TickCount;

    void FillFontList();
    void ReadSettings();
    void WriteSettings();
    // The font of new objects from the tool bar.
    void BuildWindowFont(TFont &Font) const;
    int AlignCode() const;
    void SetAlignCode(int Code);
    void SetFontColor(TColor Color);

    // Picture size.
    void FitPicture(int BoxWidth, int BoxHeight);
    void CropToSize(int Width, int Height);
    void LayoutImageView();
    void UpdateSizePanel();
    double ViewScale() const;

    // Objects.
    bool AddObjectFromPreset(const QString &Line, bool Forced);
    void RerenderCurrentObject();
    void DeleteObject();
    void RemoveAllObjects();
    void PlaceCurrentObject(int Where);
    void SelectObject(TGifView *Control);
    void StopAllObjects();
    void StartAllObjects();

    // Saving: Tag -1 preview, 0 save to a file, 2 share.
    void SaveAnimation(int Tag);
    // The composition of every object written to Target; N frames. With
    // Still and N 1 the picture goes there instead of into a file. When the
    // composition was made but the file was not written, WriteFailure says why.
    bool ComposeAnimation(int N, const QString &Target, int QualityLevel, TBitmap *Still = nullptr,
                          QString *WriteFailure = nullptr);

    // Store page; without the store, the program's own effects page
    // "PluginOnline/GifWord.htm" when it is there (uStorePage.h).
    void OpenStorePage();
    // That page's file; empty when it is missing.
    static QString LocalEffectsPage();
    static bool IsLocalEffectsPage(const QString &PageAddress);
    // Every navigation of the page; true cancels it. Command 130 asks the
    // page for its preset and adds the object when the answer comes.
    bool BrowserBeforeNavigate2(const QString &PageAddress, const QString &Target);
    // A page script call is under way (navigations are cancelled).
    bool ScriptRunning() const { return FRunningScript; }

    // Tool bar.
    void StyleButtonClick(QToolButton *Button);
    void AlignButtonClick(QToolButton *Button);
    void FontSizeChange();
    void PanelFontColorClick();
    void SetSizeClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool RenderPreset(const QString &Line, const TFont &Font, int Align);
    void DrawObjectFrame(const TListGifs &Object, int Frame, TBitmap &Composite, const QRect &Rect);
    TListGifs *RecordOf(TGifView *Control);
    bool FStyleGuard = false;
    bool FDragging = false;
    QPoint FDragOffset;
    QPoint FLastCursor;
    bool FRunningScript = false;
    bool FBrowserVisible = true;
    // The objects were saved or shared: the next effect added from the page
    // replaces them.
    bool FStartAfresh = false;
};

// Opens the window modally on the picture; false (nothing shown) for an
// empty picture.
bool ShowGifWordDialog(const TBitmap &Graphic);

#pragma once
// The animated doodle window: animated GIF stickers from a local folder or
// the material store placed over a picture, dragged, sized and snapped, and
// composed into one animated GIF (previewed, saved or shared). Settings live
// in [GifDoodle] of "Ovix2.ini". Main thread only.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;
class TGifView;
class TShellFolderTree;
namespace AnimGif {
class TAnimGifImage;
}

// One sticker: its animated control, its GIF (frame delays in milliseconds,
// evened out with the other stickers) and its file.
struct TDoodleStickerView {
    TGifView *Control = nullptr;
    std::shared_ptr<AnimGif::TAnimGifImage> Gif;
    std::vector<int> Delays;
    QString Path;
};

class TfmAddGifDoodle : public TForm {
    Q_OBJECT
public:
    explicit TfmAddGifDoodle(QWidget *Parent = nullptr);
    ~TfmAddGifDoodle() override;

    // ---- controls ----
    QToolButton *tBtnLocal = nullptr, *tBtnOnline = nullptr;
    QWidget *PanelLocal = nullptr;
    TShellFolderTree *VET = nullptr;
    QListWidget *MyFileLB = nullptr;
    QWidget *Browser = nullptr; // the store page's place
    QWidget *PanelImg = nullptr;
    QLabel *ImageView = nullptr;
    QSlider *cbDoodleSize = nullptr;
    QLabel *lblDoodleSize = nullptr;
    QPushButton *BtnPreview = nullptr, *BtnDelete = nullptr, *BtnSave = nullptr, *BtnClose = nullptr,
                *BtnCancel = nullptr;
    QLabel *stPanel1 = nullptr, *stPanel2 = nullptr;
    QToolButton *tBtnCrop = nullptr, *tBtnBest = nullptr, *tBtnSetSize = nullptr, *tBtnMax = nullptr,
                *tBtnPlace = nullptr, *tBtnQQ = nullptr;
    QProgressBar *Gauge = nullptr;
    QMenu *PopAutoCrop = nullptr, *PopPlace = nullptr;

    // ---- state ----
    TBitmap SourcePicture;
    TBitmap BasePicture;
    std::vector<TDoodleStickerView> Stickers;
    int Selected = -1;
    bool Moved = true;
    qint64 LastAddTime = -1000000;
    int StickerNumber = 0;
    QString StoreAddress;
    QString PageAddress;
    // Milliseconds of a steady clock; tests put their own here.
    std::function<qint64()> TickCount;

    // The local tree shows LocalMaterialFolder; the last folder chosen there
    // opens again, else its first sub-folder.
    void ReadSettings();
    void WriteSettings();
    // "gif/Effect" of the program folder: the stickers shipped and installed.
    static QString LocalMaterialFolder();
    void ShowMaterialSource(bool Local);
    void FillMaterialList(const QString &Folder);

    // Picture size.
    void MakeBasePicture(int Box);
    void CropToSize(int Width, int Height);
    void SetSizeClick();
    void LayoutImageView();
    // Base pixels per window pixel.
    double DisplayScale() const;

    // Stickers.
    bool AddSticker(const QString &File);
    void DeleteSticker();
    void EvenOutStickerDelays();
    void SelectSticker(int Index);
    void PlaceSticker(int Where);
    void DoodleSizeChanged();
    // The sticker's place in the base picture.
    QRect StickerPlace(const TDoodleStickerView &Sticker) const;
    void ShowStatus();

    // Composition: Tag -1 preview, 0 save, 2 share.
    void ComposeClick(int Tag);

    void OpenStorePage();
    // Every navigation of the store page; true cancels it.
    bool BrowserBeforeNavigate2(const QString &PageAddress, const QString &Target);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    int IndexOf(const QObject *Control) const;
    void ShowSelectedSize();
    void UpdateHint();
    bool FDragging = false;
    bool FDownloading = false;
    bool FLocalChosen = false; // the user's last choice of material, written back
    QPoint FDragOffset;
};

// Opens the window modally on the picture; nothing for an empty picture.
void ShowAddGifDoodleDialog(const TBitmap &Picture);

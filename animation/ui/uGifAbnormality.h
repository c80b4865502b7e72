#pragma once
// The flashing-style window: runs a style from the material store (or the
// test file "gif/test.txt") on one picture into an animated GIF, resizes and
// crops it, changes its speed, saves and shares it. Nothing is stored but
// the saved files. Main thread only.
#include "animation/uFlashStyle.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QString>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;
class TGifPicture;
class TGifView;

class TfmGifAbnormality : public TForm {
    Q_OBJECT
public:
    explicit TfmGifAbnormality(QWidget *Parent = nullptr);
    ~TfmGifAbnormality() override;

    // ---- controls ----
    QWidget *PanelImg = nullptr;
    TGifView *ImageView = nullptr;
    QWidget *PanelBrowser = nullptr;
    QWidget *Browser = nullptr; // the store page's place
    QToolButton *BtnMaxSize = nullptr, *BtnBest = nullptr, *BtnSetSize = nullptr, *BtnAutoCrop = nullptr,
                *BtnSelPic = nullptr, *BtnQuick = nullptr, *BtnSlow = nullptr, *BtnQQ = nullptr;
    QPushButton *bsSkinButton2 = nullptr, *BtnClose = nullptr, *BtnCancel = nullptr, *BtnTest = nullptr;
    QLabel *Panel_1 = nullptr, *Panel_2 = nullptr;
    QProgressBar *bsSkinGauge1 = nullptr;
    QMenu *PopAutoCrop = nullptr;

    // ---- state ----
    TBitmap SourcePicture;
    TBitmap BasePicture;
    QString AuxiliaryFile;
    TFlashStyle Style;
    QString StoreAddress;
    QString PageAddress;

    // The base picture from the source fitted into a Box x Box square.
    void MakeBasePicture(int Box);
    void MakeBasePictureFrom(const TBitmap &Picture, int BoxWidth, int BoxHeight);
    // Runs the current style on the base picture into the preview.
    void RunFlashStyle();
    void ShowStatus();
    void LoadFlashStyleFile(const QString &FileName);
    // The preview's animation, or null while it shows a still picture.
    TGifPicture *Animation() const;

    void BtnSetSizeClick();
    void CropToSize(int Width, int Height);
    void BtnSelPicClick();
    void ChangeSpeed(bool Faster);
    void SaveClick();
    void ShareClick();
    void TestClick();

    // The store's styles; without the store, the program's own page
    // "PluginOnline/GifStyle.htm" of the styles shipped in "gif/frm", whose
    // command 102 (parameter: the style file under "gif/frm") loads one.
    void OpenStorePage();
    static QString LocalStylesPage();
    // The shipped style file Name under "gif/frm"; empty when it is not there.
    static QString ShippedStyleFile(const QString &Name);
    // Every navigation of the store page; true cancels it.
    bool BrowserBeforeNavigate2(const QString &PageAddress, const QString &Target);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool ChooseAuxiliaryPicture();
    void LayoutPreview();
    bool FDownloading = false;
};

// Opens the window modally on the picture; nothing for an empty picture.
void ShowGifAbnormalityDialog(const TBitmap &Picture);

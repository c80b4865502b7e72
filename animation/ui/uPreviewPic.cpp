#include "animation/ui/uPreviewPic.h"
#include "core/ui/uZySkin.h"
#include "animation/ui/uGifView.h"
#include "core/uZyFileType.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/ui/MyZyImage.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/AnsiString.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>

namespace {

// The window's client area as designed.
constexpr int DesignWidth = 660;
constexpr int DesignHeight = 450;

} // namespace

TfmPreviewPic::TfmPreviewPic(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmPreviewPic"));
    SetCaption(QStringLiteral("图片效果预览 -- 点击返回"));
    setToolTip(QStringLiteral("点击返回"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAttribute(Qt::WA_StyledBackground);
    TColor Panel = 0, Lighter = 0xEEEAEA, Contrast = 0;
    GetSkinPanelColors(Panel, Lighter, Contrast);
    Panel1->setStyleSheet(QStringLiteral("#Panel1 { background-color: %1; }").arg(TColorToQColor(Lighter).name()));
    setCentralWidget(Panel1);
    ImagePreview = new TZyImage(Panel1);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->SetStretch(true);
    ImagePreview->setToolTip(QStringLiteral("点击返回"));
    ImagePreview->OnClick = [this](TZyImage *) { ImageClick(); };
    ImageGif = new TGifView(Panel1);
    ImageGif->setObjectName(QStringLiteral("ImageGif"));
    ImageGif->setToolTip(QStringLiteral("点击返回"));
    ImageGif->OnClick = [this] { ImageClick(); };
    ImagePreview->hide();
    ImageGif->hide();
    Panel1->installEventFilter(this);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->hide();
    BtnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(BtnCancel, &QPushButton::clicked, this, [this] { ImageClick(); });
    resize(DesignWidth, DesignHeight);
}

bool TfmPreviewPic::LoadPicture(const QString &FileName, const TGraphic *Graphic)
{
    try {
        if (FileName.isEmpty()) {
            if (!Graphic || Graphic->Empty())
                return false;
            TBitmap &B = ImagePreview->Picture().Bitmap();
            B.Assign(*Graphic);
            Place(ImagePreview, B.Width(), B.Height());
            return true;
        }
        if (GetFileTypeCode(WideToAnsi(FileName)) == 2) {
            auto Gif = std::make_unique<TGifPicture>();
            Gif->LoadFromFile(FileName);
            if (Gif->Empty())
                return false;
            const int W = Gif->Width(), H = Gif->Height();
            ImageGif->SetGif(std::move(Gif));
            Place(ImageGif, W, H);
            return true;
        }
        TBitmap Loaded;
        if (!LoadPictureFile(Loaded, FileName, 1) || Loaded.Empty())
            return false;
        ImagePreview->Picture().Bitmap().Assign(Loaded);
        Place(ImagePreview, Loaded.Width(), Loaded.Height());
        return true;
    } catch (...) {
        return false;
    }
}

void TfmPreviewPic::Place(QWidget *Control, int PictureWidth, int PictureHeight)
{
    // The picture fitted into the designed client area, never enlarged, in a
    // 3-pixel frame of the panel's colour.
    TBitmap Probe;
    Probe.SetSize(PictureWidth, PictureHeight);
    int W = 0, H = 0;
    if (!FitPictureSizeDown(Probe, DesignWidth, DesignHeight, W, H))
        return;
    (Control == ImagePreview ? static_cast<QWidget *>(ImageGif) : ImagePreview)->hide();
    Control->setGeometry(3, 3, W, H);
    Control->show();
    setFixedSize(W + 6, H + 6);
    if (const QScreen *S = QGuiApplication::primaryScreen()) {
        QRect R = frameGeometry();
        R.moveCenter(S->availableGeometry().center());
        move(R.topLeft());
    }
}

void TfmPreviewPic::ImageClick()
{
    ImageGif->StopAnimation();
    SetModalResult(mrCancel);
    close();
}

void TfmPreviewPic::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape)
        BtnCancel->click();
    else
        TForm::keyPressEvent(Event);
}

void TfmPreviewPic::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        ImageClick();
}

bool TfmPreviewPic::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Panel1 && Event->type() == QEvent::MouseButtonRelease) {
        ImageClick();
        return true;
    }
    return TForm::eventFilter(Watched, Event);
}

void ShowPreviewPic(const QString &FileName, const TGraphic *Graphic)
{
    TfmPreviewPic Form;
    if (!Form.LoadPicture(FileName, Graphic))
        return;
    Form.ShowModal();
}

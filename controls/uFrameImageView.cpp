#include "controls/uFrameImageView.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyArchivePassword.h"
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <cmath>

int PreviewJpegScale(int W, int H, int MaxW, int MaxH)
{
    const int R = std::max(MaxW > 0 ? W / MaxW : 0, MaxH > 0 ? H / MaxH : 0);
    return R < 2 ? 1 : R <= 3 ? 2 : R <= 7 ? 3 : 4;
}

TFrameImageView::TFrameImageView(QWidget *Parent) : QWidget(Parent), FZip(std::make_unique<TZyZip>())
{
    setObjectName(QStringLiteral("FrameImageView1"));
    resize(320, 240);
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, Qt::white);
    setPalette(P);
    if (QScreen *Screen = QGuiApplication::primaryScreen())
        FMaxViewHeight = std::min(800, Screen->geometry().height() - 300);
    if (FMaxViewHeight < 1)
        FMaxViewHeight = 800;

    Image1 = new TZyImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->SetStretch(true);
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setScaledContents(true);
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    Image2->hide();
    FrameFlash1 = new TFrameFlash(this);
    FrameFlash1->hide();
    SetHint(false, QStringLiteral("这是多帧图像，鼠标单击显示下一帧"));
}

TFrameImageView::~TFrameImageView()
{
    StopAnimation();
}

void TFrameImageView::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    for (QWidget *W : {static_cast<QWidget *>(Image1), static_cast<QWidget *>(Image2),
                       static_cast<QWidget *>(FrameFlash1)})
        W->setGeometry(rect());
}

void TFrameImageView::SetHint(bool On, const QString &Text)
{
    if (!Text.isNull())
        Image1->setProperty("HintText", Text);
    Image1->setProperty("HintOn", On);
    Image1->setToolTip(On ? Image1->property("HintText").toString() : QString());
}

bool TFrameImageView::HintShown() const
{
    return Image1->property("HintOn").toBool();
}

QString TFrameImageView::HintText() const
{
    return Image1->property("HintText").toString();
}

int TFrameImageView::HeldWidth() const
{
    return Image1->Picture().Width();
}

int TFrameImageView::HeldHeight() const
{
    return Image1->Picture().Height();
}

bool TFrameImageView::Animating() const
{
    return FMovie && !Image2->isHidden();
}

void TFrameImageView::StopAnimation()
{
    if (!FMovie)
        return;
    Image2->setMovie(nullptr);
    delete FMovie;
    FMovie = nullptr;
}

void TFrameImageView::ShowBitmap(std::unique_ptr<TBitmap> Bitmap)
{
    Image1->Picture().SetGraphic(std::move(Bitmap));
}

void TFrameImageView::Clear()
{
    FileName.clear();
    PictureWidth = PictureHeight = 0;
    Image1->Clear();
    Image1->hide();
    StopAnimation();
    Image2->clear();
    Image2->hide();
    FrameFlash1->StopMovie(false);
    resize(0, height());
    TypeCode = 0;
    FLoadFacts = TLoadFacts();
    FReadSize = -1;
    FEntryFile.clear();
}

bool TFrameImageView::ShowFile(const QString &AFileName)
{
    QString Name = AFileName;
    if (!Name.isEmpty()) {
        FileName.clear();
        PictureWidth = PictureHeight = 0;
        Entries.Clear();
        FrameIndex = 0;
        TypeCode = GetFileTypeCode(WideToAnsiPath(Name));
        FisZip = TypeCode == 29;
        FEntryFile.clear();
        if (FisZip) {
            FZip->ListImageEntries(Name, Entries, AnsiString());
            FrameCount = Entries.Count();
        } else
            FrameCount = 1;
    } else {
        Name = FileName;
        if (Name.isEmpty())
            return false;
        TypeCode = GetFileTypeCode(WideToAnsiPath(Name));
        FrameIndex = FrameIndex < FrameCount - 1 ? FrameIndex + 1 : 0;
    }

    SetHint(false);
    StopAnimation();
    Image2->hide();
    Image1->show();
    FrameFlash1->StopMovie(false);
    FClientAligned = false;
    const int KeptIndex = FrameIndex, KeptCount = FrameCount;

    QString Load = Name;
    if (FisZip) {
        // An archive that cannot be read for a component the program lacks says so.
        FLoadFacts = TLoadFacts();
        FReadSize = -1;
        if (Entries.Count() == 0) {
            FLoadFacts.Refusal = FZip->Failure();
            return false;
        }
        QString Path;
        FZip->ExtractListedEntry(Name, AnsiToWide(Entries[FrameIndex]), AnsiString(), AskArchivePassword, Path);
        if (Path.isEmpty()) {
            FLoadFacts.Refusal = FZip->Failure();
            TypeCode = 0;
            return false;
        }
        FEntryFile = Path;
        FrameIndex = 0;
        FrameCount = 1;
        TypeCode = GetFileTypeCode(WideToAnsiPath(Path));
        Load = Path;
    }

    FLoadFacts = TLoadFacts();
    // One open of the file gives the picture, its facts, size and date and its animation.
    bool Ok;
    {
        TFileSourceScope Held(Load);
        if (!Held.Source()->Stat(FReadSize, FReadModified))
            FReadSize = -1;
        Ok = LoadPreview(Load, TypeCode);
    }

    if (FisZip) {
        FrameIndex = KeptIndex;
        FrameCount = KeptCount;
        if (FrameCount > 1)
            SetHint(true, QStringLiteral("这是压缩文件包，单击显示下一张，当前显示第%1/%2张")
                              .arg(FrameIndex + 1)
                              .arg(FrameCount));
        if (Ok && OnPictureInfo) {
            TWideStringList Parts;
            Parts.SetCommaText(AnsiToWide(Entries[FrameIndex]));
            if (Parts.Count() == 3)
                OnPictureInfo(Parts[2], Name, PictureWidth, PictureHeight, Parts[0].toInt(),
                              int(Parts[1].toLongLong()));
        }
    }

    if (Ok) {
        FileName = Name;
        if (TypeCode != 28)
            FitToPanel();
        else
            TypeCode = 0;
    } else
        TypeCode = 0;
    return Ok;
}

bool TFrameImageView::LoadPreview(const QString &File, uint8_t Type)
{
    switch (Type) {
    case 3: {
        int W = 0, H = 0;
        if (!IjlGetJpegSize(File, W, H) || W <= 0 || H <= 0)
            return LoadStill(File);
        const int Scale = PreviewJpegScale(W, H, FMaxViewWidth, FMaxViewHeight);
        auto Bitmap = std::make_unique<TBitmap>();
        int Index = FrameIndex;
        const bool Loaded = LoadPictureFrame(*Bitmap, File, Index, FrameCount, Scale);
        FLoadFacts = Bitmap->LoadFacts;
        if (!Loaded)
            return false;
        PictureWidth = W;
        PictureHeight = H;
        if (ExifRotate && ((Bitmap->Width() > Bitmap->Height()) != (W > H)))
            std::swap(PictureWidth, PictureHeight);
        ShowBitmap(std::move(Bitmap));
        return true;
    }
    case 7:
    case 13:
    case 14:
    case 15:
    case 16:
        return LoadRawPreview(File);
    case 28:
        FrameCount = 0;
        PictureWidth = PictureHeight = 0;
        Image1->hide();
        Image1->Clear();
        FClientAligned = true;
        FrameFlash1->PlayMovie(WideToAnsiPath(File), true);
        FitToPanel();
        return true;
    default:
        return LoadStill(File);
    }
}

bool TFrameImageView::LoadStill(const QString &File)
{
    auto Bitmap = std::make_unique<TBitmap>();
    int Index = FrameIndex;
    const bool Loaded = LoadPictureFrame(*Bitmap, File, Index, FrameCount, 1);
    FLoadFacts = Bitmap->LoadFacts;
    if (!Loaded) {
        // Too big to hold whole: shown fitted where a reduced decode can.
        int W = 0, H = 0;
        if (!FLoadFacts.TooBig || !LoadPictureForBoxEx(*Bitmap, File, FMaxViewWidth, FMaxViewHeight, W, H))
            return false;
        FLoadFacts = Bitmap->LoadFacts;
        FrameCount = std::max(FLoadFacts.FrameCount, 1);
        PictureWidth = W;
        PictureHeight = H;
        ShowBitmap(std::move(Bitmap));
        TypeCode = 1;
        return PictureWidth > 0;
    }
    PictureWidth = Bitmap->LoadFacts.FullWidth;
    PictureHeight = Bitmap->LoadFacts.FullHeight;
    ShowBitmap(std::move(Bitmap));
    if (FrameCount > 1) {
        if (GetFileTypeCode(WideToAnsiPath(File)) == 2) {
            auto *Movie = new QMovie();
            Movie->setDevice(OpenPictureDevice(File, Movie));
            if (Movie->isValid() && Movie->frameCount() != 1) {
                FMovie = Movie;
                Image2->setMovie(Movie);
                Movie->start();
                const QSize Size = Movie->currentImage().size();
                if (!Size.isEmpty()) {
                    PictureWidth = Size.width();
                    PictureHeight = Size.height();
                }
                Image2->show();
                Image1->hide();
                Image1->Clear();
            } else
                delete Movie;
        } else
            SetHint(true, QStringLiteral("这是多帧图像，单击显示下一帧，当前显示第%1/%2帧")
                              .arg(FrameIndex + 1)
                              .arg(FrameCount));
    }
    TypeCode = 1;
    return PictureWidth > 0;
}

bool TFrameImageView::LoadRawPreview(const QString &File)
{
    // The stored preview when it covers the panel, else a half-size decode.
    auto Bitmap = std::make_unique<TBitmap>();
    int Index = FrameIndex, W = 0, H = 0;
    const bool Ok = LoadThumbnailPicture(*Bitmap, File, FMaxViewWidth, FMaxViewHeight, Index, FrameCount, W, H);
    FLoadFacts = Bitmap->LoadFacts;
    if (!Ok)
        return false;
    if (FrameCount > 1)
        SetHint(true, QStringLiteral("这是多帧图像，单击显示下一帧，当前显示第%1/%2帧")
                          .arg(FrameIndex + 1)
                          .arg(FrameCount));
    PictureWidth = W;
    PictureHeight = H;
    ShowBitmap(std::move(Bitmap));
    return true;
}

void TFrameImageView::GetBitmap(TBitmap &Bitmap)
{
    if (TypeCode == 1 || (HeldWidth() == PictureWidth && HeldHeight() == PictureHeight)) {
        if (Image1->Picture().Graphic())
            Bitmap.Assign(Image1->Picture().Bitmap());
        return;
    }
    // Reduced previews load again at full scale; an archive entry from its extracted file.
    const QString Source = FisZip ? FEntryFile : FileName;
    int Index = FisZip ? 0 : FrameIndex;
    int Count = FrameCount;
    if (!Source.isEmpty())
        LoadPictureFrame(Bitmap, Source, Index, Count, 1);
}

void TFrameImageView::FitToPanel()
{
    if (!FrameFlash1->isHidden()) {
        if (FClientAligned)
            setGeometry(0, 0, PanelWidth, PanelHeight);
        FrameFlash1->FocusMovie(true);
        return;
    }
    if (PictureHeight == 0) {
        resize(width(), 0);
        return;
    }
    const int AW = std::max(PanelWidth - 6, 2), AH = std::max(PanelHeight - 6, 2);
    const double A = double(PictureWidth) / PictureHeight;
    int W = PictureWidth, H = PictureHeight;
    if (double(AW) / AH >= A) {
        if (AH < PictureHeight) {
            H = AH;
            W = int(std::nearbyint(AH * A));
        }
    } else if (AW < PictureWidth) {
        W = AW;
        H = int(int64_t(AW) * PictureHeight / PictureWidth);
    }
    setGeometry((PanelWidth - W) / 2, (PanelHeight - H) / 2, W, H);
}

void TFrameImageView::Image1Click()
{
    if (FrameCount > 1 && GetFileTypeCode(WideToAnsiPath(FileName)) != 2)
        ShowFile(QString());
}

#include "animation/ui/uGifAbnormality.h"

#include "animation/uGif.h"
#include "animation/ui/uGifWindow.h"
#include "animation/ui/uStorePage.h"
#include "animation/ui/uGifSetSize.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uGifWord.h"
#include "core/uServiceConfig.h"
#include "online/uServiceConfig.h"
#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZySkin.h"
#include "online/uCopyToQQ.h"
#include "decorate/uFrameCatalogue.h"
#include "pictures/gif/GifPicture.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/FileErrors.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString NoStyle = QStringLiteral("请先选择闪图样式！");

} // namespace

TfmGifAbnormality::TfmGifAbnormality(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmGifAbnormality"));
    SetCaption(QStringLiteral("非主流闪图"));
    auto *Client = new QWidget(this);
    auto *Root = new QVBoxLayout(Client);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);
    auto *Columns = new QHBoxLayout;
    Columns->setSpacing(0);

    auto Tool = [Client](const char *Name, const QString &Caption, const QString &Hint = QString()) {
        return MakeGifTool(Client, Name, Caption, Hint);
    };
    auto Button = [Client](const char *Name, const QString &Caption) {
        auto *B = new QPushButton(Caption, Client);
        B->setObjectName(QLatin1String(Name));
        return B;
    };

    // ---- preview ----
    auto *Left = new QVBoxLayout;
    Left->setContentsMargins(4, 4, 4, 4);
    PanelImg = MakeGifPicturePanel(Client, this);
    ImageView = new TGifView(PanelImg);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    Left->addWidget(PanelImg, 1);
    auto *Buttons = new QHBoxLayout;
    BtnSelPic = Tool("BtnSelPic", QStringLiteral("另选辅图"));
    BtnSelPic->hide();
    BtnQuick = Tool("BtnQuick", QStringLiteral("加快"));
    BtnSlow = Tool("BtnSlow", QStringLiteral("减慢"));
    bsSkinButton2 = Button("bsSkinButton2", QStringLiteral("保存"));
    BtnClose = Button("BtnClose", QStringLiteral("返回"));
    Buttons->addWidget(BtnSelPic);
    Buttons->addStretch();
    for (QWidget *B : {static_cast<QWidget *>(BtnQuick), static_cast<QWidget *>(BtnSlow),
                       static_cast<QWidget *>(bsSkinButton2), static_cast<QWidget *>(BtnClose)})
        Buttons->addWidget(B);
    Left->addLayout(Buttons);
    Columns->addLayout(Left, 1);

    // ---- store page ----
    PanelBrowser = new QWidget(Client);
    PanelBrowser->setObjectName(QStringLiteral("PanelBrowser"));
    PanelBrowser->setFixedWidth(320);
    auto *BrowserLayout = new QVBoxLayout(PanelBrowser);
    BrowserLayout->setContentsMargins(0, 0, 0, 0);
    Browser = CreateStorePlace(PanelBrowser);
    BrowserLayout->addWidget(Browser);
    Columns->addWidget(PanelBrowser);
    Root->addLayout(Columns, 1);

    // ---- status bar ----
    QHBoxLayout *Row = nullptr;
    QWidget *Status = MakeGifStatusBar(Client, Row);
    BtnQQ = Tool("BtnQQ", QStringLiteral("QQ分享"), QStringLiteral("分享到QQ"));
    BtnAutoCrop = Tool("BtnAutoCrop", QStringLiteral("裁剪"), QStringLiteral("按标准尺寸自动裁剪"));
    BtnBest = Tool("BtnBest", QStringLiteral("最佳"), QStringLiteral("最佳动画大小，不超过520*520"));
    BtnSetSize = Tool("BtnSetSize", QStringLiteral("调整大小"));
    BtnMaxSize = Tool("BtnMaxSize", QStringLiteral("最大"), QStringLiteral("最大动画大小，不超过1200*1200"));
    for (QToolButton *B : {BtnQQ, BtnAutoCrop, BtnBest, BtnSetSize, BtnMaxSize})
        Row->addWidget(B);
    Panel_1 = new QLabel(Status);
    Panel_1->setObjectName(QStringLiteral("Panel_1"));
    Panel_1->setMinimumWidth(260);
    Row->addWidget(Panel_1);
    bsSkinGauge1 = new QProgressBar(Status);
    bsSkinGauge1->setObjectName(QStringLiteral("bsSkinGauge1"));
    bsSkinGauge1->setTextVisible(false);
    bsSkinGauge1->hide();
    Row->addWidget(bsSkinGauge1, 1);
    Panel_2 = new QLabel(Status);
    Panel_2->setObjectName(QStringLiteral("Panel_2"));
    Row->addWidget(Panel_2, 1);
    Root->addWidget(Status);

    BtnCancel = Button("BtnCancel", QStringLiteral("取消"));
    BtnCancel->setFixedSize(0, 0);
    SetCancelButton(BtnCancel);
    // Off-screen: Alt+T loads the test style.
    BtnTest = Button("BtnTest", QStringLiteral("测试(&T)"));
    BtnTest->setFixedSize(0, 0);
    setCentralWidget(Client);

    PopAutoCrop = MakeGifCropMenu(this, [this](int W, int H) { CropToSize(W, H); });

    connect(BtnMaxSize, &QToolButton::clicked, this, [this] {
        MakeBasePicture(1200);
        RunFlashStyle();
        ShowStatus();
    });
    connect(BtnBest, &QToolButton::clicked, this, [this] {
        MakeBasePicture(520);
        RunFlashStyle();
        ShowStatus();
    });
    connect(BtnSetSize, &QToolButton::clicked, this, [this] { BtnSetSizeClick(); });
    connect(BtnAutoCrop, &QToolButton::clicked, this, [this, Status] {
        PopAutoCrop->popup(Status->mapToGlobal(QPoint(BtnAutoCrop->x(), 0)));
    });
    connect(BtnSelPic, &QToolButton::clicked, this, [this] { BtnSelPicClick(); });
    connect(BtnQuick, &QToolButton::clicked, this, [this] { ChangeSpeed(true); });
    connect(BtnSlow, &QToolButton::clicked, this, [this] { ChangeSpeed(false); });
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(BtnQQ, &QToolButton::clicked, this, [this] { ShareClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnTest, &QPushButton::clicked, this, [this] { TestClick(); });
    resize(900, 600);
}

TfmGifAbnormality::~TfmGifAbnormality() { ImageView->StopAnimation(); }

TGifPicture *TfmGifAbnormality::Animation() const { return ImageView->Gif(); }

// ---- pictures ----

void TfmGifAbnormality::MakeBasePicture(int Box) { MakeBasePictureFrom(SourcePicture, Box, Box); }

void TfmGifAbnormality::MakeBasePictureFrom(const TBitmap &Picture, int BoxWidth, int BoxHeight)
{
    int W = 0, H = 0;
    if (Picture.Empty() || !FitGraphicSize(Picture, BoxWidth, BoxHeight, W, H) || W < 1 || H < 1)
        return;
    TBitmap Source;
    Source.Assign(Picture);
    Source.SetPixelFormat(pf24bit);
    if (W == Source.Width() && H == Source.Height())
        BasePicture.Assign(Source);
    else
        SafeSmoothResize(Source, BasePicture, W, H, 0);
    BasePicture.SetPixelFormat(pf24bit);
}

void TfmGifAbnormality::LayoutPreview()
{
    const int Pw = ImageView->PictureWidth(), Ph = ImageView->PictureHeight();
    if (Pw < 1 || Ph < 1)
        return;
    int W = Pw, H = Ph;
    const int Bw = std::max(PanelImg->width() - 4, 1), Bh = std::max(PanelImg->height() - 4, 1);
    if (W > Bw || H > Bh) {
        if (int64_t(W) * Bh > int64_t(H) * Bw) {
            H = std::max(1, int(int64_t(H) * Bw / W));
            W = Bw;
        } else {
            W = std::max(1, int(int64_t(W) * Bh / H));
            H = Bh;
        }
    }
    ImageView->setGeometry((PanelImg->width() - W) / 2, (PanelImg->height() - H) / 2, W, H);
}

bool TfmGifAbnormality::ChooseAuxiliaryPicture()
{
    TStringList Files;
    if (!SelectPictureFiles(QString(), QString(), true, Files, 2) || Files.Count() != 1)
        return false;
    AuxiliaryFile = AnsiToWide(Files[0]);
    return true;
}

void TfmGifAbnormality::RunFlashStyle()
{
    if (Style.Empty()) {
        ImageView->SetBitmap(BasePicture);
        LayoutPreview();
        return;
    }
    BtnSelPic->hide();
    if (Style.NeedsAuxiliaryPicture()) {
        BtnSelPic->show();
        if (AuxiliaryFile.isEmpty() &&
            (ConfirmYesNo(QStringLiteral("该闪图需要选择一张辅助图片，是否选择后继续？")) != QMessageBox::Yes ||
             !ChooseAuxiliaryPicture()))
            return;
    }
    const int N = Style.FrameNum();
    bsSkinGauge1->setMaximum(3 * N + 1);
    bsSkinGauge1->setValue(0);
    bsSkinGauge1->show();
    auto Gif = NewQuantizedGif();
    TFlashStyleRunner Runner(BasePicture);
    Runner.AuxiliaryFile = AuxiliaryFile;
    Runner.Quantize = GifFrameQuantizer;
    Runner.OnProgress = [this](int Position) { bsSkinGauge1->setValue(Position); };
    if (Runner.Run(Style, *Gif) && Gif->Frames().ItemCount() > 1) {
        ImageView->SetGif(std::move(Gif));
        LayoutPreview();
    }
    bsSkinGauge1->setValue(bsSkinGauge1->maximum());
    bsSkinGauge1->hide();
}

void TfmGifAbnormality::ShowStatus()
{
    const int W = ImageView->PictureWidth(), H = ImageView->PictureHeight();
    if (TGifPicture *Gif = Animation())
        Panel_1->setText(QStringLiteral("合成动画：%1*%2  文件大小：%3 KB")
                             .arg(W)
                             .arg(H)
                             .arg(double(GetGifDataSize(*Gif)) / 1024.0, 0, 'f', 2));
    else
        Panel_1->setText(QStringLiteral("合成动画：%1*%2").arg(W).arg(H));
}

void TfmGifAbnormality::LoadFlashStyleFile(const QString &FileName)
{
    // Style files are plain text in the ANSI code page.
    QByteArray Data;
    if (const int Error = ReadSmallFile(FileName, 4 * 1024 * 1024, Data)) {
        ShowInfoBox(QStringLiteral("无法读取样式文件：%1").arg(FileReadErrorText(Error)));
        return;
    }
    ImageView->StopAnimation();
    QString Text = AnsiToWide(AnsiString(Data.constData(), size_t(Data.size())));
    Text.remove(QLatin1Char('\r'));
    Style.SetLines(Text.split(QLatin1Char('\n')));
    RunFlashStyle();
    ShowStatus();
}

// ---- tool bar ----

void TfmGifAbnormality::BtnSetSizeClick()
{
    const int Max = std::min(std::max(SourcePicture.Width(), SourcePicture.Height()), 1200);
    const int Value = std::max(ImageView->PictureWidth(), ImageView->PictureHeight());
    const QPoint At = Panel_1->mapToGlobal(QPoint(0, 0));
    const int D = ShowGifSetSize(Max, Value, At.x() - 40, At.y() - 65);
    if (D == 0 || D == Value)
        return;
    MakeBasePicture(D);
    RunFlashStyle();
    ShowStatus();
}

void TfmGifAbnormality::CropToSize(int Width, int Height)
{
    if (Width <= 0 || Height <= 0 || SourcePicture.Empty())
        return;
    TBitmap Cropped;
    Cropped.Assign(SourcePicture);
    Cropped.SetPixelFormat(pf24bit);
    if (!CropToAspectRatio(Cropped, Width, Height, false))
        return;
    // The base is made once from the full-colour crop (not from a copy reduced
    // to 256 colours); the source stays uncropped for "最佳" and "最大".
    MakeBasePictureFrom(Cropped, Width, Height);
    RunFlashStyle();
    ShowStatus();
}

void TfmGifAbnormality::BtnSelPicClick()
{
    if (!ChooseAuxiliaryPicture())
        return;
    RunFlashStyle();
    ShowStatus();
}

void TfmGifAbnormality::ChangeSpeed(bool Faster)
{
    TGifPicture *Gif = Animation();
    if (!Gif || Gif->Frames().ItemCount() < 1)
        return;
    ImageView->StopAnimation();
    ScaleGifDelays(*Gif, Faster);
    ImageView->StartAnimation();
    ShowStatus();
}

void TfmGifAbnormality::SaveClick()
{
    TGifPicture *Gif = Animation();
    if (!Gif) {
        ShowEffectMessage(NoStyle);
        return;
    }
    QString FileName;
    int Quality = 0;
    bool KeepExif = false;
    if (ShowSavePictureDialog(nullptr, QString(), QStringLiteral("保存非主流闪图..."), QStringLiteral("GIF动画|*.gif"),
                              QString(), false, false, 0, FileName, Quality, KeepExif) != spSaveAs ||
        FileName.isEmpty() || !ConfirmOverwrite(FileName))
        return;
    if (!Gif->SaveToWideFile(FileName))
        ShowEffectMessage(QStringLiteral("保存文件失败！"));
}

void TfmGifAbnormality::ShareClick()
{
    TGifPicture *Gif = Animation();
    if (!Gif) {
        ShowEffectMessage(NoStyle);
        return;
    }
    const QString File = WorkFolderWithSlash() + QStringLiteral("p2qq.gif");
    if (Gif->SaveToWideFile(File))
        CopyFileToQQ(File);
}

void TfmGifAbnormality::TestClick()
{
    const QString File = ProgramFolderWithSlash() + QStringLiteral("gif/test.txt");
    if (QFileInfo(File).isFile())
        LoadFlashStyleFile(File);
}

// ---- store page ----

QString TfmGifAbnormality::LocalStylesPage()
{
    return OwnMaterialPage(QStringLiteral("GifStyle.htm"));
}

QString TfmGifAbnormality::ShippedStyleFile(const QString &Name)
{
    // The name comes from a page: it stays inside the styles' folder.
    const QString Folder = ProgramFolderWithSlash() + QStringLiteral("gif/frm");
    const QString File = PathInsideFolder(Folder, Folder + QLatin1Char('/') + Name);
    return !File.isEmpty() && QFileInfo(File).isFile() ? File : QString();
}

void TfmGifAbnormality::OpenStorePage()
{
    OpenStoreList(
        Browser, 8, StoreAddress, PageAddress,
        [this](const QString &Page, const QString &Target) { return BrowserBeforeNavigate2(Page, Target); },
        OwnMaterialPageAddress(LocalStylesPage()));
}

bool TfmGifAbnormality::BrowserBeforeNavigate2(const QString &Page, const QString &Target)
{
    if (FDownloading)
        return true;
    // The program's own page lists the styles shipped with the program.
    const bool Own = IsOwnMaterialPage(Page, LocalStylesPage());
    return RunStorePageCommand(
        Page, Target,
        [this, Own](const TOvixURLCommand &Command) {
            const auto &P = Command.Params;
            if (Command.Command == 100) {
                FDownloading = true;
                QString File;
                const bool Ok = DownloadStoreMaterial(Command, QStringLiteral("非主流闪图"), File);
                FDownloading = false;
                if (Ok)
                    LoadFlashStyleFile(File);
            } else if (Command.Command == 101) {
                Panel_2->setText(QStringLiteral("%1：%2 个闪图样式").arg(AnsiToWide(P[0]), AnsiToWide(P[1])));
            } else if (Command.Command == 102 && Own) {
                const QString File = ShippedStyleFile(AnsiToWide(P[0]));
                if (!File.isEmpty())
                    LoadFlashStyleFile(File);
            } else if (Command.Command == 199) {
                OpenStorePage();
            }
            BtnQuick->setFocus();
        },
        Own);
}

bool TfmGifAbnormality::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelImg && Event->type() == QEvent::Resize)
        LayoutPreview();
    return TForm::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- entry

void ShowGifAbnormalityDialog(const TBitmap &Picture)
{
    if (Picture.Empty())
        return;
    GifFrameQuantizer = [](TBitmap &Frame) { ExternalColorQuantize(&Frame); };
    TfmGifAbnormality Form;
    Form.OpenStorePage();
    Form.SourcePicture.Assign(Picture);
    Form.SourcePicture.SetPixelFormat(pf24bit);
    Form.MakeBasePicture(520);
    Form.RunFlashStyle();
    Form.ShowStatus();
    CentreGifWindow(Form);
    Form.ShowModal();
}

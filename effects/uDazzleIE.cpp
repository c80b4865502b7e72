#include "effects/uDazzleIE.h"

#include "core/uServiceConfig.h"
#include "core/uZyBaseLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffLibState.h"
#include "effects/uHiddenPicture.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/rtl/StringList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Source fitted into W x H (never enlarged) into Dest; false when it has no size.
bool FitInto(TBitmap &Source, TBitmap &Dest, int W, int H)
{
    int FW = 0, FH = 0;
    if (!FitGraphicSize(Source, W, H, FW, FH) || FW <= 0 || FH <= 0)
        return false;
    ResizeBitmapTo(Source, Dest, FW, FH);
    return true;
}

// A line edit whose double click runs OnDoubleClick.
class TPicFileEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *Event) override
    {
        if (OnDoubleClick)
            OnDoubleClick();
        else
            QLineEdit::mouseDoubleClickEvent(Event);
    }
};

} // namespace

bool MakeBlackWhiteMagic(TBitmap &Bitmap)
{
    try {
        if (!EffIs24(Bitmap))
            return false;
        TBitmap Turned;
        Turned.Assign(Bitmap);
        if (HostImageCommand(Turned, "4,180,0,0") == 0 || Turned.Width() != Bitmap.Width() ||
            Turned.Height() != Bitmap.Height() || Turned.PixelFormat() != pf24bit)
            return false;
        for (int Y = 0; Y < Bitmap.Height(); ++Y) {
            uint8_t *Out = Bitmap.ScanLine(Y);
            const uint8_t *In = Turned.ScanLine(Y);
            for (int X = Y % 2; X < Bitmap.Width(); X += 2)
                std::copy(In + X * 3, In + X * 3 + 3, Out + X * 3);
        }
        return true;
    } catch (...) {
        return false;
    }
}

TfmDazIEConfig::TfmDazIEConfig(TBitmap &Source, int Kind)
    : TEffForm(QStringLiteral("fmDazIEConfig"), QStringLiteral("IE魔图"), 491, 460), FSource(Source),
      FKind(Kind)
{
    // Owned by nothing: the dialog stands on its own.
    setParent(nullptr, windowFlags() | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    NewPreviewPanel(477, 293);
    SetPanelColour(*PanelAfter, 255, 255, 255);
    FBox = QSize(PanelAfter->width() - 8, PanelAfter->height() - 8);

    PanelIEHide = new TPanelZy(Body);
    PanelIEHide->setObjectName(QStringLiteral("PanelIEHide"));
    auto *PicFile = new TPicFileEdit(PanelIEHide);
    EditPicFile = PicFile;
    EditPicFile->setObjectName(QStringLiteral("EditPicFile"));
    EditPicFile->setReadOnly(true);
    BtnSelImg = NewButton(QStringLiteral("BtnSelImg"), QStringLiteral(".."));
    BtnSelImg->setParent(PanelIEHide);
    BtnSelImg->setFixedWidth(28);
    gbHideSetup = new QGroupBox(QStringLiteral("隐藏图设置"), PanelIEHide);
    gbHideSetup->setObjectName(QStringLiteral("gbHideSetup"));
    cbbSilk = new QComboBox(gbHideSetup);
    cbbSilk->setObjectName(QStringLiteral("cbbSilk"));
    cbbSilk->addItems({QStringLiteral("保持原色"), QStringLiteral("转变成黑白图片"), QStringLiteral("转变成褐色图片"),
                       QStringLiteral("转变成紫色图片"), QStringLiteral("转变成湖蓝色图片")});
    tbHideLight = NewTrack(QStringLiteral("tbHideLight"), 0, 100, 30, 5);
    tbHideLight->setParent(gbHideSetup);
    lblEffectValue = NewLabel(QStringLiteral("lblEffectValue"), QStringLiteral("亮度：-30"));
    lblEffectValue->setParent(gbHideSetup);
    gbHideContent = new QGroupBox(QStringLiteral("隐藏内容"), PanelIEHide);
    gbHideContent->setObjectName(QStringLiteral("gbHideContent"));
    cbChangePic = new QRadioButton(QStringLiteral("隐藏原图"), gbHideContent);
    cbChangePic->setObjectName(QStringLiteral("cbChangePic"));
    cbChangePic->setChecked(true);
    rbHideSelected = new QRadioButton(QStringLiteral("隐藏选择图"), gbHideContent);
    rbHideSelected->setObjectName(QStringLiteral("rbHideSelected"));
    cbRunIE = new QCheckBox(QStringLiteral("保存后运行IE"), Body);
    cbRunIE->setObjectName(QStringLiteral("cbRunIE"));
    cbRunIE->setChecked(true);
    BtnHelp = NewButton(QStringLiteral("BtnHelp"), QStringLiteral("帮助(&H)"));
    BtnSave = NewButton(QStringLiteral("BtnSave"), QStringLiteral("保存(&S)"));
    BtnExit = NewButton(QStringLiteral("BtnExit"), QStringLiteral("退出(&X)"), mrCancel);
    BtnSave->setDefault(true);

    auto *Setup = new QGridLayout(gbHideSetup);
    Setup->addWidget(cbbSilk, 0, 0, 1, 2);
    Setup->addWidget(lblEffectValue, 1, 0);
    Setup->addWidget(tbHideLight, 1, 1);
    auto *Content = new QVBoxLayout(gbHideContent);
    Content->addWidget(cbChangePic);
    Content->addWidget(rbHideSelected);
    auto *Hide = new QGridLayout(PanelIEHide);
    Hide->setContentsMargins(0, 0, 0, 0);
    Hide->addWidget(new QLabel(QStringLiteral("选择图片"), PanelIEHide), 0, 0);
    Hide->addWidget(EditPicFile, 0, 1);
    Hide->addWidget(BtnSelImg, 0, 2);
    Hide->addWidget(gbHideSetup, 1, 0, 1, 2);
    Hide->addWidget(gbHideContent, 1, 2);
    Hide->setColumnStretch(1, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(cbRunIE);
    Buttons->addStretch();
    Buttons->addWidget(BtnHelp);
    Buttons->addWidget(BtnSave);
    Buttons->addWidget(BtnExit);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(PanelAfter, 0, Qt::AlignHCenter);
    Layout->addWidget(PanelIEHide);
    Layout->addStretch();
    Layout->addLayout(Buttons);

    connect(BtnSelImg, &QPushButton::clicked, this, &TfmDazIEConfig::BtnSelImgClick);
    PicFile->OnDoubleClick = [this] { BtnSelImgClick(); };
    connect(tbHideLight, &QSlider::valueChanged, this, [this] { PreviewHidden(); });
    connect(cbbSilk, &QComboBox::currentIndexChanged, this, [this] {
        FDarkened.Assign(nullptr);
        PreviewHidden();
    });
    connect(cbChangePic, &QRadioButton::toggled, this, [this] {
        if (FReady)
            RebuildComposition();
    });
    connect(BtnSave, &QPushButton::clicked, this, &TfmDazIEConfig::BtnSaveClick);
    connect(BtnHelp, &QPushButton::clicked, this, &TfmDazIEConfig::BtnHelpClick);
    ApplyEffSkin();

    // The source fitted into the preview box, the image centred in the panel.
    if (FitInto(FSource, FPreview, FBox.width(), FBox.height())) {
        if (FKind == 0)
            MakeBlackWhiteMagic(FPreview);
        ShowPreviewBitmap(*ImageAfterChange, FPreview);
        ImageAfterChange->setGeometry((PanelAfter->width() - FPreview.Width()) / 2,
                                      (PanelAfter->height() - FPreview.Height()) / 2, FPreview.Width(),
                                      FPreview.Height());
    }
    if (FKind == 1) {
        SetCaption(QStringLiteral("Ovix - IE 隐藏图"));
        FChosen.SetPixelFormat(pf24bit);
        FComposition.SetPixelFormat(pf24bit);
    } else {
        PanelIEHide->hide();
        resize(width(), height() - PanelIEHide->sizeHint().height() - 2);
        SetCaption(QStringLiteral("Ovix - IE 黑白魔图"));
        BtnSave->setText(QStringLiteral("保存退出"));
    }
}

TBitmap &TfmDazIEConfig::VisiblePicture()
{
    return cbChangePic->isChecked() ? FChosen : FSource;
}

TBitmap &TfmDazIEConfig::HiddenPicture()
{
    return cbChangePic->isChecked() ? FSource : FChosen;
}

bool TfmDazIEConfig::ChoosePicture(const QString &FileName)
{
    TBitmap Loaded;
    if (!HostLoadImage(Loaded, FileName)) {
        ShowEffectMessage(QStringLiteral("无法打开选择的图片文件！"));
        return false;
    }
    FChosen.Assign(Loaded);
    RebuildComposition();
    EditPicFile->setText(FileName);
    return true;
}

void TfmDazIEConfig::BtnSelImgClick()
{
    try {
        QString Name;
        if (!HostFileDialog(Name, nullptr) || Name.isEmpty())
            return;
        ChoosePicture(Name);
    } catch (...) {
        SetModalResult(mrCancel);
    }
}

void TfmDazIEConfig::RebuildComposition()
{
    TBitmap &Visible = VisiblePicture();
    TBitmap &Hidden = HiddenPicture();
    if (!FitInto(Visible, FComposition, FBox.width(), FBox.height()) || Hidden.Empty())
        return;
    TBitmap Small;
    const int HW = std::max(1, EffRound(double(Hidden.Width()) * FComposition.Width() / Visible.Width()));
    const int HH = std::max(1, EffRound(double(Hidden.Height()) * FComposition.Height() / Visible.Height()));
    ResizeBitmapTo(Hidden, Small, HW, HH);
    EmbedHiddenPicture(FComposition, Small);
    FReady = true;
    FDarkened.Assign(nullptr);
    PreviewHidden();
    ImageAfterChange->setGeometry((PanelAfter->width() - FComposition.Width()) / 2,
                                  (PanelAfter->height() - FComposition.Height()) / 2, FComposition.Width(),
                                  FComposition.Height());
}

// The composition darkened by the lightness is kept until the lightness
// changes or a picture or colour option is chosen; the toning always starts
// from it, so every choice redraws and nothing is toned twice.
void TfmDazIEConfig::PreviewHidden()
{
    const int Light = tbHideLight->value();
    lblEffectValue->setText(QStringLiteral("亮度：-%1").arg(Light));
    if (FKind != 1 || !FReady)
        return;
    if (FDarkened.Empty() || FLastLight != -Light) {
        FDarkened.Assign(FComposition);
        try {
            if (Light != 0)
                HostImageCommand(FDarkened, AnsiString("4,0,0,") + std::to_string(-Light));
        } catch (...) {
            SetModalResult(mrCancel);
            return;
        }
        FLastLight = -Light;
    }
    FPreview.Assign(FDarkened);
    FinishHiddenComposition(FComposition, FPreview, cbbSilk->currentIndex());
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
}

bool TfmDazIEConfig::MakeResult(TBitmap &Result)
{
    if (FKind == 1) {
        if (!FReady) {
            ShowEffectMessage(QStringLiteral("还没有选择另一图片！"));
            return false;
        }
        TBitmap &Visible = VisiblePicture();
        CopyBitmap24(Visible, Result);
        EmbedHiddenPicture(Result, HiddenPicture());
        if (tbHideLight->value() != 0)
            HostImageCommand(Result, AnsiString("4,0,0,") + std::to_string(-tbHideLight->value()));
        TBitmap Plain;
        CopyBitmap24(Visible, Plain);
        FinishHiddenComposition(Plain, Result, cbbSilk->currentIndex());
        return true;
    }
    CopyBitmap24(FSource, Result);
    if (!MakeBlackWhiteMagic(Result)) {
        ShowEffectMessage(QStringLiteral("保存时出现错误！"));
        return false;
    }
    return true;
}

QString TfmDazIEConfig::DemoPageFile()
{
    return EffHostFolder() + QStringLiteral("TmpIETest.htm");
}

QString TfmDazIEConfig::DemoPage(int Kind, const QString &PictureFile)
{
    // The community site is linked only where the host configured it.
    const QString Folder = EffHostFolder();
    const QString Community =
        IsServiceConfigured(TOnlineService::osCommunity, Folder)
            ? QStringLiteral("，欢迎访问<a href=\"%1\">Ovix部落</a>")
                  .arg(ReadServiceValue(Folder, QStringLiteral("Ovix.ini"), QStringLiteral("WebAlbum"),
                                        QStringLiteral("CommunityAddress"))
                           .toHtmlEscaped())
            : QString();
    return QStringLiteral("<html><body><center><h2>IE 趣味图片效果演示</h2>使用Ctrl+A全选网页后即可看到") +
           (Kind == 1 ? QStringLiteral("隐藏图片") : QStringLiteral("彩色图片")) + Community +
           QStringLiteral("<hr><img src=\"%1\"></center></body></html>").arg(PictureFile.toHtmlEscaped());
}

void TfmDazIEConfig::BtnSaveClick()
{
    try {
        TBitmap Result;
        if (!MakeResult(Result))
            return;
        QString Name = QStringLiteral("Portable 网络图形(*.png)|*.png|CompuServe GIF 图形(*.gif)|*.gif");
        if (!HostFileDialog(Name, &Result))
            return;
        if (cbRunIE->isChecked() && !Name.isEmpty()) {
            TStringList Page;
            Page.Add(WideToAnsi(DemoPage(FKind, Name)));
            Page.SaveToFile(DemoPageFile());
            ExecuteFileW(DemoPageFile(), QStringLiteral("open"), QString(), QString(), 3);
        }
        if (FKind == 0)
            SetModalResult(mrOk);
    } catch (...) {
        SetModalResult(mrCancel);
    }
}

void TfmDazIEConfig::BtnHelpClick()
{
    const QString Crlf = QStringLiteral("\r\n");
    const QChar Wide(0x3000);
    const QString Pad = QString(Wide) + QStringLiteral("  ");
    QStringList Lines;
    if (FKind == 1) {
        const QString Rule(75, QLatin1Char('-'));
        Lines << QStringLiteral("IE 隐藏图") << QString() << Rule
              << QString(2, Wide) + QStringLiteral("把一张图片隐藏在另一张图片内，当在IE（FireFox中无效）中浏览时，")
              << QStringLiteral("选择Ctrl+A全选后，隐藏的图片将自动显示出来。") << QString() << QStringLiteral("注意：")
              << QStringLiteral("1、此类图片建议使用PNG或GIF格式保存，由于GIF是256色图片，保存后可能")
              << Pad + QStringLiteral("出现失真，但文件较小；")
              << QStringLiteral("2、为获得更好效果，前景图片应选择色彩丰富，内容比较复杂的图片，反则")
              << Pad + QStringLiteral("隐藏图片应选择亮度低，内容简单的图片，适当降低亮度获得更好效果；")
              << QStringLiteral("3、由于用于网络上使用，建议选择的图片不要太大；") << Rule;
    } else {
        const QString Rule(76, QLatin1Char('-'));
        Lines << QStringLiteral("IE 黑白魔图") << QString() << Rule
              << QString(2, Wide) + QStringLiteral("把一张图片处理成接近黑白，当在IE（FireFox中无效）中浏览时，选择")
              << QStringLiteral("Ctrl+A全选后，图片将转变为彩色。") << QString() << QStringLiteral("注意：")
              << QStringLiteral("1、此类图片建议使用PNG或GIF格式保存，由于GIF是256色图片，保存后可能")
              << Pad + QStringLiteral("出现失真，但文件较小。") << QStringLiteral("2、由于用于网络上使用，建议选择的图片不要太大；")
              << Rule;
    }
    ShowEffectMessage(Lines.join(Crlf) + Crlf);
}

bool ShowDazzleIEDialog(int Kind, TBitmap &Bitmap)
{
    try {
        TfmDazIEConfig Form(Bitmap, Kind >= 202 ? Kind - 202 : Kind);
        Form.ShowModal();
    } catch (...) {
    }
    return false;
}

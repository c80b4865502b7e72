#include "viewer/tools/uDelBackground.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "processing/views/PixKitView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const AnsiString DelBackSection = "FreeCrop";
QPointer<TfmDelBackground> RunningDelBackground;

} // namespace

TDelBackgroundSettings LoadDelBackgroundSettings(const QString &IniFile)
{
    TDelBackgroundSettings S;
    try {
        TmhQuickIni Ini(IniFile);
        S.Mode = std::clamp(Ini.ReadInteger(DelBackSection, "DelBgMode", 0), 0, 2);
        S.Zone = std::clamp(Ini.ReadInteger(DelBackSection, "DelBgZone", 1), 0, 1);
        S.Feather = Ini.ReadInteger(DelBackSection, "DelBgCbF", 1) != 0;
        S.FeatherRadius = std::clamp(Ini.ReadInteger(DelBackSection, "DelBgFeather", 5), 0, 255);
        try {
            S.FillColor = StringToColor(Ini.ReadString(DelBackSection, "DelBgFillClr", "clWhite"));
        } catch (...) {
        }
        S.Blur = std::clamp(Ini.ReadInteger(DelBackSection, "DelBgBlur", 5), 0, 255);
        S.ColorBlur = Ini.ReadInteger(DelBackSection, "FeatherClr", 1) != 0;
    } catch (...) {
    }
    return S;
}

void SaveDelBackgroundSettings(const QString &IniFile, const TDelBackgroundSettings &S)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(DelBackSection, "DelBgMode", S.Mode);
        Ini.WriteInteger(DelBackSection, "DelBgZone", S.Zone);
        Ini.WriteInteger(DelBackSection, "DelBgCbF", S.Feather ? 1 : 0);
        Ini.WriteInteger(DelBackSection, "DelBgFeather", S.FeatherRadius);
        Ini.WriteString(DelBackSection, "DelBgFillClr", ColorToString(S.FillColor));
        Ini.WriteInteger(DelBackSection, "DelBgBlur", S.Blur);
        Ini.WriteInteger(DelBackSection, "FeatherClr", S.ColorBlur ? 1 : 0);
    } catch (...) {
    }
}

void ApplyDelBackground(TPixKitView &View, const TDelBackgroundSettings &S)
{
    // Cut-away keeps the selection and clears the rest; fill and blur act on
    // the selection. Turn it over where the background is the other side.
    const bool Invert = (S.Mode == 0 && S.Zone == 0) || (S.Mode != 0 && S.Zone == 1);
    if (Invert)
        View.InvertSelection();
    if (S.Feather && S.FeatherRadius > 0)
        View.FeatherSelection(S.FeatherRadius);
    TPixKitProc &Proc = View.Proc();
    switch (S.Mode) {
    case 0:
        Proc.CropSel(true);
        View.DeSelect();
        break;
    case 1: Proc.Fill(PxTColorToRGB(S.FillColor)); break;
    default:
        Proc.Blur(S.Blur);
        if (!S.ColorBlur)
            Proc.ConvertToGray();
        break;
    }
    if (Invert && View.Selected())
        View.InvertSelection();
}

TfmDelBackground::TfmDelBackground(TPixKitView &View, QWidget *Parent) : TForm(Parent), FView(View)
{
    setObjectName(QStringLiteral("fmDelBackground"));
    SetCaption(QStringLiteral("去背景"));
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Column = new QVBoxLayout(Central);
    auto Radio = [](QWidget *Parent, QLayout *Layout, const char *Name, const char *Caption) {
        auto *R = new QRadioButton(QString::fromUtf8(Caption), Parent);
        R->setObjectName(QString::fromLatin1(Name));
        Layout->addWidget(R);
        return R;
    };
    rgMode = new QGroupBox(QStringLiteral("去背景模式"), Central);
    rgMode->setObjectName(QStringLiteral("rgMode"));
    auto *ModeRow = new QHBoxLayout(rgMode);
    rbModeCut = Radio(rgMode, ModeRow, "rbModeCut", "裁剪");
    rbModeFill = Radio(rgMode, ModeRow, "rbModeFill", "填充颜色");
    rbModeBlur = Radio(rgMode, ModeRow, "rbModeBlur", "模糊虚化");
    Column->addWidget(rgMode);
    rgZone = new QGroupBox(QStringLiteral("背景区域"), Central);
    rgZone->setObjectName(QStringLiteral("rgZone"));
    auto *ZoneRow = new QHBoxLayout(rgZone);
    rbZoneSel = Radio(rgZone, ZoneRow, "rbZoneSel", "当前选取区域");
    rbZoneRest = Radio(rgZone, ZoneRow, "rbZoneRest", "未选取区域");
    Column->addWidget(rgZone);

    GroupOptions = new QGroupBox(Central);
    GroupOptions->setObjectName(QStringLiteral("GroupOptions"));
    auto *Options = new QVBoxLayout(GroupOptions);
    auto *FeatherRow = new QHBoxLayout;
    cbFeather = new QCheckBox(QStringLiteral("边缘羽化"), GroupOptions);
    cbFeather->setObjectName(QStringLiteral("cbFeather"));
    TrackFeather = new QSlider(Qt::Horizontal, GroupOptions);
    TrackFeather->setObjectName(QStringLiteral("TrackFeather"));
    TrackFeather->setRange(0, 255);
    TrackFeather->setSingleStep(5);
    TrackFeather->setPageStep(5);
    LabelFeather = new QLabel(GroupOptions);
    LabelFeather->setMinimumWidth(50);
    FeatherRow->addWidget(cbFeather);
    FeatherRow->addWidget(TrackFeather, 1);
    FeatherRow->addWidget(LabelFeather);
    Options->addLayout(FeatherRow);
    PageOptions = new QStackedWidget(GroupOptions);
    PageOptions->setObjectName(QStringLiteral("PageOptions"));
    auto *FillPage = new QGroupBox(QStringLiteral("填充颜色"), PageOptions);
    auto *FillRow = new QHBoxLayout(FillPage);
    PanelFillColor = new QPushButton(FillPage);
    PanelFillColor->setObjectName(QStringLiteral("PanelFillColor"));
    PanelFillColor->setFixedSize(60, 22);
    FillRow->addWidget(PanelFillColor);
    FillRow->addStretch(1);
    auto *BlurPage = new QGroupBox(QStringLiteral("模糊虚化"), PageOptions);
    auto *BlurColumn = new QVBoxLayout(BlurPage);
    auto *BlurRow = new QHBoxLayout;
    SliderBlur = new QSlider(Qt::Horizontal, BlurPage);
    SliderBlur->setObjectName(QStringLiteral("SliderBlur"));
    SliderBlur->setRange(0, 255);
    LabelBlur = new QLabel(BlurPage);
    LabelBlur->setMinimumWidth(70);
    BlurRow->addWidget(SliderBlur, 1);
    BlurRow->addWidget(LabelBlur);
    BlurColumn->addLayout(BlurRow);
    auto *KindRow = new QHBoxLayout;
    rbColor = Radio(BlurPage, KindRow, "rbColor", "彩色虚化");
    rbBW = Radio(BlurPage, KindRow, "rbBW", "黑白虚化");
    BlurColumn->addLayout(KindRow);
    PageOptions->addWidget(FillPage);
    PageOptions->addWidget(BlurPage);
    Options->addWidget(PageOptions);
    Column->addWidget(GroupOptions);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("确定"), Central);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), Central);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setDefault(true);
    SetCancelButton(btnCancel);
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Column->addLayout(Buttons);
    Column->addStretch(1);
    resize(380, 220);

    for (QRadioButton *R : {rbModeCut, rbModeFill, rbModeBlur})
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                rgModeClick();
        });
    connect(cbFeather, &QCheckBox::toggled, this, [this] { cbFeatherClick(); });
    connect(TrackFeather, &QSlider::valueChanged, this, [this] { TrackFeatherChange(); });
    connect(SliderBlur, &QSlider::valueChanged, this, [this] { TrackFeatherChange(); });
    connect(PanelFillColor, &QPushButton::clicked, this, [this] { PanelFillColorClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmDelBackground::SetSettings(const TDelBackgroundSettings &S)
{
    (S.Mode == 1 ? rbModeFill : S.Mode == 2 ? rbModeBlur : rbModeCut)->setChecked(true);
    (S.Zone == 0 ? rbZoneSel : rbZoneRest)->setChecked(true);
    cbFeather->setChecked(S.Feather);
    TrackFeather->setValue(S.FeatherRadius);
    SliderBlur->setValue(S.Blur);
    (S.ColorBlur ? rbColor : rbBW)->setChecked(true);
    SetFillColor(S.FillColor);
    TrackFeatherChange();
    rgModeClick();
    cbFeatherClick();
}

TDelBackgroundSettings TfmDelBackground::Settings() const
{
    TDelBackgroundSettings S;
    S.Mode = rbModeFill->isChecked() ? 1 : rbModeBlur->isChecked() ? 2 : 0;
    S.Zone = rbZoneSel->isChecked() ? 0 : 1;
    S.Feather = cbFeather->isChecked();
    S.FeatherRadius = TrackFeather->value();
    S.FillColor = FFill;
    S.Blur = SliderBlur->value();
    S.ColorBlur = !rbBW->isChecked();
    return S;
}

void TfmDelBackground::rgModeClick()
{
    const int Mode = rbModeFill->isChecked() ? 1 : rbModeBlur->isChecked() ? 2 : 0;
    PageOptions->setVisible(Mode != 0);
    if (Mode != 0)
        PageOptions->setCurrentIndex(Mode - 1);
    GroupOptions->setFixedHeight(Mode == 0 ? 69 : 165);
    resize(width(), Mode == 0 ? 220 : 316);
}

void TfmDelBackground::cbFeatherClick()
{
    TrackFeather->setEnabled(cbFeather->isChecked());
}

void TfmDelBackground::TrackFeatherChange()
{
    LabelFeather->setText(QStringLiteral("%1 px").arg(TrackFeather->value()));
    LabelBlur->setText(QStringLiteral("强度：%1").arg(SliderBlur->value()));
}

void TfmDelBackground::SetFillColor(TColor Color)
{
    FFill = Color;
    PanelFillColor->setStyleSheet(QStringLiteral("background: %1;").arg(TColorToQColor(Color).name()));
}

void TfmDelBackground::PanelFillColorClick()
{
    TColor Chosen = FFill;
    if (PickColor(FFill, Chosen))
        SetFillColor(Chosen);
}

void TfmDelBackground::btnOKClick()
{
    ApplyDelBackground(FView, Settings());
    SetModalResult(mrOk);
}

TfmDelBackground *DelBackgroundDialog()
{
    return RunningDelBackground.data();
}

bool ShowDelBackgroundDialog(TPixKitView &View)
{
    const QString IniFile = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
    TfmDelBackground Dialog(View);
    ApplySkin(&Dialog, true);
    Dialog.SetSettings(LoadDelBackgroundSettings(IniFile));
    RunningDelBackground = &Dialog;
    const bool Ok = Dialog.ShowModal() == mrOk;
    RunningDelBackground = nullptr;
    if (Ok)
        SaveDelBackgroundSettings(IniFile, Dialog.Settings());
    return Ok;
}

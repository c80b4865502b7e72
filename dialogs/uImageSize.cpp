#include "dialogs/uImageSize.h"

#include "core/mhQuickIni.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uLibState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

TImageSizeState ImageSizeState;

namespace {

int Round(double X)
{
    return int(std::lround(X));
}

} // namespace

QString FormatEstimateSize(int64_t Size)
{
    if (Size >= 1048576)
        return QString::asprintf("%.2f MB\r\n", double(Size) / 1048576);
    if (Size >= 1024)
        return QString::asprintf("%.2f KB\r\n", double(Size) / 1024);
    return QString::asprintf("%d Byte\r\n", int(Size));
}

TfmImageSize::TfmImageSize() : TLibForm(QStringLiteral("fmImageSize"), QStringLiteral("调整图像大小"))
{
    auto Radio = [this](QRadioButton *&R, const char *Name, const QString &Text, int Tag) {
        R = new QRadioButton(Text, Body);
        R->setObjectName(QString::fromLatin1(Name));
        ::SetTag(R, Tag);
        connect(R, &QRadioButton::clicked, this, [this, Tag] { rbModeClick(Tag); });
    };
    Radio(rbScale, "rbScale", QStringLiteral("按比例"), 0);
    Radio(rbPixel, "rbPixel", QStringLiteral("按像素"), 1);
    Radio(rbInch, "rbInch", QStringLiteral("按英寸"), 2);
    Radio(rbCM, "rbCM", QStringLiteral("按厘米"), 3);
    GroupBox1 = new QGroupBox(QStringLiteral("新图片大小"), Body);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto Spin = [this](QDoubleSpinBox *&S, const char *Name) {
        S = new QDoubleSpinBox(GroupBox1);
        S->setObjectName(QString::fromLatin1(Name));
        S->setDecimals(0);
        S->setRange(1, 9999);
        S->setSingleStep(5);
        S->installEventFilter(this);
        S->findChild<QLineEdit *>()->installEventFilter(this);
    };
    Spin(SpinWidth, "SpinWidth");
    Spin(SpinHeight, "SpinHeight");
    Spin(SpinDPI, "SpinDPI");
    SpinDPI->setRange(1, 5000);
    SpinDPI->setSingleStep(10);
    SpinDPI->setValue(300);
    auto Unit = [this](QLabel *&L, const char *Name, const QString &Text) {
        L = new QLabel(Text, GroupBox1);
        L->setObjectName(QString::fromLatin1(Name));
    };
    Unit(Label3, "Label3", QStringLiteral("%"));
    Unit(Label4, "Label4", QStringLiteral("%"));
    Unit(lblDPI, "lblDPI", QStringLiteral("DPI"));
    cbSelPix = new QComboBox(GroupBox1);
    cbSelPix->setObjectName(QStringLiteral("cbSelPix"));
    cbSelPix->addItems({QStringLiteral("常用尺寸"), QStringLiteral("128"), QStringLiteral("204"), QStringLiteral("320"),
                        QStringLiteral("640"), QStringLiteral("720"), QStringLiteral("800"),
                        QStringLiteral("---------"), QStringLiteral("1024"), QStringLiteral("1280"),
                        QStringLiteral("1440"), QStringLiteral("1600")});
    auto *Grid = new QGridLayout(GroupBox1);
    Grid->addWidget(new QLabel(QStringLiteral("宽度"), GroupBox1), 0, 0);
    Grid->addWidget(SpinWidth, 0, 1);
    Grid->addWidget(Label3, 0, 2);
    Grid->addWidget(new QLabel(QStringLiteral("高度"), GroupBox1), 1, 0);
    Grid->addWidget(SpinHeight, 1, 1);
    Grid->addWidget(Label4, 1, 2);
    Grid->addWidget(lblDPI, 2, 0);
    Grid->addWidget(SpinDPI, 2, 1);
    Grid->addWidget(cbSelPix, 2, 1);
    Grid->setColumnStretch(1, 1);
    cbKeepScale = new QCheckBox(QStringLiteral("保持原图的长宽比例"), Body);
    cbKeepScale->setObjectName(QStringLiteral("cbKeepScale"));
    cbbConvertType = new QComboBox(Body);
    cbbConvertType->setObjectName(QStringLiteral("cbbConvertType"));
    cbbConvertType->addItems({QStringLiteral("高质量(推荐)"), QStringLiteral("快速")});
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"), mrOk);
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnEvaluate = NewButton(QStringLiteral("BtnEvaluate"), QStringLiteral("预估大小"));
    Button1 = NewButton(QStringLiteral("Button1"), QStringLiteral("批量压缩"));
    BtnOK->setDefault(true);
    auto *Modes = new QHBoxLayout;
    for (QRadioButton *R : {rbScale, rbPixel, rbInch, rbCM})
        Modes->addWidget(R);
    auto *Convert = new QHBoxLayout;
    Convert->addWidget(new QLabel(QStringLiteral("缩放算法："), Body));
    Convert->addWidget(cbbConvertType, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnEvaluate);
    Buttons->addWidget(Button1);
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Modes);
    Layout->addWidget(GroupBox1);
    Layout->addWidget(cbKeepScale);
    Layout->addLayout(Convert);
    Layout->addLayout(Buttons);
    connect(SpinWidth, &QDoubleSpinBox::valueChanged, this, [this] { SpinChange(SpinWidth); });
    connect(SpinHeight, &QDoubleSpinBox::valueChanged, this, [this] { SpinChange(SpinHeight); });
    connect(SpinDPI, &QDoubleSpinBox::valueChanged, this, &TfmImageSize::SpinDPIChange);
    connect(cbKeepScale, &QCheckBox::clicked, this, &TfmImageSize::cbKeepScaleClick);
    connect(cbSelPix, &QComboBox::activated, this, &TfmImageSize::cbSelPixChange);
    connect(BtnEvaluate, &QPushButton::clicked, this, &TfmImageSize::BtnEvaluateClick);
    connect(Button1, &QPushButton::clicked, this, [this] {
        Answer = -2;
        SetModalResult(7);
    });
    ApplySkin(true);
}

void TfmImageSize::SetUnits(const QString &Unit)
{
    Label3->setText(Unit);
    Label4->setText(Unit);
}

void TfmImageSize::SetDecimal(bool Decimal, double Step)
{
    // Inches and centimetres of a small picture lie below 1.
    for (QDoubleSpinBox *S : {SpinWidth, SpinHeight}) {
        S->setDecimals(Decimal ? 2 : 0);
        S->setMinimum(Decimal ? 0.01 : 1);
        S->setSingleStep(Step);
    }
}

void TfmImageSize::InitFromState()
{
    const TImageSizeState &St = ImageSizeState;
    FUpdating = true;
    SpinDPI->setValue(St.DPI);
    switch (St.Mode) {
    case 1:
        rbPixel->setChecked(true);
        SetDecimal(false, 5);
        SpinWidth->setValue(St.OrigWidth);
        SpinHeight->setValue(St.OrigHeight);
        SetUnits(QStringLiteral("px"));
        break;
    case 2:
        rbInch->setChecked(true);
        SetDecimal(true, 0.1);
        SpinWidth->setValue(double(St.OrigWidth) / St.DPI);
        SpinHeight->setValue(double(St.OrigHeight) / St.DPI);
        SetUnits(QStringLiteral("inch"));
        break;
    case 3:
        rbCM->setChecked(true);
        SetDecimal(true, 0.1);
        SpinWidth->setValue(St.OrigWidth * 2.54 / St.DPI);
        SpinHeight->setValue(St.OrigHeight * 2.54 / St.DPI);
        SetUnits(QStringLiteral("cm"));
        break;
    default:
        rbScale->setChecked(true);
        SetDecimal(false, 5);
        SpinWidth->setValue(St.ScaleW);
        SpinHeight->setValue(St.ScaleH);
        SetUnits(QStringLiteral("%"));
    }
    cbKeepScale->setChecked(St.KeepScale);
    FUpdating = false;
    TmhQuickIni Ini(LibIniFile("Ovix2.ini"));
    const int Type = Ini.ReadInteger("ImgSize", "Type", 0);
    QRadioButton *Checked = Type == 1 ? rbPixel : Type == 2 ? rbInch : Type == 3 ? rbCM : rbScale;
    Checked->setChecked(true);
    cbKeepScale->setChecked(Ini.ReadBool("ImgSize", "KeepScale", true));
    const int Func = Ini.ReadInteger("ImgSize", "ConvertFunc1", 0);
    cbbConvertType->setCurrentIndex(Func >= 0 && Func < cbbConvertType->count() ? Func : 0);
    rbModeClick(GetTag(Checked));
    UpdateCaption();
}

void TfmImageSize::TargetSize(int &W, int &H) const
{
    const TImageSizeState &St = ImageSizeState;
    const double SW = SpinWidth->value(), SH = SpinHeight->value(), D = SpinDPI->value();
    switch (St.Mode) {
    case 1:
        W = Round(SW);
        H = Round(SH);
        break;
    case 2:
        W = Round(SW * D);
        H = Round(SH * D);
        break;
    case 3:
        W = Round(SW * D / 2.54);
        H = Round(SH * D / 2.54);
        break;
    default:
        W = Round(St.OrigWidth * SW / 100);
        H = Round(St.OrigHeight * SH / 100);
    }
}

void TfmImageSize::UpdateCaption()
{
    int W = 0, H = 0;
    TargetSize(W, H);
    GroupBox1->setTitle(QString::asprintf("调整后：%d*%d", W, H));
}

void TfmImageSize::rbModeClick(int Tag)
{
    lblDPI->setVisible(Tag != 0);
    SpinDPI->setVisible(Tag == 2 || Tag == 3);
    cbSelPix->setVisible(Tag == 1);
    TImageSizeState &St = ImageSizeState;
    if (Tag == St.Mode)
        return;
    int W = 0, H = 0;
    TargetSize(W, H);
    St.Mode = Tag;
    lblDPI->setText(Tag == 1 ? QStringLiteral("较长边") : QStringLiteral("DPI"));
    const double D = SpinDPI->value();
    FUpdating = true;
    switch (Tag) {
    case 1:
        SetDecimal(false, 10);
        SpinWidth->setValue(W);
        SpinHeight->setValue(H);
        SetUnits(QStringLiteral("px"));
        break;
    case 2:
        SetDecimal(true, 0.1);
        SpinWidth->setValue(W / D);
        SpinHeight->setValue(H / D);
        SetUnits(QStringLiteral("inch"));
        break;
    case 3:
        SetDecimal(true, 0.1);
        SpinWidth->setValue(W * 2.54 / D);
        SpinHeight->setValue(H * 2.54 / D);
        SetUnits(QStringLiteral("cm"));
        break;
    default:
        SetDecimal(false, 5);
        SpinWidth->setValue(St.OrigWidth ? W * 100.0 / St.OrigWidth : 100);
        SpinHeight->setValue(St.OrigHeight ? H * 100.0 / St.OrigHeight : 100);
        SetUnits(QStringLiteral("%"));
    }
    FUpdating = false;
    UpdateCaption();
}

void TfmImageSize::SpinChange(QDoubleSpinBox *Spin)
{
    if (FUpdating)
        return;
    const TImageSizeState &St = ImageSizeState;
    if (cbKeepScale->isChecked()) {
        const bool IsWidth = Spin == SpinWidth;
        QDoubleSpinBox *Other = IsWidth ? SpinHeight : SpinWidth;
        const double ThisSide = IsWidth ? St.OrigWidth : St.OrigHeight;
        const double OtherSide = IsWidth ? St.OrigHeight : St.OrigWidth;
        const double V = Spin->value();
        FUpdating = true;
        if (St.Mode == 0)
            Other->setValue(V);
        else if (ThisSide > 0)
            Other->setValue(St.Mode == 1 ? double(Round(V * OtherSide / ThisSide)) : V * OtherSide / ThisSide);
        FUpdating = false;
    }
    UpdateCaption();
}

void TfmImageSize::cbKeepScaleClick()
{
    if (cbKeepScale->isChecked())
        SpinChange(SpinWidth);
}

void TfmImageSize::SpinDPIChange()
{
    if (!FUpdating)
        UpdateCaption();
}

void TfmImageSize::cbSelPixChange()
{
    bool Ok = false;
    const int Value = cbSelPix->currentText().toInt(&Ok);
    if (!Ok)
        return;
    const TImageSizeState &St = ImageSizeState;
    QDoubleSpinBox *Spin = St.OrigHeight < St.OrigWidth ? SpinWidth : SpinHeight;
    Spin->setValue(Value); // the change event runs the aspect rule
}

void TfmImageSize::BtnEvaluateClick()
{
    const TImageSizeState &St = ImageSizeState;
    int W = 0, H = 0;
    TargetSize(W, H);
    QString Text = QString::asprintf("目标转换尺寸：%d * %d，转换后：\r\n\r\n", W, H);
    if (St.EstimateFunc) {
        const QString Work = LibWorkFolder();
        const QString Folder = Work.endsWith(QLatin1Char('/')) ? Work : Work + QLatin1Char('/');
        const AnsiString Src = WideToAnsiPath(St.FileName);
        const int Kind = cbbConvertType->currentIndex();
        const uint8_t Type = GetFileTypeCode(Src);
        if (IsSavableFileType(Src) && Type != GetFileTypeCode("a.jpg")) {
            const QString Ext = St.FileName.mid(St.FileName.lastIndexOf(QLatin1Char('.')));
            const AnsiString Dest = WideToAnsiPath(Folder + QStringLiteral("~fsEvaluate") + Ext);
            Text += QStringLiteral("原格式文件大小：") +
                    FormatEstimateSize(St.EstimateFunc(St.Graphic, Dest.c_str(), Src.c_str(), W, H, Kind));
        }
        const AnsiString Jpeg = WideToAnsiPath(Folder + QStringLiteral("~fsEvaluate.jpg"));
        Text += QStringLiteral("Jpeg 文件大小：") +
                FormatEstimateSize(St.EstimateFunc(St.Graphic, Jpeg.c_str(), Src.c_str(), W, H, Kind));
    }
    ShowInfoBox(Text);
}

bool TfmImageSize::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
            SetModalResult(mrOk);
            return true;
        }
        const QString T = Key->text();
        const bool Digit = T.size() == 1 && T[0].isDigit();
        // Arrows and Tab keep the spin's own stepping; decimal spins take their point.
        const int K = Key->key();
        const bool Allowed = Digit || K == Qt::Key_Backspace || K == Qt::Key_Up || K == Qt::Key_Down ||
                             K == Qt::Key_Left || K == Qt::Key_Right || K == Qt::Key_Tab ||
                             (T == QStringLiteral(".") && Watched != SpinDPI &&
                              Watched != SpinDPI->findChild<QLineEdit *>() && SpinWidth->decimals() > 0);
        if (!Allowed)
            return true;
    }
    return TLibForm::eventFilter(Watched, Event);
}

int ShowImageSizeDialog(TOvixEstimateResizedSize EstimateFunc, void *Graphic, const QString &FileName, int &Width,
                        int &Height)
{
    TImageSizeState &St = ImageSizeState;
    St.OrigWidth = Width;
    St.OrigHeight = Height;
    St.EstimateFunc = EstimateFunc;
    St.Graphic = Graphic;
    St.FileName = FileName;
    TfmImageSize Form;
    Form.InitFromState();
    const int Result = Form.ShowModal();
    int Answer = Form.Answer == -2 ? -2 : Result == mrOk ? Form.cbbConvertType->currentIndex() : -1;
    St.KeepScale = Form.cbKeepScale->isChecked();
    St.ScaleW = Round(Form.SpinWidth->value());
    St.ScaleH = Round(Form.SpinHeight->value());
    {
        TmhQuickIni Ini(LibIniFile("Ovix2.ini"));
        Ini.WriteInteger("ImgSize", "Type", St.Mode >= 1 && St.Mode <= 3 ? St.Mode : 0);
        Ini.WriteBool("ImgSize", "KeepScale", St.KeepScale);
        Ini.WriteInteger("ImgSize", "ConvertFunc1", Form.cbbConvertType->currentIndex());
    }
    if (Answer == 0 || Answer == 1) {
        int W = 0, H = 0;
        Form.TargetSize(W, H);
        Width = W;
        Height = H;
    }
    return Answer;
}

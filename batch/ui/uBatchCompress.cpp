#include "batch/ui/uBatchCompress.h"

#include "batch/uBatchAction.h"
#include "batch/ui/uBatchPosition.h"
#include "core/mhQuickIni.h"
#include "core/ui/uZySkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLineEdit *DigitEdit(QWidget *Parent, const char *Name)
{
    auto *E = Named(new QLineEdit(Parent), Name);
    E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E));
    E->setMaximumWidth(70);
    return E;
}

QToolButton *MenuButton(QWidget *Parent, const char *Name, const QStringList &Items, QLineEdit *Target)
{
    auto *B = Named(new QToolButton(Parent), Name);
    B->setText(QStringLiteral(".."));
    auto *Menu = new QMenu(B);
    for (const QString &Item : Items) {
        if (Item.isEmpty()) {
            Menu->addSeparator();
            continue;
        }
        QAction *A = Menu->addAction(Item);
        QObject::connect(A, &QAction::triggered, Target, [Target, Item] {
            Target->setText(Item.endsWith(QLatin1Char('%')) ? Item.chopped(1) : Item);
        });
    }
    QObject::connect(B, &QToolButton::clicked, B, [B, Menu] { Menu->popup(B->mapToGlobal(QPoint(0, B->height()))); });
    return B;
}

int TrimmedNumberOr(const QString &Text, int Default)
{
    bool Ok = false;
    const int V = Text.trimmed().toInt(&Ok);
    return Ok ? V : Default;
}

} // namespace

TfmBatchCompress::TfmBatchCompress(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchCompress"));
    SetCaption(QStringLiteral("压缩"));
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    auto *Top = new QHBoxLayout;
    Column->addLayout(Top);

    auto *Left = new QVBoxLayout;
    Top->addLayout(Left);
    gbSize = Named(new QGroupBox(QStringLiteral("图像大小"), Client), "gbSize");
    auto *G = new QGridLayout(gbSize);
    rbMaxPixel = Named(new QRadioButton(QStringLiteral("不超过"), gbSize), "rbMaxPixel");
    cbMaxSide = Named(new QComboBox(gbSize), "cbMaxSide");
    cbMaxSide->addItems({QStringLiteral("较长边"), QStringLiteral("较短边"), QStringLiteral("宽度"), QStringLiteral("高度")});
    EditMaxPixel = DigitEdit(gbSize, "EditMaxPixel");
    BtnMaxSel = MenuButton(gbSize, "BtnMaxSel",
                           {"120", "320", "520", "640", "720", "800", "1024", "1280", "1600", "2048"}, EditMaxPixel);
    G->addWidget(rbMaxPixel, 0, 0);
    G->addWidget(cbMaxSide, 0, 1);
    G->addWidget(EditMaxPixel, 0, 2);
    G->addWidget(new QLabel(QStringLiteral("px"), gbSize), 0, 3);
    G->addWidget(BtnMaxSel, 0, 4);
    rbScale = Named(new QRadioButton(QStringLiteral("按比例调整"), gbSize), "rbScale");
    EditScale = DigitEdit(gbSize, "EditScale");
    BtnScaleSel = MenuButton(gbSize, "BtnScaleSel",
                             {"10%", "20%", "30%", "40%", "50%", "80%", "", "120%", "150%", "200%", "300%"}, EditScale);
    G->addWidget(rbScale, 1, 0, 1, 2);
    G->addWidget(EditScale, 1, 2);
    G->addWidget(new QLabel(QStringLiteral("%"), gbSize), 1, 3);
    G->addWidget(BtnScaleSel, 1, 4);
    rbPixel = Named(new QRadioButton(QStringLiteral("自定义（可能变形）"), gbSize), "rbPixel");
    G->addWidget(rbPixel, 2, 0, 1, 5);
    auto *Spins = new QHBoxLayout;
    SpinWidth = NewSpin(gbSize, "SpinWidth", 10, 9999, 1, 1024);
    SpinHeight = NewSpin(gbSize, "SpinHeight", 10, 9999, 1, 768);
    Spins->addWidget(new QLabel(QStringLiteral("宽"), gbSize));
    Spins->addWidget(SpinWidth);
    Spins->addWidget(new QLabel(QStringLiteral("高"), gbSize));
    Spins->addWidget(SpinHeight);
    Spins->addStretch(1);
    G->addLayout(Spins, 3, 0, 1, 5);
    Left->addWidget(gbSize);

    gbQuality = Named(new QGroupBox(QStringLiteral("保存质量"), Client), "gbQuality");
    auto *Q = new QGridLayout(gbQuality);
    JpegSlider = Named(new QSlider(Qt::Horizontal, gbQuality), "JpegSlider");
    JpegSlider->setRange(20, 100);
    JpegSlider->setSingleStep(5);
    JpegSlider->setPageStep(5);
    JpegSlider->setValue(85);
    lblQuality = Named(new QLabel(gbQuality), "lblQuality");
    Q->addWidget(JpegSlider, 0, 0, 1, 2);
    Q->addWidget(lblQuality, 0, 2);
    Q->addWidget(new QLabel(QStringLiteral("最大压缩"), gbQuality), 1, 0);
    auto *Best = new QLabel(QStringLiteral("最好质量"), gbQuality);
    Best->setAlignment(Qt::AlignRight);
    Q->addWidget(Best, 1, 1);
    Left->addWidget(gbQuality);
    rbSaveExif = Named(new QCheckBox(QStringLiteral("保存时保留EXIF信息"), Client), "rbSaveExif");
    Left->addWidget(rbSaveExif);
    Left->addStretch(1);

    auto *Right = new QVBoxLayout;
    Top->addLayout(Right);
    cbLimitSize = Named(new QCheckBox(QStringLiteral("JPEG 转换文件限制"), Client), "cbLimitSize");
    Right->addWidget(cbLimitSize);
    gbLimitSize = Named(new QGroupBox(Client), "gbLimitSize");
    auto *L = new QGridLayout(gbLimitSize);
    SpinLimitSize = NewSpin(gbLimitSize, "SpinLimitSize", 1, 10240, 1, 100);
    SpinLimitQuality = NewSpin(gbLimitSize, "SpinLimitQuality", 0, 100, 5, 70);
    L->addWidget(new QLabel(QStringLiteral("不超过"), gbLimitSize), 0, 0);
    L->addWidget(SpinLimitSize, 0, 1);
    L->addWidget(new QLabel(QStringLiteral("KB，超过自动"), gbLimitSize), 0, 2);
    L->addWidget(new QLabel(QStringLiteral("降低保存质量(不低于"), gbLimitSize), 1, 0);
    L->addWidget(SpinLimitQuality, 1, 1);
    L->addWidget(new QLabel(QStringLiteral(")"), gbLimitSize), 1, 2);
    L->addWidget(new QLabel(QStringLiteral("降质量仍超过限制将减小分辨率"), gbLimitSize), 2, 0, 1, 3);
    Right->addWidget(gbLimitSize);
    Right->addStretch(1);

    AddOkCancel(Client, Column, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    for (QRadioButton *R : {rbMaxPixel, rbScale, rbPixel})
        connect(R, &QRadioButton::toggled, this, [this] { SizeTypeChange(); });
    connect(JpegSlider, &QSlider::valueChanged, this, [this] { JpegSliderChange(); });
    connect(cbLimitSize, &QCheckBox::toggled, gbLimitSize, &QWidget::setEnabled);
    rbMaxPixel->setChecked(true);
    EditMaxPixel->setText(QStringLiteral("800"));
    EditScale->setText(QStringLiteral("100"));
    gbLimitSize->setEnabled(false);
    SizeTypeChange();
    JpegSliderChange();
    ApplySkin(this, true);
}

int TfmBatchCompress::SizeType() const
{
    return rbScale->isChecked() ? 1 : rbPixel->isChecked() ? 2 : 0;
}

void TfmBatchCompress::SizeTypeChange()
{
    const int Type = SizeType();
    for (QWidget *W : {static_cast<QWidget *>(cbMaxSide), static_cast<QWidget *>(EditMaxPixel),
                       static_cast<QWidget *>(BtnMaxSel)})
        W->setEnabled(Type == 0);
    EditScale->setEnabled(Type == 1);
    BtnScaleSel->setEnabled(Type == 1);
    SpinWidth->setEnabled(Type == 2);
    SpinHeight->setEnabled(Type == 2);
}

void TfmBatchCompress::JpegSliderChange()
{
    lblQuality->setText(QString::number(JpegSlider->value()));
}

void TfmBatchCompress::ReadSettings(TmhQuickIni &Ini)
{
    const int Type = Ini.ReadInteger("BatCompress", "SizeType", 0);
    (Type == 1 ? rbScale : Type == 2 ? rbPixel : rbMaxPixel)->setChecked(true);
    cbMaxSide->setCurrentIndex(std::clamp(Ini.ReadInteger("BatCompress", "MaxSide", 0), 0, 3));
    EditMaxPixel->setText(QString::fromStdString(Ini.ReadString("BatCompress", "MaxPx", "800")));
    EditScale->setText(QString::fromStdString(Ini.ReadString("BatCompress", "Scale", "100")));
    JpegSlider->setValue(Ini.ReadInteger("BatCompress", "JpgQty", 85));
    cbLimitSize->setChecked(Ini.ReadBool("BatCompress", "bLimitSize", false));
    SpinLimitSize->setValue(Ini.ReadInteger("BatCompress", "LimitSize", 100));
    SpinLimitQuality->setValue(Ini.ReadInteger("BatCompress", "LimitQty", 70));
    rbSaveExif->setChecked(Ini.ReadBool("BatCompress", "SaveExif", false));
    gbLimitSize->setEnabled(cbLimitSize->isChecked());
    SizeTypeChange();
    JpegSliderChange();
}

void TfmBatchCompress::WriteSettings(TmhQuickIni &Ini)
{
    Ini.WriteInteger("BatCompress", "SizeType", SizeType());
    Ini.WriteInteger("BatCompress", "MaxSide", cbMaxSide->currentIndex());
    Ini.WriteString("BatCompress", "MaxPx", EditMaxPixel->text().toStdString());
    Ini.WriteString("BatCompress", "Scale", EditScale->text().toStdString());
    if (!FResizeOnly) {
        Ini.WriteInteger("BatCompress", "JpgQty", JpegSlider->value());
        Ini.WriteBool("BatCompress", "bLimitSize", cbLimitSize->isChecked());
        Ini.WriteInteger("BatCompress", "LimitSize", SpinLimitSize->value());
        Ini.WriteInteger("BatCompress", "LimitQty", SpinLimitQuality->value());
    }
    Ini.WriteBool("BatCompress", "SaveExif", rbSaveExif->isChecked());
}

void TfmBatchCompress::SetResizeOnly()
{
    FResizeOnly = true;
    for (QWidget *W : {static_cast<QWidget *>(cbLimitSize), static_cast<QWidget *>(gbLimitSize),
                       static_cast<QWidget *>(gbQuality), static_cast<QWidget *>(rbSaveExif)})
        W->hide();
    SetCaption(QStringLiteral("批量处理 - 缩放尺寸"));
    adjustSize();
}

QString TfmBatchCompress::ActionLine() const
{
    TResizeAction A;
    A.Size = SizeType();
    QString Line;
    if (A.Size == 0) {
        A.A = TrimmedNumberOr(EditMaxPixel->text(), 800);
        A.B = cbMaxSide->currentIndex();
        Line = A.Format();
    } else if (A.Size == 1) {
        // The prefix is the edit's own text.
        Line = EditScale->text() + QStringLiteral("%") + QLatin1String(ActionPrefixEnd) +
               QStringLiteral("t=1,Size=1,px=%1").arg(TrimmedNumberOr(EditScale->text(), 100));
    } else {
        A.A = SpinWidth->value();
        A.B = SpinHeight->value();
        Line = A.Format();
    }
    if (!FResizeOnly) {
        Line += QStringLiteral(",SaveQty=%1").arg(JpegSlider->value());
        if (cbLimitSize->isChecked())
            Line += QStringLiteral(",LimitSize=%1,LimitQty=%2").arg(SpinLimitSize->value()).arg(SpinLimitQuality->value());
        Line += rbSaveExif->isChecked() ? QStringLiteral(",SaveExif=1") : QStringLiteral(",SaveExif=0");
    }
    return Line;
}

QString ShowBatchCompressDialog(bool ResizeOnly)
{
    TfmBatchCompress Form;
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    if (ResizeOnly)
        Form.SetResizeOnly();
    if (Form.ShowModal() != mrOk)
        return QString();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.WriteSettings(Ini);
    }
    return Form.ActionLine();
}

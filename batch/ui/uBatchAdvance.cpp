#include "batch/ui/uBatchAdvance.h"

#include "core/ui/uZySkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

TfmBatchAdvance::TfmBatchAdvance(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchAdvance"));
    SetCaption(QStringLiteral("批量处理 - 高级设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *Client = new QWidget(this);
    auto *Outer = new QVBoxLayout(Client);
    Outer->setContentsMargins(10, 10, 10, 10);

    GroupBox1 = new QGroupBox(QStringLiteral("图像质量"), Client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *Quality = new QGridLayout(GroupBox1);
    Quality->addWidget(new QLabel(QStringLiteral("缩放算法："), GroupBox1), 0, 0);
    cbbCompressFunc = new QComboBox(GroupBox1);
    cbbCompressFunc->setObjectName(QStringLiteral("cbbCompressFunc"));
    cbbCompressFunc->addItems({QStringLiteral("高质量(推荐)"), QStringLiteral("快速")});
    Quality->addWidget(cbbCompressFunc, 0, 1, 1, 2);
    Quality->addWidget(new QLabel(QStringLiteral("保存质量："), GroupBox1), 1, 0);
    SlideSaveQuality = new QSlider(Qt::Horizontal, GroupBox1);
    SlideSaveQuality->setObjectName(QStringLiteral("SlideSaveQuality"));
    SlideSaveQuality->setRange(0, 5);
    SlideSaveQuality->setSingleStep(1);
    SlideSaveQuality->setPageStep(1);
    SlideSaveQuality->setTickPosition(QSlider::TicksBelow);
    Quality->addWidget(SlideSaveQuality, 1, 1);
    lblSaveQuality = new QLabel(GroupBox1);
    lblSaveQuality->setObjectName(QStringLiteral("lblSaveQuality"));
    lblSaveQuality->setMinimumWidth(40);
    Quality->addWidget(lblSaveQuality, 1, 2);
    Quality->setColumnStretch(1, 1);
    Outer->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("文件选项"), Client);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *Options = new QVBoxLayout(GroupBox2);
    cbSaveExif = new QCheckBox(QStringLiteral("保留照片的EXIF信息"), GroupBox2);
    cbSaveExif->setObjectName(QStringLiteral("cbSaveExif"));
    cbSaveToJpeg = new QCheckBox(QStringLiteral("图片统一保存为JPEG格式"), GroupBox2);
    cbSaveToJpeg->setObjectName(QStringLiteral("cbSaveToJpeg"));
    Options->addWidget(cbSaveExif);
    Options->addWidget(cbSaveToJpeg);
    Outer->addWidget(GroupBox2);

    rgOverSave = new QGroupBox(QStringLiteral("文件重名时保存"), Client);
    rgOverSave->setObjectName(QStringLiteral("rgOverSave"));
    auto *Over = new QHBoxLayout(rgOverSave);
    rbOverSave0 = new QRadioButton(QStringLiteral("流水号备份保存"), rgOverSave);
    rbOverSave1 = new QRadioButton(QStringLiteral("询问保存方式"), rgOverSave);
    Over->addWidget(rbOverSave0);
    Over->addWidget(rbOverSave1);
    Outer->addWidget(rgOverSave);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), Client);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), Client);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Outer->addLayout(Buttons);
    setCentralWidget(Client);
    resize(330, 300);

    connect(SlideSaveQuality, &QSlider::valueChanged, this, [this] { SlideSaveQualityChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

QString TfmBatchAdvance::QualityName(int Level)
{
    static const char *const Names[] = {"差", "一般", "较好", "好", "很好", "最佳"};
    return Level >= 0 && Level <= 5 ? QString::fromUtf8(Names[Level]) : QString();
}

void TfmBatchAdvance::SlideSaveQualityChange()
{
    lblSaveQuality->setText(QualityName(SlideSaveQuality->value()));
}

void TfmBatchAdvance::SetInfo(const TBatchInfo &Info)
{
    cbbCompressFunc->setCurrentIndex(Info.CompressFunc == 1 ? 1 : 0);
    SlideSaveQuality->setValue(Info.SaveQuality);
    cbSaveToJpeg->setChecked(Info.SaveToJpeg);
    cbSaveExif->setChecked(Info.SaveExif);
    (Info.OverSaveType == 1 ? rbOverSave1 : rbOverSave0)->setChecked(true);
    SlideSaveQualityChange();
}

void TfmBatchAdvance::GetInfo(TBatchInfo &Info) const
{
    Info.CompressFunc = cbbCompressFunc->currentIndex();
    Info.SaveQuality = SlideSaveQuality->value();
    Info.SaveToJpeg = cbSaveToJpeg->isChecked();
    Info.SaveExif = cbSaveExif->isChecked();
    Info.OverSaveType = rbOverSave1->isChecked() ? 1 : 0;
}

bool ShowBatchAdvanceDialog(TBatchInfo &Info)
{
    TfmBatchAdvance Form;
    ApplySkin(&Form, false);
    Form.SetInfo(Info);
    if (Form.ShowModal() != mrOk)
        return false;
    Form.GetInfo(Info);
    return true;
}

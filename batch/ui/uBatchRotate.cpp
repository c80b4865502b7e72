#include "batch/ui/uBatchRotate.h"

#include "batch/uBatchAction.h"
#include "batch/ui/uBatchPosition.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffectLibrary.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

TfmBatchRotate::TfmBatchRotate(int Page, QWidget *Parent) : TForm(Parent), FPage(Page)
{
    setObjectName(QStringLiteral("fmBatchRotate"));
    SetCaption(QStringLiteral("批量旋转"));
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    PageControl = Named(new QStackedWidget(Client), "PageControl");
    Column->addWidget(PageControl, 1);

    // Page 0.
    auto *P0 = new QWidget(PageControl);
    auto *L0 = new QVBoxLayout(P0);
    rgType = Named(new QGroupBox(QStringLiteral("旋转方式"), P0), "rgType");
    auto *TL = new QVBoxLayout(rgType);
    for (const char *Caption : {"逆时针90度", "180度", "顺时针90度", "左右翻转", "上下翻转"}) {
        auto *R = new QRadioButton(QString::fromUtf8(Caption), rgType);
        TypeItems << R;
        TL->addWidget(R);
    }
    L0->addWidget(rgType);
    cbLossless = Named(new QCheckBox(QStringLiteral("JPEG图片使用无损旋转算法"), P0), "cbLossless");
    L0->addWidget(cbLossless);
    L0->addStretch(1);

    // Page 1.
    auto *P1 = new QWidget(PageControl);
    auto *L1 = new QGridLayout(P1);
    SpinLimitSize = NewSpin(P1, "SpinLimitSize", 1, 10240, 1, 100);
    SpinLimitQuality = NewSpin(P1, "SpinLimitQuality", 0, 100, 5, 70);
    L1->addWidget(new QLabel(QStringLiteral("不超过"), P1), 0, 0);
    L1->addWidget(SpinLimitSize, 0, 1);
    L1->addWidget(new QLabel(QStringLiteral("KB，超过自动"), P1), 0, 2);
    L1->addWidget(new QLabel(QStringLiteral("降低保存质量(不低于"), P1), 1, 0);
    L1->addWidget(SpinLimitQuality, 1, 1);
    L1->addWidget(new QLabel(QStringLiteral(")"), P1), 1, 2);
    L1->addWidget(new QLabel(QStringLiteral("降质量仍超过限制将减小分辨率"), P1), 2, 0, 1, 3);
    L1->setRowStretch(3, 1);

    // Page 3.
    auto *P3 = new QWidget(PageControl);
    auto *L3 = new QGridLayout(P3);
    rbWB1 = Named(new QRadioButton(QStringLiteral("自动白平衡"), P3), "rbWB1");
    rbWB2 = Named(new QRadioButton(QStringLiteral("自动白平衡++"), P3), "rbWB2");
    rbWB3 = Named(new QRadioButton(QStringLiteral("指定白平衡"), P3), "rbWB3");
    PanelWBSel = Named(new QPushButton(QStringLiteral("选取"), P3), "PanelWBSel");
    PanelWBSel->setMinimumWidth(60);
    L3->addWidget(rbWB1, 0, 0);
    L3->addWidget(rbWB2, 1, 0);
    L3->addWidget(rbWB3, 2, 0);
    L3->addWidget(PanelWBSel, 2, 1);
    L3->setRowStretch(3, 1);

    PageControl->addWidget(P0);
    PageControl->addWidget(P1);
    PageControl->addWidget(P3);
    PageControl->setCurrentIndex(Page == 3 ? 2 : Page == 1 ? 1 : 0);

    AddOkCancel(Client, Column, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    for (QRadioButton *R : {rbWB1, rbWB2, rbWB3})
        connect(R, &QRadioButton::toggled, this, [this] { WBChange(); });
    connect(PanelWBSel, &QPushButton::clicked, this, [this] { PanelWBSelClick(); });
    TypeItems[0]->setChecked(true);
    cbLossless->setChecked(true);
    rbWB1->setChecked(true);
    SetWBColor(FWBColor);
    WBChange();
    ApplySkin(this, true);
}

int TfmBatchRotate::RotateType() const
{
    for (int i = 0; i < TypeItems.size(); ++i)
        if (TypeItems[i]->isChecked())
            return i;
    return 0;
}

void TfmBatchRotate::SetRotateType(int Type)
{
    TypeItems[std::clamp(Type, 0, int(TypeItems.size()) - 1)]->setChecked(true);
}

void TfmBatchRotate::RemoveLossless()
{
    delete cbLossless;
    cbLossless = nullptr;
    rgType->setMinimumHeight(rgType->sizeHint().height() + 22);
}

void TfmBatchRotate::SetWBColor(TColor Color)
{
    FWBColor = Color;
    const QColor C = TColorToQColor(Color);
    PanelWBSel->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                                  .arg(C.name(), qGray(C.rgb()) < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

int TfmBatchRotate::WBMode() const
{
    return rbWB2->isChecked() ? 1 : rbWB3->isChecked() ? 2 : 0;
}

void TfmBatchRotate::WBChange()
{
    PanelWBSel->setEnabled(rbWB3->isChecked());
}

void TfmBatchRotate::PanelWBSelClick()
{
    // The effect library's picker chooses the colour on the sample file; the
    // library stays loaded for the rest of the run, as the view window's do.
    if (!rbWB3->isChecked())
        return;
    static TEffectLibraryCache *const Libraries = new TEffectLibraryCache;
    try {
        const QString Text = ShowLibraryWhiteBalance(*Libraries,
                                                     AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) +
                                                         QStringLiteral("Extend/Effect/OvixEff.so"),
                                                     SampleFile);
        if (!Text.trimmed().isEmpty())
            SetWBColor(StringToColor(WideToAnsi(Text.trimmed())));
    } catch (...) {
    }
}

void TfmBatchRotate::ReadSettings(TmhQuickIni &Ini)
{
    if (FPage == 0) {
        SetRotateType(Ini.ReadInteger("BatRotate", "Type", 0));
        if (cbLossless)
            cbLossless->setChecked(Ini.ReadBool("BatRotate", "LossLess", true));
        return;
    }
    SpinLimitSize->setValue(Ini.ReadInteger("BatCombine", "LimitSize", 100));
    SpinLimitQuality->setValue(Ini.ReadInteger("BatCombine", "LimitQty", 70));
    const int WB = Ini.ReadInteger("BatCombine", "WB", 0);
    (WB == 1 ? rbWB2 : WB == 2 ? rbWB3 : rbWB1)->setChecked(true);
    try {
        SetWBColor(StringToColor(Ini.ReadString("BatCombine", "WBClr", "$001E8CB4")));
    } catch (...) {
        SetWBColor(0x001E8CB4);
    }
    WBChange();
}

void TfmBatchRotate::WriteSettings(TmhQuickIni &Ini)
{
    if (FPage == 0) {
        Ini.WriteInteger("BatRotate", "Type", RotateType());
        if (cbLossless)
            Ini.WriteBool("BatRotate", "LossLess", cbLossless->isChecked());
    } else if (FPage == 1) {
        Ini.WriteInteger("BatCombine", "LimitSize", SpinLimitSize->value());
        Ini.WriteInteger("BatCombine", "LimitQty", SpinLimitQuality->value());
    } else {
        Ini.WriteInteger("BatCombine", "WB", WBMode());
        Ini.WriteString("BatCombine", "WBClr", ColorToString(FWBColor));
    }
}

QString TfmBatchRotate::ActionLine() const
{
    if (FPage == 1) {
        TSizeLimitAction A;
        A.LimitSize = SpinLimitSize->value();
        A.LimitQty = SpinLimitQuality->value();
        return A.Format();
    }
    if (FPage == 3) {
        TWhiteBalanceAction A;
        A.WB = WBMode();
        A.Clr = FWBColor;
        return A.Format();
    }
    TRotateAction A;
    A.Type = RotateType();
    A.UnLoss = cbLossless && cbLossless->isChecked() ? 1 : 0;
    return A.Format();
}

QString ShowBatchRotateDialog(bool RotateOnly)
{
    TfmBatchRotate Form(0);
    if (RotateOnly)
        Form.RemoveLossless();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    if (Form.ShowModal() != mrOk)
        return QString();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.WriteSettings(Ini);
    }
    return Form.ActionLine();
}

QString ShowBatchPageDialog(int Page, const QString &SampleFile, const QString &Caption)
{
    TfmBatchRotate Form(Page == 3 ? 3 : 1);
    Form.SetCaption(Caption);
    Form.SampleFile = SampleFile;
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    if (Form.ShowModal() != mrOk)
        return QString();
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.WriteSettings(Ini);
    }
    return Form.ActionLine();
}

#include "dialogs/uSlideSetup.h"

#include "animation/uSlideEffect.h"
#include "animation/ui/uSlideEffectList.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uLibState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

TScreenSaverConfig ScreenSaverConfig;

QString ScreenSaverIniName()
{
    return AnsiToWide(GetWindowsDir()) + QStringLiteral("/OvixScr.ini");
}

bool LoadScreenSaverSettings()
{
    try {
        // The user's pictures folder when there is one; never the program's
        // own folder, whose pictures are the program's materials.
        QString MyPictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (MyPictures.isEmpty() || !QFileInfo(MyPictures).isDir())
            MyPictures.clear();
        TmhQuickIni Ini(ScreenSaverIniName());
        const AnsiString S = "ScreenSaver";
        TScreenSaverConfig &C = ScreenSaverConfig;
        C.Title = Ini.ReadWideString(S, "Title", QStringLiteral("Ovix 屏幕保护程序"));
        C.Author = Ini.ReadWideString(S, "Author", QStringLiteral("Ovix"));
        C.AuthorEmail = Ini.ReadWideString(S, "AuthorEmail", QString());
        ReadSlideConfig(Ini, S, C.Slide);
        C.ViewFolder = AnsiToWide(Ini.ReadString(S, "ViewFolder", WideToAnsiPath(MyPictures)));
        // Empty: no folder chosen; the saver says so.
        C.ViewFolder = C.ViewFolder.trimmed().isEmpty() ? QString() : WideAddTrailingBackslash(C.ViewFolder);
        C.ViewDirect = Ini.ReadBool(S, "ViewDirect", false);
        C.ViewSlide = Ini.ReadBool(S, "ViewSlide", true);
        return true;
    } catch (...) {
        return false;
    }
}

bool HasPictureExtension(const QString &FileName)
{
    static const QSet<QString> Known = {
        "bmp", "dib", "rle", "gif", "jpg", "jpeg", "jpe", "jif", "jfif", "thm", "tbi", "png", "jp2", "j2k", "jpx",
        "jpk", "jpc", "j2c", "tga", "targa", "pcx", "tif", "tiff", "fax", "g3f", "g3n", "ppm", "pbm", "pgm", "wbmp",
        "wbm", "wmf", "emf", "ico", "cur", "sgi", "bw", "rgb", "rgba", "pcd", "cut", "rla", "rpf", "psd", "pdd",
        "psp", "dcx", "cel", "pic", "crw", "cr2", "srf", "arw", "nef", "mrw", "orf", "pef", "dng", "raf", "raw",
        "dcr", "kdc", "o32", "bay", "x3f", "rw2", "erf", "mef", "mos", "fff", "cs1"};
    const int Slash = int(FileName.lastIndexOf(QLatin1Char('/')));
    const int Dot = int(FileName.lastIndexOf(QLatin1Char('.')));
    return Dot > Slash && Known.contains(FileName.mid(Dot + 1).toLower());
}

// ---------------------------------------------------------------- dialog

TfmSlideSetup::TfmSlideSetup() : TLibForm(QStringLiteral("fmSlideSetup"), QStringLiteral("幻灯片设置"))
{
    auto Named = [](QWidget *W, const char *Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };
    udInterval = new QSpinBox(Body);
    Named(udInterval, "udInterval");
    udInterval->setRange(1, 15);
    cbShowSubFolder = new QComboBox(Body);
    Named(cbShowSubFolder, "cbShowSubFolder");
    cbShowSubFolder->addItems({QStringLiteral("当前目录下图片"), QStringLiteral("当前目录及子目录下图片")});
    cbShowType = new QComboBox(Body);
    Named(cbShowType, "cbShowType");
    cbShowType->addItems(
        {QStringLiteral("适应屏幕"), QStringLiteral("适应屏幕-缩放到最大尺寸"), QStringLiteral("拉伸-可能变形")});
    rgOrder = new QGroupBox(QStringLiteral("播放顺序"), Body);
    Named(rgOrder, "rgOrder");
    auto *OrderRow = new QHBoxLayout(rgOrder);
    const QString OrderNames[3] = {QStringLiteral("顺序"), QStringLiteral("倒序"), QStringLiteral("随机")};
    for (int I = 0; I < 3; ++I) {
        rbOrder[I] = new QRadioButton(OrderNames[I], rgOrder);
        rbOrder[I]->setObjectName(QStringLiteral("rgOrder%1").arg(I));
        OrderRow->addWidget(rbOrder[I]);
    }
    cbViewBigImg = new QCheckBox(QStringLiteral("只看大图"), Body);
    Named(cbViewBigImg, "cbViewBigImg");
    cbbViewBigImg = new QComboBox(Body);
    Named(cbbViewBigImg, "cbbViewBigImg");
    cbbViewBigImg->addItems({QStringLiteral("5 万像素以上"), QStringLiteral("10万像素以上"),
                             QStringLiteral("30万像素以上"), QStringLiteral("50万像素以上"),
                             QStringLiteral("80万像素以上"), QStringLiteral("100万像素以上"),
                             QStringLiteral("200万像素以上"), QStringLiteral("300万像素以上")});
    cbContinueView = new QCheckBox(QStringLiteral("断点续播"), Body);
    Named(cbContinueView, "cbContinueView");
    cbContinueView->hide();

    auto *Effects = new QGroupBox(QStringLiteral("幻灯片效果(至少选择一个)"), Body);
    clbSlideEffect = new QListWidget(Effects);
    Named(clbSlideEffect, "clbSlideEffect");
    BtnSelAll = NewButton(QStringLiteral("BtnSelAll"), QStringLiteral("全选"));
    BtnNotSel = NewButton(QStringLiteral("BtnNotSel"), QStringLiteral("全不选"));
    BtnInvertSel = NewButton(QStringLiteral("BtnInvertSel"), QStringLiteral("反选"));
    ::SetTag(BtnSelAll, 0);
    ::SetTag(BtnNotSel, 1);
    ::SetTag(BtnInvertSel, 2);
    auto *EffectLayout = new QVBoxLayout(Effects);
    EffectLayout->addWidget(clbSlideEffect, 1);
    auto *SelRow = new QHBoxLayout;
    SelRow->addWidget(BtnSelAll);
    SelRow->addWidget(BtnNotSel);
    SelRow->addWidget(BtnInvertSel);
    SelRow->addStretch();
    EffectLayout->addLayout(SelRow);

    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);

    auto *Grid = new QGridLayout;
    auto *Edit1 = udInterval;  // the spin box is the edit and its up-down together
    Grid->addWidget(new QLabel(QStringLiteral("间隔时间"), Body), 0, 0);
    auto *IntervalRow = new QHBoxLayout;
    IntervalRow->addWidget(Edit1);
    IntervalRow->addWidget(new QLabel(QStringLiteral("秒"), Body));
    IntervalRow->addStretch();
    Grid->addLayout(IntervalRow, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("显示图片"), Body), 1, 0);
    Grid->addWidget(cbShowSubFolder, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("显示方式"), Body), 2, 0);
    Grid->addWidget(cbShowType, 2, 1);
    Grid->addWidget(rgOrder, 3, 0, 1, 2);
    auto *BigRow = new QHBoxLayout;
    BigRow->addWidget(cbViewBigImg);
    BigRow->addWidget(cbbViewBigImg, 1);
    Grid->addLayout(BigRow, 4, 0, 1, 2);
    Grid->addWidget(cbContinueView, 5, 0, 1, 2);
    Grid->setColumnStretch(1, 1);
    auto *Columns = new QHBoxLayout;
    auto *Left = new QVBoxLayout;
    Left->addLayout(Grid);
    Left->addStretch();
    Columns->addLayout(Left);
    Columns->addWidget(Effects, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Columns, 1);
    Layout->addLayout(Buttons);
    resize(620, 400);

    connect(cbViewBigImg, &QCheckBox::clicked, this, &TfmSlideSetup::cbViewBigImgClick);
    for (QPushButton *B : {BtnSelAll, BtnNotSel, BtnInvertSel})
        connect(B, &QPushButton::clicked, this, [this, B] { BtnSelAllClick(B); });
    connect(BtnOK, &QPushButton::clicked, this, &TfmSlideSetup::BtnOKClick);
    ApplySkin(false);
    FormShow();
}

void TfmSlideSetup::FormShow()
{
    const TSlideConfig &C = SlideConfig;
    udInterval->setValue(std::clamp(C.Interval / 1000, 1, 15));
    cbShowSubFolder->setCurrentIndex(C.ShowSubFolder ? 1 : 0);
    cbShowType->setCurrentIndex(C.ShowType >= 0 && C.ShowType <= 2 ? C.ShowType : 0);
    if (C.Order >= 0 && C.Order <= 2)
        rbOrder[C.Order]->setChecked(true);
    cbViewBigImg->setChecked(C.bViewBigImage);
    cbbViewBigImg->setCurrentIndex(C.iViewBigImage >= 0 && C.iViewBigImage <= 7 ? C.iViewBigImage : -1);
    cbContinueView->setChecked(C.bContinueView);
    cbViewBigImgClick();
    clbSlideEffect->clear();
    for (const TEffect &E : SlideEffects) {
        auto *Item = new QListWidgetItem(QString::fromUtf8(E.Name), clbSlideEffect);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    if (SlideConfig.SlideEffect.empty())
        SlideConfig.SlideEffect = "255";
    CheckEffectList(clbSlideEffect, SlideConfig.SlideEffect);
}

void TfmSlideSetup::cbViewBigImgClick()
{
    cbbViewBigImg->setEnabled(cbViewBigImg->isChecked());
}

void TfmSlideSetup::BtnSelAllClick(QPushButton *Sender)
{
    const int Tag = GetTag(Sender);
    for (int I = 0; I < clbSlideEffect->count(); ++I) {
        QListWidgetItem *Item = clbSlideEffect->item(I);
        const bool Checked = Tag == 0 ? true : Tag == 1 ? false : Item->checkState() != Qt::Checked;
        Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TfmSlideSetup::BtnOKClick()
{
    bool Any = false;
    for (int I = 0; I < clbSlideEffect->count() && !Any; ++I)
        Any = clbSlideEffect->item(I)->checkState() == Qt::Checked;
    if (!Any) {
        ShowInfoBox(QStringLiteral("请至少选择一个幻灯片显示效果！"));
        return;
    }
    TSlideConfig &C = SlideConfig;
    GetCheckedEffects(clbSlideEffect, C.SlideEffect);
    C.Interval = udInterval->value() * 1000;
    C.ShowSubFolder = cbShowSubFolder->currentIndex() == 1;
    C.ShowType = cbShowType->currentIndex();
    for (int I = 0; I < 3; ++I)
        if (rbOrder[I]->isChecked())
            C.Order = I;
    C.bViewBigImage = cbViewBigImg->isChecked();
    C.iViewBigImage = cbbViewBigImg->currentIndex();
    C.bContinueView = cbContinueView->isChecked();
    SetModalResult(mrOk);
}

void ShowSlideSetupDialog()
{
    LoadSlideConfig();
    {
        TfmSlideSetup Form;
        Form.ShowModal();
    }
    SaveSlideConfig();
}

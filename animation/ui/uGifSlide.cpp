#include "animation/ui/uGifSlide.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uSlideEffectList.h"
#include "animation/uSlideConfig.h"
#include "animation/uSlideEffect.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uFileSelect.h"
#include "online/uCopyToQQ.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/SysUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ClientWidth = 640;
constexpr int HeightWithEffects = 520;
constexpr int HeightWithoutEffects = 388;
constexpr int PreviewWidth = 260;
constexpr int PreviewHeight = 196;

QString ProgramIni()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini");
}

QString ColorStyle(TColor Color)
{
    const QColor C = TColorToQColor(Color);
    return QStringLiteral("background-color: %1; color: %2; border: 1px solid gray;")
        .arg(C.name())
        .arg(C.red() + C.green() + C.blue() < 381 ? QStringLiteral("white") : QStringLiteral("black"));
}

QSpinBox *MakeSpin(QWidget *Parent, const char *Name, int Min, int Max, int Step, int Value, int Digits)
{
    auto *S = new QSpinBox(Parent);
    S->setObjectName(QLatin1String(Name));
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    S->setValue(Value);
    if (auto *Edit = S->findChild<QLineEdit *>())
        Edit->setMaxLength(Digits);
    return S;
}

} // namespace

TfmGifSlide::TfmGifSlide(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmGifSlide"));
    SetCaption(QStringLiteral("合成GIF动画"));
    auto *Client = new QWidget(this);
    auto *Main = new QVBoxLayout(Client);
    Main->setContentsMargins(8, 8, 8, 4);

    // ---- picture list and preview ----
    auto *Top = new QHBoxLayout;
    auto *Left = new QVBoxLayout;
    auto *Tools = new QHBoxLayout;
    auto Tool = [Client](const char *Name, const QString &Caption, const QString &Hint) {
        auto *B = new QToolButton(Client);
        B->setObjectName(QLatin1String(Name));
        B->setText(Caption);
        B->setToolTip(Hint);
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return B;
    };
    tBtnAdd = Tool("tBtnAdd", QStringLiteral("添加"), QStringLiteral("添加图片"));
    tBtnDel = Tool("tBtnDel", QStringLiteral("删除"), QStringLiteral("删除选中的图片"));
    BtnUp = new QPushButton(QStringLiteral("上移"), Client);
    BtnUp->setObjectName(QStringLiteral("BtnUp"));
    BtnDown = new QPushButton(QStringLiteral("下移"), Client);
    BtnDown->setObjectName(QStringLiteral("BtnDown"));
    tBtnCopyToQQ = Tool("tBtnCopyToQQ", QStringLiteral("分享"), QStringLiteral("分享到QQ"));
    for (QWidget *W : std::initializer_list<QWidget *>{tBtnAdd, tBtnDel, BtnUp, BtnDown, tBtnCopyToQQ})
        Tools->addWidget(W);
    Tools->addStretch();
    Left->addLayout(Tools);
    lvImageList = new QTreeWidget(Client);
    lvImageList->setObjectName(QStringLiteral("lvImageList"));
    lvImageList->setColumnCount(3);
    lvImageList->setHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("大小"), QString()});
    lvImageList->setRootIsDecorated(false);
    lvImageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvImageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvImageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvImageList->header()->setStretchLastSection(false);
    lvImageList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvImageList->header()->resizeSection(1, 80);
    lvImageList->header()->hideSection(2);
    lvImageList->installEventFilter(this);
    Left->addWidget(lvImageList);
    Top->addLayout(Left, 1);

    auto *Right = new QVBoxLayout;
    PanelImage = new QWidget(Client);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setFixedSize(PreviewWidth, PreviewHeight);
    PanelImage->setAttribute(Qt::WA_StyledBackground);
    Image1 = new TGifView(PanelImage);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->hide();
    Right->addWidget(PanelImage);

    auto *Grid = new QGridLayout;
    Grid->addWidget(new QLabel(QStringLiteral("大小"), Client), 0, 0);
    SpinWidth = MakeSpin(Client, "SpinWidth", 10, 800, 10, 240, 4);
    SpinHeight = MakeSpin(Client, "SpinHeight", 10, 800, 10, 180, 4);
    auto *SizeRow = new QHBoxLayout;
    SizeRow->addWidget(SpinWidth);
    SizeRow->addWidget(new QLabel(QStringLiteral("x"), Client));
    SizeRow->addWidget(SpinHeight);
    BtnSelSize = new QPushButton(QStringLiteral("选择"), Client);
    BtnSelSize->setObjectName(QStringLiteral("BtnSelSize"));
    PopupSize = new QMenu(BtnSelSize);
    for (int Size : {120, 180, 240, 320, 450, 520, 640, 800}) {
        QAction *A = PopupSize->addAction(QString::number(Size));
        connect(A, &QAction::triggered, this, [this, Size] { SelSizeClick(Size); });
    }
    BtnSelSize->setMenu(PopupSize);
    SizeRow->addWidget(BtnSelSize);
    Grid->addLayout(SizeRow, 0, 1, 1, 2);
    Grid->addWidget(new QLabel(QStringLiteral("排列"), Client), 1, 0);
    cbListView = new QComboBox(Client);
    cbListView->setObjectName(QStringLiteral("cbListView"));
    cbListView->addItems({QStringLiteral("居中留白"), QStringLiteral("居中裁剪"), QStringLiteral("拉伸")});
    cbListView->setCurrentIndex(1);
    Grid->addWidget(cbListView, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("间隔"), Client), 2, 0);
    SpinStopTime = MakeSpin(Client, "SpinStopTime", 1, 600, 5, 10, 2);
    auto *StopRow = new QHBoxLayout;
    StopRow->addWidget(SpinStopTime);
    StopRow->addWidget(new QLabel(QStringLiteral("百毫秒"), Client));
    Grid->addLayout(StopRow, 2, 1);
    PanelBkColor = new QPushButton(QStringLiteral("背景色"), Client);
    PanelBkColor->setObjectName(QStringLiteral("PanelBkColor"));
    PanelBkColor->setMinimumHeight(24);
    Grid->addWidget(PanelBkColor, 3, 1);
    BtnAdvance = new QPushButton(Client);
    BtnAdvance->setObjectName(QStringLiteral("BtnAdvance"));
    BtnAdvance->setMinimumHeight(44);
    Grid->addWidget(BtnAdvance, 1, 2, 3, 1);
    Right->addLayout(Grid);
    Right->addStretch();
    Top->addLayout(Right);
    Main->addLayout(Top, 1);

    // ---- transitions ----
    gbSetupSlide = new QGroupBox(QStringLiteral("播放特效"), Client);
    gbSetupSlide->setObjectName(QStringLiteral("gbSetupSlide"));
    auto *Fx = new QHBoxLayout(gbSetupSlide);
    clbSlideEffect = new QListWidget(gbSetupSlide);
    clbSlideEffect->setObjectName(QStringLiteral("clbSlideEffect"));
    clbSlideEffect->setFlow(QListView::TopToBottom);
    clbSlideEffect->setWrapping(true);
    clbSlideEffect->setResizeMode(QListView::Adjust);
    clbSlideEffect->setGridSize(QSize(136, 20));
    for (const TEffect &E : SlideEffects) {
        auto *Item = new QListWidgetItem(QString::fromUtf8(E.Name), clbSlideEffect);
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    Fx->addWidget(clbSlideEffect, 1);
    auto *Marks = new QVBoxLayout;
    auto MarkButton = [this](const char *Name, const QString &Caption) {
        auto *B = new QPushButton(Caption, gbSetupSlide);
        B->setObjectName(QLatin1String(Name));
        return B;
    };
    BtnSelAll = MarkButton("BtnSelAll", QStringLiteral("全选"));
    BtnSelNone = MarkButton("BtnSelNone", QStringLiteral("全不选"));
    BtnSelInvert = MarkButton("BtnSelInvert", QStringLiteral("反选"));
    BtnSelDefault = MarkButton("BtnSelDefault", QStringLiteral("缺省"));
    for (QPushButton *B : {BtnSelAll, BtnSelNone, BtnSelInvert, BtnSelDefault})
        Marks->addWidget(B);
    Fx->addLayout(Marks);
    auto *Speed = new QVBoxLayout;
    gbSpeed = new QGroupBox(gbSetupSlide);
    gbSpeed->setObjectName(QStringLiteral("gbSpeed"));
    auto *SpeedLayout = new QVBoxLayout(gbSpeed);
    SlideSecFrames = new QSlider(Qt::Horizontal, gbSpeed);
    SlideSecFrames->setObjectName(QStringLiteral("SlideSecFrames"));
    SlideSecFrames->setRange(1, 30);
    SlideSecFrames->setValue(10);
    SpeedLayout->addWidget(SlideSecFrames);
    Speed->addWidget(gbSpeed);
    Speed->addWidget(new QLabel(QStringLiteral("图片间切换帧数"), gbSetupSlide));
    SpinIntervalFrames = MakeSpin(gbSetupSlide, "SpinIntervalFrames", 2, 30, 1, 3, 2);
    SpinIntervalFrames->setToolTip(QStringLiteral("图片间帧数越多，文件越大"));
    Speed->addWidget(SpinIntervalFrames);
    Speed->addStretch();
    Fx->addLayout(Speed);
    Main->addWidget(gbSetupSlide);

    // ---- commands ----
    auto *Commands = new QHBoxLayout;
    Commands->addStretch();
    BtnPreview = new QPushButton(QStringLiteral("预览"), Client);
    BtnPreview->setObjectName(QStringLiteral("BtnPreview"));
    BtnSave = new QPushButton(QStringLiteral("保存"), Client);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnCancel = new QPushButton(QStringLiteral("返回"), Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnExit = new QPushButton(QStringLiteral("取消"), Client);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    BtnExit->installEventFilter(this);
    for (QPushButton *B : {BtnPreview, BtnSave, BtnCancel, BtnExit})
        Commands->addWidget(B);
    Main->addLayout(Commands);
    setCentralWidget(Client);
    statusBar()->setSizeGripEnabled(false);

    for (QSpinBox *S : {SpinWidth, SpinHeight, SpinStopTime, SpinIntervalFrames})
        if (auto *Edit = S->findChild<QLineEdit *>())
            Edit->installEventFilter(this);

    // ---- wiring ----
    connect(tBtnAdd, &QToolButton::clicked, this, [this] { tBtnAddClick(); });
    connect(lvImageList, &QTreeWidget::itemDoubleClicked, this, [this] { tBtnAddClick(); });
    connect(tBtnDel, &QToolButton::clicked, this, [this] { tBtnDelClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpClick(); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnDownClick(); });
    connect(tBtnCopyToQQ, &QToolButton::clicked, this, [this] { tBtnCopyToQQClick(); });
    connect(lvImageList, &QTreeWidget::itemSelectionChanged, this, [this] { lvImageListSelectItem(); });
    connect(PanelBkColor, &QPushButton::clicked, this, [this] { PanelBkColorClick(); });
    connect(BtnAdvance, &QPushButton::clicked, this, [this] { BtnAdvanceClick(); });
    connect(BtnSelAll, &QPushButton::clicked, this, [this] { BtnSelAllClick(); });
    connect(BtnSelNone, &QPushButton::clicked, this, [this] { BtnSelNoneClick(); });
    connect(BtnSelInvert, &QPushButton::clicked, this, [this] { BtnSelInvertClick(); });
    connect(BtnSelDefault, &QPushButton::clicked, this, [this] { BtnSelDefaultClick(); });
    connect(clbSlideEffect, &QListWidget::itemChanged, this, [this] { MarkStale(); });
    connect(SlideSecFrames, &QSlider::valueChanged, this, [this] { SlideSecFramesChange(); });
    for (QSpinBox *S : {SpinWidth, SpinHeight, SpinStopTime, SpinIntervalFrames})
        connect(S, &QSpinBox::valueChanged, this, [this] { MarkStale(); });
    connect(SpinStopTime, &QSpinBox::valueChanged, this, [this] {
        SpinStopTime->setToolTip(QString::asprintf("图片停顿时间 %.1f 秒", SpinStopTime->value() / 10.0));
    });
    connect(cbListView, &QComboBox::currentIndexChanged, this, [this] { MarkStale(); });
    connect(BtnPreview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    auto *Esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(Esc, &QShortcut::activated, this, [this] { close(); });

    ApplyBackColor(clWhite);
    SetEffectsOn(false);
    Stale = true;
}

TfmGifSlide::~TfmGifSlide() = default;

// ---------------------------------------------------------------- settings

void TfmGifSlide::ReadSettings()
{
    TmhQuickIni Ini(ProgramIni());
    const AnsiString S = "GifSlide";
    SetEffectsOn(Ini.ReadInteger(S, "Advance", 0) == 1);
    SpinIntervalFrames->setValue(std::max(2, Ini.ReadInteger(S, "IntervalFrm", 3)));
    SlideSecFrames->setValue(Ini.ReadInteger(S, "SecFrm", 10));
    SpinStopTime->setValue(Ini.ReadInteger(S, "StopTime", 10));
    cbListView->setCurrentIndex(std::clamp(Ini.ReadInteger(S, "ListViewType", 1), 0, 2));
    ApplyBackColor(StringToColor(Ini.ReadString(S, "Color", "clWhite")));
    SpinWidth->setValue(Ini.ReadInteger(S, "GifWidth", 240));
    SpinHeight->setValue(Ini.ReadInteger(S, "GifHeight", 180));
    // Only the first 70 items count; items that are not row numbers are skipped.
    std::vector<int> Items = SplitEffectList(Ini.ReadString(S, "SlideEffect", DefaultSlideEffect));
    if (Items.size() > size_t(SlideEffectCount))
        Items.resize(SlideEffectCount);
    for (int Row = 0; Row < clbSlideEffect->count(); ++Row)
        clbSlideEffect->item(Row)->setCheckState(Qt::Unchecked);
    for (int N : Items)
        if (N >= 0 && N < SlideEffectCount)
            clbSlideEffect->item(N)->setCheckState(Qt::Checked);
}

void TfmGifSlide::WriteSettings()
{
    TmhQuickIni Ini(ProgramIni());
    const AnsiString S = "GifSlide";
    Ini.WriteInteger(S, "Advance", EffectsOn ? 1 : 0);
    Ini.WriteInteger(S, "IntervalFrm", SpinIntervalFrames->value());
    Ini.WriteInteger(S, "SecFrm", SlideSecFrames->value());
    Ini.WriteInteger(S, "StopTime", SpinStopTime->value());
    Ini.WriteInteger(S, "ListViewType", cbListView->currentIndex());
    Ini.WriteString(S, "Color", ColorToString(BackColor));
    Ini.WriteInteger(S, "GifWidth", SpinWidth->value());
    Ini.WriteInteger(S, "GifHeight", SpinHeight->value());
    AnsiString Marked;
    for (int Row = 0; Row < clbSlideEffect->count(); ++Row)
        if (clbSlideEffect->item(Row)->checkState() == Qt::Checked)
            Marked += std::to_string(Row) + ",";
    Ini.WriteString(S, "SlideEffect", Marked);
}

// ---------------------------------------------------------------- list

void TfmGifSlide::AddRow(const QString &Path)
{
    auto *Item = new QTreeWidgetItem(lvImageList);
    Item->setText(0, Path);
    Item->setText(1, QString::number(WideFileSize(Path)));
    Item->setText(2, QString());
}

void TfmGifSlide::AddFiles(const QStringList &Files, bool SkipListed)
{
    const QStringList Listed = ListedFiles();
    for (const QString &F : Files) {
        if (F.isEmpty() || !QFileInfo(F).isFile())
            continue;
        if (SkipListed && (Listed.contains(F) || ListedFiles().contains(F)))
            continue;
        AddRow(F);
        MarkStale();
    }
}

QStringList TfmGifSlide::ListedFiles() const
{
    QStringList L;
    for (int I = 0; I < lvImageList->topLevelItemCount(); ++I)
        L << lvImageList->topLevelItem(I)->text(0);
    return L;
}

int TfmGifSlide::SelectedRow() const
{
    QTreeWidgetItem *Item = lvImageList->currentItem();
    if (!Item || !Item->isSelected())
        return -1;
    return lvImageList->indexOfTopLevelItem(Item);
}

void TfmGifSlide::SelectRow(int Row)
{
    if (Row < 0 || Row >= lvImageList->topLevelItemCount()) {
        lvImageList->clearSelection();
        return;
    }
    QTreeWidgetItem *Item = lvImageList->topLevelItem(Row);
    lvImageList->clearSelection();
    lvImageList->setCurrentItem(Item);
    Item->setSelected(true);
}

void TfmGifSlide::tBtnAddClick()
{
    if (Building)
        return;
    TStringList Chosen;
    if (!SelectPictureFiles(QString(), QString(), true, Chosen, 2))
        return;
    QStringList Files;
    for (int I = 0; I < Chosen.Count(); ++I)
        Files << AnsiToWide(Chosen[I]);
    AddFiles(Files, true);
}

void TfmGifSlide::tBtnDelClick()
{
    if (Building)
        return;
    const QList<QTreeWidgetItem *> Selected = lvImageList->selectedItems();
    if (Selected.isEmpty())
        return;
    const int Row = SelectedRow() >= 0 ? SelectedRow() : lvImageList->indexOfTopLevelItem(Selected.first());
    {
        const QSignalBlocker Block(lvImageList);
        for (QTreeWidgetItem *Item : Selected)
            delete Item;
    }
    MarkStale();
    const int Count = lvImageList->topLevelItemCount();
    if (Count == 0) {
        ClearPreview();
        return;
    }
    SelectRow(std::min(Row, Count - 1));
}

void TfmGifSlide::SwapRows(int A, int B)
{
    QTreeWidgetItem *X = lvImageList->topLevelItem(A), *Y = lvImageList->topLevelItem(B);
    for (int Col = 0; Col < 2; ++Col) {
        const QString T = X->text(Col);
        X->setText(Col, Y->text(Col));
        Y->setText(Col, T);
    }
}

void TfmGifSlide::BtnUpClick()
{
    const int Row = SelectedRow();
    if (Building || Row <= 0)
        return;
    SwapRows(Row, Row - 1);
    SelectRow(Row - 1);
    lvImageListSelectItem();
}

void TfmGifSlide::BtnDownClick()
{
    const int Row = SelectedRow();
    if (Building || Row < 0 || Row >= lvImageList->topLevelItemCount() - 1)
        return;
    SwapRows(Row, Row + 1);
    SelectRow(Row + 1);
    lvImageListSelectItem();
}

// ---------------------------------------------------------------- preview

void TfmGifSlide::SetStatus(const QString &Text)
{
    statusBar()->showMessage(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    statusBar()->repaint();
}

QString TfmGifSlide::StatusText() const
{
    return statusBar()->currentMessage();
}

void TfmGifSlide::ClearPreview()
{
    PanelImage->setStyleSheet(QStringLiteral("#PanelImage { %1 }").arg(ColorStyle(BackColor)));
    Image1->Clear();
    Image1->hide();
}

void TfmGifSlide::ShowStill(const TBitmap &Bitmap, int BoxWidth, int BoxHeight)
{
    TBitmap Copy;
    Copy.Assign(Bitmap);
    int W = 0, H = 0;
    if (!FitPictureSizeDown(Copy, BoxWidth, BoxHeight, W, H) || W <= 0 || H <= 0) {
        ClearPreview();
        return;
    }
    ResizeGraphic(Copy, W, H, 1);
    Image1->SetBitmap(Copy);
    Image1->setGeometry((PreviewWidth - W) / 2, (PreviewHeight - H) / 2, W, H);
    Image1->show();
    Image1->repaint();
}

void TfmGifSlide::lvImageListSelectItem()
{
    if (Building)
        return;
    MarkStale();
    const int Row = SelectedRow();
    TBitmap Picture;
    if (Row < 0 || !LoadPictureFile(Picture, lvImageList->topLevelItem(Row)->text(0), 1)) {
        ClearPreview();
        return;
    }
    SetStatus(QStringLiteral("图片大小：%1 x %2").arg(Picture.Width()).arg(Picture.Height()));
    ShowStill(Picture, PreviewWidth, PreviewHeight);
}

void TfmGifSlide::SelSizeClick(int Size)
{
    const int Row = SelectedRow();
    TBitmap Picture;
    if (Row < 0 || !LoadPictureFile(Picture, lvImageList->topLevelItem(Row)->text(0), 1))
        return;
    const int W = Picture.Width(), H = Picture.Height();
    if (W <= 0 || H <= 0)
        return;
    const int L = std::min(std::max(W, H), Size);
    if (H < W) {
        SpinWidth->setValue(L);
        SpinHeight->setValue(int(std::nearbyint(double(H) * L / W)));
    } else {
        SpinHeight->setValue(L);
        SpinWidth->setValue(int(std::nearbyint(double(W) * L / H)));
    }
}

void TfmGifSlide::PanelBkColorClick()
{
    TColor Chosen = BackColor;
    if (PickColor(BackColor, Chosen)) {
        ApplyBackColor(Chosen);
        MarkStale();
        if (SelectedRow() < 0)
            ClearPreview();
    }
}

void TfmGifSlide::ApplyBackColor(TColor Color)
{
    BackColor = Color;
    PanelBkColor->setStyleSheet(ColorStyle(Color));
    PanelImage->setStyleSheet(QStringLiteral("#PanelImage { %1 }").arg(ColorStyle(Color)));
}

void TfmGifSlide::SetEffectsOn(bool On)
{
    EffectsOn = On;
    gbSetupSlide->setVisible(On);
    BtnAdvance->setText(On ? QStringLiteral("关闭\r\n特效") : QStringLiteral("启用\r\n特效"));
    BtnAdvance->setToolTip(On ? QStringLiteral("关闭播放特效") : QStringLiteral("启用播放特效"));
    setFixedSize(ClientWidth, (On ? HeightWithEffects : HeightWithoutEffects) + statusBar()->sizeHint().height());
}

void TfmGifSlide::BtnAdvanceClick()
{
    SetEffectsOn(!EffectsOn);
    MarkStale();
}

void TfmGifSlide::BtnSelAllClick()
{
    for (int Row = 0; Row < clbSlideEffect->count(); ++Row)
        clbSlideEffect->item(Row)->setCheckState(Qt::Checked);
}

void TfmGifSlide::BtnSelNoneClick()
{
    for (int Row = 0; Row < clbSlideEffect->count(); ++Row)
        clbSlideEffect->item(Row)->setCheckState(Qt::Unchecked);
}

void TfmGifSlide::BtnSelInvertClick()
{
    for (int Row = 0; Row < clbSlideEffect->count(); ++Row) {
        QListWidgetItem *Item = clbSlideEffect->item(Row);
        Item->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TfmGifSlide::BtnSelDefaultClick()
{
    BtnSelNoneClick();
    CheckEffectList(clbSlideEffect, DefaultSlideEffect);
}

void TfmGifSlide::SlideSecFramesChange()
{
    gbSpeed->setTitle(QStringLiteral("播放速度：每秒 %1 帧").arg(SlideSecFrames->value()));
    MarkStale();
}

TGifSlideSettings TfmGifSlide::CurrentSettings() const
{
    TGifSlideSettings S;
    S.Width = SpinWidth->value();
    S.Height = SpinHeight->value();
    S.Fit = cbListView->currentIndex();
    S.StopTime = SpinStopTime->value();
    S.BackColor = BackColor;
    S.Effects = EffectsOn;
    S.SecFrames = SlideSecFrames->value();
    S.IntervalFrames = SpinIntervalFrames->value();
    for (int Row = 0; Row < clbSlideEffect->count(); ++Row)
        if (clbSlideEffect->item(Row)->checkState() == Qt::Checked)
            S.Transitions.push_back(Row + 1);
    return S;
}

void TfmGifSlide::BtnPreviewClick()
{
    if (!Stale || Building)
        return;
    const QStringList Files = ListedFiles();
    if (Files.size() < 2) {
        ShowInfoBox(QStringLiteral("请至少选择两张图片！"));
        return;
    }
    TGifSlideSettings Settings = CurrentSettings();
    if (EffectsOn && Settings.Transitions.empty()) {
        ShowInfoBox(QStringLiteral("启用特效后，请至少选择一个幻灯片效果！"));
        return;
    }
    if (SelectedRow() < 0)
        SelectRow(0);
    Building = true;
    BtnPreview->setEnabled(false);
    SetStatus(QStringLiteral("正在准备数据文件，请稍候。。。"));
    auto Gif = std::make_unique<TGifPicture>();
    TGifSlideEvents Events;
    Events.Status = [this](const QString &Text) { SetStatus(Text); };
    Events.ShowFrame = [this](const TBitmap &Frame) { ShowStill(Frame, PreviewWidth, PreviewHeight); };
    Events.Quantize = [](TBitmap &Frame) { ExternalColorQuantize(&Frame); };
    int Failed = -1;
    const TGifSlideResult Result = BuildGifSlide(Files, Settings, WorkFolderWithSlash(), *Gif, Failed, Events);
    if (Result == gsLoadFailed || Result == gsCutShort) {
        ShowInfoBox((Result == gsCutShort ? QStringLiteral("第 %1 张图片的文件不完整，请检查该图片！\r\n\r\n%2")
                                          : QStringLiteral("无法打开第 %1 张图片，请检查该图片是否正确！\r\n\r\n%2"))
                        .arg(Failed + 1)
                        .arg(Files[Failed]));
        Building = false;
        SelectRow(Failed);
    } else if (Result == gsReadFailed) {
        ShowInfoBox(QStringLiteral("读取图片出现错误，请以后再试！"));
    } else {
        try {
            int W = 0, H = 0;
            FitPictureSizeDown(*Gif, PreviewWidth - 6, PreviewHeight - 6, W, H);
            const int64_t Size = GetGifDataSize(*Gif);
            Image1->setGeometry((PreviewWidth - W) / 2, (PreviewHeight - H) / 2, W, H);
            Image1->SetGif(std::move(Gif));
            Image1->show();
            Stale = false;
            BtnPreview->setEnabled(true);
            Building = false;
            SetStatus(QString::asprintf("当前动画文件大小：%.2f KB", double(Size) / 1024));
            return;
        } catch (...) {
        }
    }
    Building = false;
    BtnPreview->setEnabled(true);
    SetStatus(QString::asprintf("当前动画文件大小：%.2f KB", Gif ? double(GetGifDataSize(*Gif)) / 1024 : 0.0));
}

void TfmGifSlide::SaveTo(const QString &FileName)
{
    SetStatus(QStringLiteral("正在生成动画图片。。。"));
    if (Stale || !Image1->Gif())
        BtnPreviewClick();
    TGifPicture *Gif = Image1->Gif();
    if (!Gif || Stale)
        return;
    SetStatus(QStringLiteral("正在保存合成的动画图片。。。"));
    Image1->StopAnimation();
    const bool Ok = Gif->SaveToWideFile(FileName);
    Image1->StartAnimation();
    SetStatus(Ok ? QStringLiteral("保存成功") : QStringLiteral("保存失败"));
}

void TfmGifSlide::BtnSaveClick()
{
    // What the animation needs is asked for before a name is.
    if (ListedFiles().size() < 2) {
        ShowInfoBox(QStringLiteral("请至少选择两张图片！"));
        return;
    }
    if (EffectsOn && CurrentSettings().Transitions.empty()) {
        ShowInfoBox(QStringLiteral("启用特效后，请至少选择一个幻灯片效果！"));
        return;
    }
    QString Name;
    int Quality = 0;
    bool KeepExif = false;
    // A new file: the dialog opens in the folder last saved into, else beside
    // the first picture, and proposes that picture's name. Mode 2: nothing
    // opened to overwrite or copy.
    const QFileInfo First(ListedFiles().first());
    const QString Proposed = First.absolutePath() + QLatin1Char('/') + First.completeBaseName() + QStringLiteral(".gif");
    if (ShowSavePictureDialog(nullptr, QString(), QStringLiteral("保存幻灯片动画..."),
                              QStringLiteral("GIF 动画(*.gif)|*.gif"), Proposed, false, false, 2, Name, Quality,
                              KeepExif) != spSaveAs ||
        Name.isEmpty())
        return;
    if (!ConfirmOverwrite(Name))
        return;
    SaveTo(Name);
}

void TfmGifSlide::tBtnCopyToQQClick()
{
    const QString Name = WorkFolderWithSlash() + QStringLiteral("p2qq.gif");
    SaveTo(Name);
    if (StatusText() == QStringLiteral("保存成功"))
        CopyFileToQQ(Name);
}

// ---------------------------------------------------------------- window events

void TfmGifSlide::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TfmGifSlide::FormActivate()
{
    SpinWidth->setMaximum(1200);
    SpinHeight->setMaximum(1200);
    if (const QScreen *S = screen())
        move(x(), std::max(0, (S->availableGeometry().height() - frameGeometry().height()) / 2 - 40));
    if (lvImageList->topLevelItemCount() > 0)
        Stale = true;
}

bool TfmGifSlide::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        if (Watched == lvImageList && Key->key() == Qt::Key_Delete) {
            tBtnDelClick();
            return true;
        }
        if (qobject_cast<QLineEdit *>(Watched)) {
            // The spin edits take digits and Backspace only.
            const QString Text = Key->text();
            const bool Digit = Text.size() == 1 && Text[0] >= QLatin1Char('0') && Text[0] <= QLatin1Char('9');
            const bool Edit = Key->key() == Qt::Key_Backspace || Text.isEmpty() || Key->key() == Qt::Key_Return ||
                              Key->key() == Qt::Key_Enter || Key->key() == Qt::Key_Escape || Key->key() == Qt::Key_Tab;
            if (!Digit && !Edit)
                return true;
        }
    } else if (Event->type() == QEvent::FocusIn && Watched == BtnExit) {
        SpinWidth->setFocus();
        return false;
    }
    return TForm::eventFilter(Watched, Event);
}

void ShowGifSlideDialog(const QStringList &Files)
{
    TfmGifSlide Form;
    Form.AddFiles(Files, false);
    Form.ReadSettings();
    Form.SlideSecFramesChange();
    Form.SpinStopTime->setToolTip(QString::asprintf("图片停顿时间 %.1f 秒", Form.SpinStopTime->value() / 10.0));
    if (Form.lvImageList->topLevelItemCount() == 0) {
        Form.Image1->Clear();
    } else {
        Form.SelectRow(0);
        Form.lvImageListSelectItem();
    }
    Form.Stale = true;
    Form.ShowModal();
    Form.WriteSettings();
}

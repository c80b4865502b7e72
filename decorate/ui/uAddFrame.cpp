#include "decorate/ui/uAddFrame.h"

#include "core/GraphicsClassUnit.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/GraphicsClassUnit.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "core/ui/uZyWaitWindow.h"
#include "decorate/uCardCompose.h"
#include "decorate/uFreeCardCompose.h"
#include "decorate/uPluginEncrypt.h"
#include "decorate/ui/uFrmAdvance.h"
#include "decorate/ui/uFreeCardMove.h"
#include "platform/rtl/StringList.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/forms/Named.h"
#include "platform/web/StorePlace.h"
#include "online/uServiceConfig.h"
#include "core/uZyAppState.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

std::function<QSize()> FrameScreenSize = [] {
    const QScreen *Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->size() : QSize(1024, 768);
};
std::function<void(TfmAddFrame &Window)> FrameWindowShown;

namespace {

TfmAddFrame *ActiveWindow = nullptr;

const char *const Section = "AddFrame";
constexpr int HistoryMax = 10;
const char *const DefaultFontName = "\"Microsoft Sans Serif\"";

QString OvixIniFile() { return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + "Ovix.ini"; }

// Halves go to the even neighbour.
int RoundInt(double Value) { return int(std::lrint(Value)); }

AnsiString A(const QString &Text) { return WideToAnsi(Text); }
QString W(const AnsiString &Text) { return AnsiToWide(Text); }

TColor ReadColour(TmhQuickIni &Ini, const char *Key, const char *Default)
{
    try {
        return StringToColor(Ini.ReadString(Section, Key, Default));
    } catch (...) {
        return StringToColor(Default);
    }
}

void ShowColourOn(QPushButton *Panel, TColor Colour)
{
    const int R = Colour & 0xFF, G = (Colour >> 8) & 0xFF, B = (Colour >> 16) & 0xFF;
    // Dark text on light colours.
    const QString Text = R + G + B >= 360 ? QStringLiteral("black") : QStringLiteral("white");
    Panel->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3); color: %4;").arg(R).arg(G).arg(B).arg(Text));
}

QSpinBox *Spin(QWidget *Parent, const char *Name, int Min, int Max, int Step = 1)
{
    auto *S = new QSpinBox(Parent);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    return S;
}

// The material name of a frame for the batch action (its package title when
// it has one).
QString FrameDisplayName(const QString &File, int Kind)
{
    try {
        TPluginEncrypt Reader(File, 1);
        Reader.Kind = Kind == fkTornEdge ? pkTornEdge : Kind == fkBigHeadFrame ? pkBigHeadFrame : pkPhotoFrame;
        if (Reader.ReadHeader() && !Reader.Name.empty())
            return W(Reader.Name);
    } catch (...) {
    }
    return QFileInfo(File).completeBaseName();
}

const char *const HelpFrames =
    "相框/大头贴/毛边：\r\n1、按住鼠标左键或右键选择8个控制点，可缩放相框大小\r\n2、按住鼠标左键可移动相框位置\r\n3、"
    "按住鼠标右键可移动图片位置\r\n4、要保持相框不变形，请选上“保持相框比例”\r\n";
const char *const HelpCards =
    "日历/卡片：\r\n1、使用鼠标左键选择8个控制点，可按图片比例缩放图片区域大小\r\n2、使用鼠标右键选择8个控制点，"
    "可任意缩放图片区域大小\r\n3、按住鼠标左键或右键，可移动图片位置\r\n4、合成多图卡片时，应用后才能进入下一张图片合成，"
    "使用撤销可以\r\n 　恢复到上一张图片合成\r\n5、合成多图卡片时，合成的第一张图片始终是当前浏览的图片\r\n";
const char *const HelpFreeCard =
    "自由拼图：\r\n1、使用鼠标左键选择8个控制点，可按图片比例缩放图片区域大小\r\n2、使用鼠标右键选择8个控制点，"
    "可任意缩放图片区域大小\r\n3、按住鼠标左键或右键，可移动图片位置\r\n4、按住Ctrl键，使用鼠标左键选择8个控制点，"
    "可单独调节蒙板图片的大小\r\n5、按住Ctrl键，使用鼠标左键，可单独调节蒙板图片的位置\r\n6、支持不超过2048*2048的图片合成\r\n";

} // namespace

TfmAddFrame *ActiveFrameWindow() { return ActiveWindow; }

// ---- preview layer ----

TFramePreviewLayer::TFramePreviewLayer(TfmAddFrame *Owner, QWidget *Parent) : QWidget(Parent), FOwner(Owner)
{
    setObjectName(QStringLiteral("ImagePreview"));
    setMouseTracking(true);
}

void TFramePreviewLayer::paintEvent(QPaintEvent *)
{
    {
        QPainter P(this);
        if (!FOwner->FPreview.Empty() && !FOwner->PreviewCaption->isVisible())
            P.drawImage(0, 0, FOwner->FPreview.ToQImage());
    }
    if (TRectangle *R = FOwner->Placement()) {
        TCanvas Canvas(this);
        R->Refresh(Canvas);
    }
}

void TFramePreviewLayer::mousePressEvent(QMouseEvent *Event)
{
    TfmAddFrame &F = *FOwner;
    if (F.FChooseMode)
        return;
    const bool Free = F.FKind >= fkFreeCard;
    if (Free && F.FFreeCardFile.isEmpty()) {
        F.SelectPictureClick();
        return;
    }
    TRectangle *R = F.Placement();
    if (!R)
        return;
    const QPoint P = Event->position().toPoint();
    const bool Left = Event->button() == Qt::LeftButton;
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    const int Page = F.SettingsPage();
    const bool KeepRatio = F.cbKeepFrmScale->isEnabled() && F.cbKeepFrmScale->isChecked();
    F.FDragFrom = P;
    F.FCtrlDrag = Page == 3 && Ctrl && Left;
    const bool OnRect = R->HandleAt(P) < 8 || R->ContainsPoint(P);
    if (OnRect) {
        bool Proportional = false;
        if (Left)
            Proportional = Page == 0 ? KeepRatio : Page == 2 || (Page == 3 && !Ctrl);
        else
            Proportional = Page == 0 && KeepRatio;
        F.SetProportional(Proportional);
        R = F.Placement();
        R->SelectHandleAt(P);
        F.FDragMode = R->ActiveHandle < 8 ? 1 : 3;
        F.FDragHandle = R->ActiveHandle;
    } else {
        F.FDragMode = !Left && Page == 0 ? 2 : 3;
    }
    if (F.FCtrlDrag) {
        const TEdgeRect &B = F.Placement()->Bounds;
        BeginFreeCardMaskDrag(QRect(QPoint(B.Left, B.Top), QPoint(B.Right - 1, B.Bottom - 1)));
    }
}

void TFramePreviewLayer::mouseMoveEvent(QMouseEvent *Event)
{
    TfmAddFrame &F = *FOwner;
    const QPoint P = Event->position().toPoint();
    TRectangle *R = F.Placement();
    if (F.FDragMode == 0 || !R) {
        // Hover: cursor and hint.
        if (F.FChooseMode || !R) {
            setCursor(Qt::ArrowCursor);
            F.stPanel0->setText(QStringLiteral("预览图像"));
            return;
        }
        const bool Frames = F.SettingsPage() == 0;
        if (R->HandleAt(P) < 8) {
            setCursor(R->CursorAt(P));
            F.stPanel0->setText(Frames ? QStringLiteral("按住控制点可缩放相框大小") : QStringLiteral("按住控制点可缩放图片大小"));
        } else {
            setCursor(Qt::SizeAllCursor);
            F.stPanel0->setText(Frames ? QStringLiteral("按住鼠标左键移动相框，右键移动图片")
                                       : QStringLiteral("按住鼠标左键或右键移动图片"));
        }
        return;
    }
    const QRect Clip = rect();
    const int DX = P.x() - F.FDragFrom.x(), DY = P.y() - F.FDragFrom.y();
    if (F.FDragMode == 1) {
        // The handle pressed, also when the first move already left it.
        R->ActiveHandle = F.FDragHandle;
        R->Dragging = true;
        R->DragWithin(Clip, P);
        F.FDragHandle = R->ActiveHandle;
    } else if (F.FDragMode == 3) {
        R->MoveWithin(Clip, DX, DY);
    } else {
        FrameComposeState.OffsetX += DX;
        FrameComposeState.OffsetY += DY;
    }
    F.FDragFrom = P;
    if (F.FCtrlDrag) {
        const TEdgeRect &B = R->Bounds;
        AdjustFreeCardMask(QRect(QPoint(B.Left, B.Top), QPoint(B.Right - 1, B.Bottom - 1)), F.FDragMode == 1);
    }
    F.ComposePreview(false);
    if (F.SettingsPage() == 3)
        F.ShowCorners(false);
}

void TFramePreviewLayer::mouseReleaseEvent(QMouseEvent *)
{
    TfmAddFrame &F = *FOwner;
    if (F.FDragMode == 0)
        return;
    F.FDragMode = 0;
    F.FCtrlDrag = false;
    F.ComposePreview(false);
}

void TFramePreviewLayer::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (FOwner->FKind >= fkFreeCard && !FOwner->FChooseMode)
        FOwner->SelectPictureClick();
    else
        QWidget::mouseDoubleClickEvent(Event);
}

// ---- the window ----

TfmAddFrame::TfmAddFrame(TBitmap &Picture, int Kind, bool ChooseMode, bool AllowApply, bool KeepSize, QWidget *Parent)
    : TForm(Parent), FPicture(Picture), FChooseMode(ChooseMode), FAllowApply(AllowApply), FKeepSizeForced(KeepSize)
{
    setObjectName(QStringLiteral("fmAddFrame"));
    SetCaption(QStringLiteral("相框合成"));
    BuildControls();

    const QSize Screen = FrameScreenSize ? FrameScreenSize() : QSize(1024, 768);
    resize(Screen.height() > 750 ? QSize(950, 720) : QSize(872, 620));

    const QDate Today = QDate::currentDate();
    FrameProperty.CalendarYear = Today.year();
    FrameProperty.CalendarMonth = Today.month();
    if (FChooseMode) {
        const int K = std::clamp(FrameProperty.FrameKind, 0, 2);
        FClassIndex[K] = FrameProperty.ClassIndex;
        FItemIndex[K] = FrameProperty.ItemIndex;
        FFillColor = FrameProperty.FillColor;
        FLocal = true;
        if (Kind < 0)
            Kind = K;
    } else {
        TmhQuickIni Ini(OvixIniFile());
        ReadSettings(Ini);
        if (Kind < 0)
            Kind = Ini.ReadInteger(Section, "FrameType", fkCard);
    }
    if (Kind == fkFreeCard)
        Kind = fkFreeCard2;
    if ((Kind < 0 || Kind > fkCard) && Kind != fkFreeCard2)
        Kind = fkCard;
    if (FChooseMode && Kind > fkBigHeadFrame)
        Kind = fkPhotoFrame;
    FKind = Kind;
    if (FKeepSizeForced)
        FrameProperty.KeepSize = true;

    if (FChooseMode) {
        SetCaption(QStringLiteral("选择相框"));
        cbKeepFrmScale->hide();
        tBtnCalendar->setVisible(false);
        tBtnCard->setVisible(false);
        tBtnFreeCard->setVisible(false);
        BtnLocal->hide();
        BtnWeb->hide();
    }
    if (!FAllowApply || FChooseMode) {
        BtnApply->setVisible(false);
        BtnReturn->setVisible(false);
        BtnResetPos->setVisible(false);
        ApplySeparator->setVisible(false);
    }
    FBaseCaption = Caption();
    FrameComposeState.FrameRatio = FPicture.Height() > 0 ? double(FPicture.Width()) / FPicture.Height() : 1.0;
    FBackgroundAtStart = !FrameComposeState.FreeCard.CurrentIsForeground;

    ApplySettingsToControls();
    cbKeepSize->setEnabled(!FKeepSizeForced);
    AttachHandlers();
    for (QAction *B : KindGroup->actions())
        B->setChecked(GetTag(B) == (FKind == fkFreeCard2 ? fkFreeCard : FKind));
    if (FKind == fkFreeCard2) {
        FFreeCardFile.clear();
        EditFreeFile->clear();
    }
    FrameComposeState.View = this;

    FStore = std::make_unique<TFrameStorePage>();
    FStore->Navigate = [this](const QString &Address) { ShowStorePage(Address); };
    FStore->ShowStatus = [this](const QString &Text) { stPanel0->setText(Text); };
    FStore->UseMaterial = [this](const QString &File) {
        FOnlineMaterial = File;
        FrameComposeState.CurrentMaterial = File;
        ComposePreview(true);
    };
    FReady = true;
}

TfmAddFrame::~TfmAddFrame()
{
    if (ActiveWindow == this)
        ActiveWindow = nullptr;
    FrameComposeState.Placement.reset();
    // The next window starts at the first picture of a card or calendar.
    FrameComposeState.Card.PictureNumber = 1;
    FrameComposeState.Card.CurrentPicture = nullptr;
    FrameComposeState.Card.OriginalPicture = nullptr;
    if (FrameComposeState.View == this)
        FrameComposeState.View = nullptr;
    // Settings after OK or any apply, never in choose mode.
    if (!FChooseMode && (FOk || FEverApplied))
        WriteSettingsFile();
    CloseFrameHolidays();
}

void TfmAddFrame::BuildControls()
{
    ToolBar = Named(new QToolBar(this), "ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(ToolBar);
    KindGroup = new QActionGroup(this);
    struct KindButton {
        QAction **Button;
        const char *Name, *Caption, *Hint;
        int Tag;
    } Kinds[] = {{&tBtnFrame, "tBtnFrame", "简洁相框", "简洁相框", fkPhotoFrame},
                 {&tBtnFrameCut, "tBtnFrameCut", "毛边", "多彩毛边", fkTornEdge},
                 {&tBtnBigHead, "tBtnBigHead", "大头贴", "大头贴", fkBigHeadFrame},
                 {&tBtnCalendar, "tBtnCalendar", "日历", "日历", fkCalendar},
                 {&tBtnCard, "tBtnCard", "卡片", "卡片", fkCard},
                 {&tBtnFreeCard, "tBtnFreeCard", "拼图", "自由拼图", fkFreeCard}};
    for (const KindButton &K : Kinds) {
        *K.Button = ToolBar->addAction(QString::fromUtf8(K.Caption));
        (*K.Button)->setObjectName(QString::fromLatin1(K.Name));
        (*K.Button)->setToolTip(QString::fromUtf8(K.Hint));
        (*K.Button)->setCheckable(true);
        ::SetTag(*K.Button, K.Tag);
        KindGroup->addAction(*K.Button);
    }
    ToolBar->addSeparator();
    auto Button = [this](const char *Name, const char *Caption, const char *Hint) {
        QAction *B = ToolBar->addAction(QString::fromUtf8(Caption));
        B->setObjectName(QString::fromLatin1(Name));
        if (Hint)
            B->setToolTip(QString::fromUtf8(Hint));
        return B;
    };
    BtnApply = Button("BtnApply", "应用", "应用当前设置");
    BtnReturn = Button("BtnReturn", "撤销", "撤消上次合成");
    BtnResetPos = Button("BtnResetPos", "重定位", "重置图片的初始位置和大小");
    ApplySeparator = ToolBar->addSeparator();
    BtnOK = Button("BtnOK", "确定", "应用合成并返回浏览界面");
    BtnCancel = Button("BtnCancel", "返回", "返回浏览界面");
    BtnExit = Button("BtnExit", "取消", nullptr);

    auto *Central = new QWidget(this);
    auto *Main = new QHBoxLayout(Central);
    Main->setContentsMargins(4, 4, 4, 4);
    auto *Left = new QVBoxLayout;
    Main->addLayout(Left, 1);

    PanelPreview = Named(new QWidget(Central), "PanelPreview");
    PanelPreview->setAutoFillBackground(true);
    QPalette Pal = PanelPreview->palette();
    Pal.setColor(QPalette::Window, QColor(0x60, 0x60, 0x60));
    PanelPreview->setPalette(Pal);
    PanelPreview->setMinimumSize(300, 260);
    ImagePreview = new TFramePreviewLayer(this, PanelPreview);
    PreviewCaption = Named(new QLabel(PanelPreview), "PreviewCaption");
    PreviewCaption->setAlignment(Qt::AlignCenter);
    PreviewCaption->setStyleSheet(QStringLiteral("color: white;"));
    PreviewCaption->setWordWrap(true);
    PreviewCaption->hide();
    PanelPreview->installEventFilter(this);
    Left->addWidget(PanelPreview, 1);

    NotebookSetting = Named(new QStackedWidget(Central), "NotebookSetting");
    NotebookSetting->setFixedHeight(190);
    Left->addWidget(NotebookSetting);

    // Page 0: frames, big heads, torn edges.
    {
        auto *Page = new QWidget;
        auto *L = new QGridLayout(Page);
        cbKeepSize = Named(new QCheckBox(QStringLiteral("保持原图尺寸"), Page), "cbKeepSize");
        cbKeepFrmScale = Named(new QCheckBox(QStringLiteral("保持相框比例"), Page), "cbKeepFrmScale");
        cbTransfer = Named(new QCheckBox(QStringLiteral("相框透明"), Page), "cbTransfer");
        SpinTransfer = Spin(Page, "SpinTransfer", 0, 100, 5);
        SpinTransfer->setSuffix(QStringLiteral("%"));
        L->addWidget(cbKeepSize, 0, 0);
        L->addWidget(cbKeepFrmScale, 1, 0);
        L->addWidget(cbTransfer, 2, 0);
        L->addWidget(SpinTransfer, 2, 1);
        GroupFill = Named(new QGroupBox(QStringLiteral("毛边填充模式"), Page), "GroupFill");
        auto *G = new QHBoxLayout(GroupFill);
        cbFillFilter = Named(new QComboBox(GroupFill), "cbFillFilter");
        for (const char *Name : TornEdgeFillModeNames)
            cbFillFilter->addItem(QString::fromUtf8(Name));
        PanelFillColor = Named(new QPushButton(QStringLiteral("填充色"), GroupFill), "PanelFillColor");
        G->addWidget(cbFillFilter);
        G->addWidget(PanelFillColor);
        L->addWidget(GroupFill, 0, 2, 3, 1);
        L->setColumnStretch(3, 1);
        L->setRowStretch(3, 1);
        NotebookSetting->addWidget(Page);
        NotebookSetting->addWidget(new QWidget);  // page 1: nothing to set
    }
    // Page 2: cards and calendars.
    {
        auto *Page = new QWidget;
        auto *L = new QGridLayout(Page);
        GroupCalendar = Named(new QGroupBox(QStringLiteral("日历选项"), Page), "GroupCalendar");
        auto *C = new QGridLayout(GroupCalendar);
        SpinYear = Spin(GroupCalendar, "SpinYear", 1900, 2100);
        SpinMonth = Spin(GroupCalendar, "SpinMonth", 1, 12);
        BtnAdvance = Named(new QPushButton(QStringLiteral("高级"), GroupCalendar), "BtnAdvance");
        C->addWidget(new QLabel(QStringLiteral("年份"), GroupCalendar), 0, 0);
        C->addWidget(SpinYear, 0, 1);
        C->addWidget(new QLabel(QStringLiteral("起始月份"), GroupCalendar), 1, 0);
        C->addWidget(SpinMonth, 1, 1);
        C->addWidget(BtnAdvance, 2, 1);
        GroupCardPic = Named(new QGroupBox(QStringLiteral("多图卡片另选图片 - 1/1 张"), Page), "GroupCardPic");
        auto *P = new QGridLayout(GroupCardPic);
        BtnSelectPic = Named(new QPushButton(QStringLiteral("选择图片"), GroupCardPic), "BtnSelectPic");
        BtnUseOri = Named(new QPushButton(QStringLiteral("使用原图"), GroupCardPic), "BtnUseOri");
        lbCardHistory = Named(new QListWidget(GroupCardPic), "lbCardHistory");
        P->addWidget(lbCardHistory, 0, 0, 2, 1);
        P->addWidget(BtnSelectPic, 0, 1);
        P->addWidget(BtnUseOri, 1, 1);
        L->addWidget(GroupCalendar, 0, 0, 3, 1);
        L->addWidget(GroupCardPic, 0, 0, 3, 1);
        cbCalTrans = Named(new QCheckBox(QStringLiteral("透明"), Page), "cbCalTrans");
        SpinCalTrans = Spin(Page, "SpinCalTrans", 0, 100, 5);
        SpinCalTrans->setSuffix(QStringLiteral("%"));
        cbCardEff = Named(new QComboBox(Page), "cbCardEff");
        for (const char *Name : {"正常", "怀旧效果", "黑白效果", "模糊", "黑白模糊", "磨沙玻璃", "抽丝"})
            cbCardEff->addItem(QString::fromUtf8(Name));
        cbCardTurn = Named(new QComboBox(Page), "cbCardTurn");
        for (const char *Name : {"不翻转", "左右翻转", "上下翻转"})
            cbCardTurn->addItem(QString::fromUtf8(Name));
        SpinCardAngle = Spin(Page, "SpinCardAngle", -360, 360);
        SpinCardAngle->setSuffix(QStringLiteral("°"));
        L->addWidget(cbCalTrans, 0, 1);
        L->addWidget(SpinCalTrans, 0, 2);
        L->addWidget(new QLabel(QStringLiteral("效果"), Page), 1, 1);
        L->addWidget(cbCardEff, 1, 2);
        L->addWidget(new QLabel(QStringLiteral("翻转"), Page), 2, 1);
        L->addWidget(cbCardTurn, 2, 2);
        L->addWidget(new QLabel(QStringLiteral("角度"), Page), 3, 1);
        L->addWidget(SpinCardAngle, 3, 2);
        auto *MaskBox = new QGroupBox(QStringLiteral("蒙板"), Page);
        auto *M = new QGridLayout(MaskBox);
        cbMaskClass = Named(new QComboBox(MaskBox), "cbMaskClass");
        PanelCalBorder = Named(new QPushButton(QStringLiteral("边框色"), MaskBox), "PanelCalBorder");
        lvMask = Named(new QListWidget(MaskBox), "lvMask");
        lvMask->setViewMode(QListView::IconMode);
        lvMask->setIconSize(MaskThumbSize);
        lvMask->setFlow(QListView::LeftToRight);
        lvMask->setWrapping(true);
        M->addWidget(cbMaskClass, 0, 0);
        M->addWidget(PanelCalBorder, 0, 1);
        M->addWidget(lvMask, 1, 0, 1, 2);
        L->addWidget(MaskBox, 0, 3, 4, 1);
        L->setColumnStretch(3, 1);
        NotebookSetting->addWidget(Page);
    }
    // Page 3: the free card.
    {
        auto *Page = new QWidget;
        auto *L = new QGridLayout(Page);
        rbForeground = Named(new QRadioButton(QStringLiteral("当前图做前景"), Page), "rbForeground");
        rbBackground = Named(new QRadioButton(QStringLiteral("当前图做背景"), Page), "rbBackground");
        BtnSwap = Named(new QPushButton(QStringLiteral("切换前景背景"), Page), "BtnSwap");
        EditFreeFile = Named(new QLineEdit(Page), "EditFreeFile");
        EditFreeFile->setReadOnly(true);
        BtnFreeSelect = Named(new QPushButton(QStringLiteral("选取图片"), Page), "BtnFreeSelect");
        BtnMove = Named(new QPushButton(QStringLiteral("精确移动"), Page), "BtnMove");
        L->addWidget(rbForeground, 0, 0);
        L->addWidget(rbBackground, 1, 0);
        L->addWidget(BtnSwap, 2, 0);
        L->addWidget(EditFreeFile, 3, 0, 1, 2);
        L->addWidget(BtnFreeSelect, 4, 0);
        L->addWidget(BtnMove, 4, 1);
        cbFreeTrans = Named(new QCheckBox(QStringLiteral("透明"), Page), "cbFreeTrans");
        SpinFreeTrans = Spin(Page, "SpinFreeTrans", 0, 100, 5);
        SpinFreeTrans->setSuffix(QStringLiteral("%"));
        cbFreeRotate = Named(new QCheckBox(QStringLiteral("旋转"), Page), "cbFreeRotate");
        SpinFreeRotate = Spin(Page, "SpinFreeRotate", -360, 360);
        cbFreeTurn = Named(new QCheckBox(QStringLiteral("翻转"), Page), "cbFreeTurn");
        cbFreeTurnSel = Named(new QComboBox(Page), "cbFreeTurnSel");
        for (const char *Name : {"左右翻转", "上下翻转", "蒙板左右翻转", "蒙板上下翻转"})
            cbFreeTurnSel->addItem(QString::fromUtf8(Name));
        L->addWidget(cbFreeTrans, 0, 1);
        L->addWidget(SpinFreeTrans, 0, 2);
        L->addWidget(cbFreeRotate, 1, 1);
        L->addWidget(SpinFreeRotate, 1, 2);
        L->addWidget(cbFreeTurn, 2, 1);
        L->addWidget(cbFreeTurnSel, 2, 2);
        cbUseMask = Named(new QCheckBox(QStringLiteral("使用前景蒙板"), Page), "cbUseMask");
        GroupFreeMask = Named(new QGroupBox(Page), "GroupFreeMask");
        auto *M = new QGridLayout(GroupFreeMask);
        cbFreeMaskClass = Named(new QComboBox(GroupFreeMask), "cbFreeMaskClass");
        PanelFreeBorder = Named(new QPushButton(QStringLiteral("边框色"), GroupFreeMask), "PanelFreeBorder");
        lvFreeMask = Named(new QListWidget(GroupFreeMask), "lvFreeMask");
        lvFreeMask->setViewMode(QListView::IconMode);
        lvFreeMask->setIconSize(MaskThumbSize);
        lvFreeMask->setWrapping(true);
        M->addWidget(cbFreeMaskClass, 0, 0);
        M->addWidget(PanelFreeBorder, 0, 1);
        M->addWidget(lvFreeMask, 1, 0, 1, 2);
        L->addWidget(cbUseMask, 0, 3);
        L->addWidget(GroupFreeMask, 1, 3, 4, 1);
        L->setColumnStretch(3, 1);
        NotebookSetting->addWidget(Page);
    }

    // Right panel: the local catalogue or the store page.
    PanelRight = Named(new QWidget(Central), "PanelRight");
    PanelRight->setFixedWidth(280);
    auto *R = new QVBoxLayout(PanelRight);
    R->setContentsMargins(0, 0, 0, 0);
    auto *Switch = new QHBoxLayout;
    BtnLocal = Named(new QPushButton(QStringLiteral("本地相框"), PanelRight), "BtnLocal");
    BtnWeb = Named(new QPushButton(QStringLiteral("在线相框"), PanelRight), "BtnWeb");
    BtnLocal->setCheckable(true);
    BtnWeb->setCheckable(true);
    Switch->addWidget(BtnLocal);
    Switch->addWidget(BtnWeb);
    R->addLayout(Switch);
    NotebookRight = Named(new QStackedWidget(PanelRight), "NotebookRight");
    auto CataloguePage = [this](QComboBox *&Classes, TMaterialThumbView *&Items, const char *ClassName,
                                const char *ListName) {
        auto *Page = new QWidget;
        auto *L = new QVBoxLayout(Page);
        L->setContentsMargins(0, 0, 0, 0);
        Classes = Named(new QComboBox(Page), ClassName);
        Items = Named(new TMaterialThumbView(FrameThumbSize, Page), ListName);
        Items->OnItemDropped = [this, Items](int, bool WasCurrent) { ItemDropped(Items, WasCurrent); };
        L->addWidget(Classes);
        L->addWidget(Items, 1);
        NotebookRight->addWidget(Page);
    };
    CataloguePage(cbFrameClass, lvFrames, "cbFrameClass", "lvFrames");
    CataloguePage(cbCardClass, lvCards, "cbCardClass", "lvCards");
    // The store's page view is made when the store is first shown.
    FStoreHolder = Named(new QWidget(NotebookRight), "PanelStore");
    (new QVBoxLayout(FStoreHolder))->setContentsMargins(0, 0, 0, 0);
    NotebookRight->addWidget(FStoreHolder);
    R->addWidget(NotebookRight, 1);
    Main->addWidget(PanelRight);
    setCentralWidget(Central);

    stPanel0 = Named(new QLabel(this), "stPanel0");
    stPanel1 = Named(new QLabel(this), "stPanel1");
    stPanel2 = Named(new QLabel(this), "stPanel2");
    BtnMore = Named(new QPushButton(QStringLiteral("更多相框"), this), "BtnMore");
    BtnMore->setToolTip(QStringLiteral("获取更多相框"));
    BtnMore->setFlat(true);
    BtnHelp = Named(new QPushButton(QStringLiteral("帮助"), this), "BtnHelp");
    BtnHelp->setToolTip(QStringLiteral("查看操作提示"));
    BtnHelp->setFlat(true);
    statusBar()->addWidget(stPanel0, 2);
    statusBar()->addWidget(stPanel1, 1);
    statusBar()->addWidget(stPanel2, 1);
    statusBar()->addPermanentWidget(BtnMore);
    statusBar()->addPermanentWidget(BtnHelp);
    statusBar()->installEventFilter(this);
    EditFreeFile->installEventFilter(this);
}

bool TfmAddFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    // The preview picture and its layer stay centred in the panel.
    if (Watched == PanelPreview && Event->type() == QEvent::Resize)
        CentrePreview();
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == statusBar()) {
            HelpClick();
            return true;
        }
        if (Watched == EditFreeFile) {
            SelectPictureClick();
            return true;
        }
    }
    return TForm::eventFilter(Watched, Event);
}

void TfmAddFrame::CentrePreview()
{
    const QSize Panel = PanelPreview->size();
    const QSize Size = FPreview.Empty() ? QSize(0, 0) : QSize(FPreview.Width(), FPreview.Height());
    ImagePreview->setGeometry(QRect(QPoint((Panel.width() - Size.width()) / 2, (Panel.height() - Size.height()) / 2), Size));
    PreviewCaption->setGeometry(QRect(QPoint(0, 0), Panel));
}

QSize TfmAddFrame::PreviewBox() const
{
    return QSize(std::max(1, PanelPreview->width() - 2), std::max(1, PanelPreview->height() - 2));
}

void TfmAddFrame::ReadSettings(TmhQuickIni &Ini)
{
    TFrameProperty &P = FrameProperty;
    TFrameComposeState &S = FrameComposeState;
    FLocal = Ini.ReadBool(Section, "Local", false);
    FStoredLocal = FLocal;
    P.KeepSize = Ini.ReadBool(Section, "KeepSize", false);
    P.KeepFrameRatio = Ini.ReadBool(Section, "KeepFrmScale", false);
    P.TransparentFrame = Ini.ReadBool(Section, "Transfer", false);
    P.Transparency = Ini.ReadInteger(Section, "TransferDegree", 50);
    FFillColor = P.FillColor = ReadColour(Ini, "FillColor", "clWhite");
    P.FillMode = std::clamp(Ini.ReadInteger(Section, "FillFilter", 0), 0, TornEdgeFillModeCount - 1);
    for (int I = 0; I < 5; ++I) {
        FClassIndex[I] = Ini.ReadInteger(Section, A(QStringLiteral("FrameClassIndex%1").arg(I)), 0);
        FItemIndex[I] = Ini.ReadInteger(Section, A(QStringLiteral("FrameIndex%1").arg(I)), 0);
    }
    FCardHistory.clear();
    const int Count = Ini.ReadInteger("Sect", "CardNewFCount", 0);
    for (int I = 1; I <= Count && I <= 1000; ++I) {
        const QString File = Ini.ReadWideString(Section, A(QStringLiteral("CardNewFile%1").arg(I)), QString());
        if (!File.isEmpty() && QFileInfo(File).isFile() && !FCardHistory.contains(File))
            FCardHistory << File;
    }
    P.PictureTransparencyOn = Ini.ReadBool(Section, "CalTransparency", false);
    P.PictureTransparency = Ini.ReadInteger(Section, "CalTransparencyDegree", 50);
    FCalMaskClass = Ini.ReadInteger(Section, "CalMaskIndex", 0);
    FCalMaskFile = Ini.ReadInteger(Section, "CalMaskFileIndex", 0);
    P.CalendarYear = std::clamp(Ini.ReadInteger(Section, "CalYear", P.CalendarYear), 1900, 2100);
    P.CalendarMonth = std::clamp(Ini.ReadInteger(Section, "CalMonth", P.CalendarMonth), 1, 12);
    const char *const FontKeys[6] = {"FontYear", "FontMonth", "FontWeekTitle", "FontWeek", "FontHoliday", "FontShengxiao"};
    const char *const FontTails[6] = {", 10, [], [clNavy]", ", 10, [], [clNavy]", ", 10, [], [clNavy]",
                                      ", 10, [], [clNavy]", ", 10, [], [clRed]",  ", 180, [], [clBlue]"};
    for (int I = 0; I < 6; ++I) {
        const AnsiString Default = AnsiString(DefaultFontName) + FontTails[I];
        StringToFont(Default, P.Fonts[I], true);
        StringToFont(Ini.ReadString(Section, FontKeys[I], Default), P.Fonts[I], true);
        P.FontSmooth[I] = Ini.ReadInteger(Section, A(QStringLiteral("FontSmooth%1").arg(I)), 3);
    }
    P.CalendarLanguage = Ini.ReadInteger(Section, "CalType", 0);
    P.LunarCalendar = Ini.ReadBool(Section, "CalLundar", true);
    P.ZodiacSign = Ini.ReadBool(Section, "bShengxiao", true);
    FCalBorderColor = ReadColour(Ini, "CalBorderColor", "clWhite");
    P.BackgroundPlate = Ini.ReadBool(Section, "UserBgFrame", true);
    P.PlateBorderWidth = Ini.ReadInteger(Section, "bgBorderWidth", 2);
    P.PlateBorderColor = ReadColour(Ini, "bgBorderColor", "clBtnShadow");
    P.PlateFillColor = ReadColour(Ini, "bgFillColor", "clWhite");
    P.PlateTransparent = Ini.ReadBool(Section, "bBgTrans", true);
    P.PlateOpacity = Ini.ReadInteger(Section, "bgTransparency", 50);
    S.Card.Flip = std::clamp(Ini.ReadInteger(Section, "CardTurn", 0), 0, 2);
    S.Card.Effect = std::clamp(Ini.ReadInteger(Section, "CardEff", 0), 0, 6);
    FFreeCardFile = Ini.ReadWideString(Section, "FreeCardFile", QString());
    if (!FFreeCardFile.isEmpty() && !QFileInfo(FFreeCardFile).isFile())
        FFreeCardFile.clear();
    TFreeCardChoices &F = S.FreeCard;
    F.UseMask = Ini.ReadBool(Section, "UseMaskFree", true);
    FFreeMaskClass = Ini.ReadInteger(Section, "FreeCardMask", 0);
    FFreeMaskFile = Ini.ReadInteger(Section, "FreeCardMaskFile", 0);
    FFreeBorderColor = F.BorderColor = ReadColour(Ini, "FreeBorderColor", "clWhite");
    F.TransparencyOn = Ini.ReadBool(Section, "FreeCardTrans", false);
    F.Transparency = Ini.ReadInteger(Section, "FreeCardTransNum", 0);
    F.RotateOn = Ini.ReadBool(Section, "FreeCardRotate", false);
    F.Angle = Ini.ReadInteger(Section, "FreeCardRotateDegree", 0);
    F.FlipOn = Ini.ReadBool(Section, "FreeCardTurnHV", false);
    F.Flip = std::clamp(Ini.ReadInteger(Section, "FreeCardTurnHVSel", 0), 0, 3);
}

void TfmAddFrame::WriteSettings(TmhQuickIni &Ini)
{
    TakeControlValues();
    const TFrameProperty &P = FrameProperty;
    const TFrameComposeState &S = FrameComposeState;
    Ini.WriteBool(Section, "Local", FStoredLocal);
    Ini.WriteBool(Section, "KeepSize", cbKeepSize->isChecked());
    Ini.WriteBool(Section, "KeepFrmScale", cbKeepFrmScale->isChecked() && cbKeepFrmScale->isEnabled());
    Ini.WriteBool(Section, "Transfer", cbTransfer->isChecked());
    Ini.WriteInteger(Section, "TransferDegree", SpinTransfer->value());
    const int Type = FKind == fkFreeCard2 ? fkFreeCard : FKind;
    Ini.WriteInteger(Section, "FrameType", Type);
    Ini.WriteString(Section, "FillColor", ColorToString(FFillColor));
    Ini.WriteInteger(Section, "FillFilter", cbFillFilter->currentIndex());
    for (int I = 0; I < 5; ++I) {
        Ini.WriteInteger(Section, A(QStringLiteral("FrameClassIndex%1").arg(I)), FClassIndex[I]);
        Ini.WriteInteger(Section, A(QStringLiteral("FrameIndex%1").arg(I)), FItemIndex[I]);
    }
    const int Count = std::min<int>(HistoryMax, int(FCardHistory.size()));
    for (int I = 0; I < Count; ++I)
        Ini.WriteString(Section, A(QStringLiteral("CardNewFile%1").arg(I + 1)), PathToStoredText(FCardHistory[I]));
    Ini.WriteInteger("Sect", "CardNewFCount", Count);
    Ini.WriteBool(Section, "CalTransparency", P.PictureTransparencyOn);
    Ini.WriteInteger(Section, "CalTransparencyDegree", P.PictureTransparency);
    Ini.WriteInteger(Section, "CalMaskIndex", FCalMaskClass);
    Ini.WriteInteger(Section, "CalMaskFileIndex", FCalMaskFile);
    Ini.WriteInteger(Section, "CalYear", P.CalendarYear);
    Ini.WriteInteger(Section, "CalMonth", P.CalendarMonth);
    const char *const FontKeys[6] = {"FontYear", "FontMonth", "FontWeekTitle", "FontWeek", "FontHoliday", "FontShengxiao"};
    for (int I = 0; I < 6; ++I) {
        Ini.WriteString(Section, FontKeys[I], FontToString(P.Fonts[I], true));
        Ini.WriteInteger(Section, A(QStringLiteral("FontSmooth%1").arg(I)), P.FontSmooth[I]);
    }
    Ini.WriteInteger(Section, "CalType", P.CalendarLanguage);
    Ini.WriteBool(Section, "CalLundar", P.LunarCalendar);
    Ini.WriteBool(Section, "bShengxiao", P.ZodiacSign);
    Ini.WriteString(Section, "CalBorderColor", ColorToString(FCalBorderColor));
    Ini.WriteBool(Section, "UserBgFrame", P.BackgroundPlate);
    Ini.WriteInteger(Section, "bgBorderWidth", P.PlateBorderWidth);
    Ini.WriteString(Section, "bgBorderColor", ColorToString(P.PlateBorderColor));
    Ini.WriteString(Section, "bgFillColor", ColorToString(P.PlateFillColor));
    Ini.WriteBool(Section, "bBgTrans", P.PlateTransparent);
    Ini.WriteInteger(Section, "bgTransparency", P.PlateOpacity);
    Ini.WriteInteger(Section, "CardTurn", S.Card.Flip);
    Ini.WriteInteger(Section, "CardEff", S.Card.Effect);
    if (Type == fkFreeCard) {
        const TFreeCardChoices &F = S.FreeCard;
        Ini.WriteBool(Section, "UseMaskFree", F.UseMask);
        Ini.WriteInteger(Section, "FreeCardMask", FFreeMaskClass);
        Ini.WriteInteger(Section, "FreeCardMaskFile", FFreeMaskFile);
        Ini.WriteString(Section, "FreeBorderColor", ColorToString(FFreeBorderColor));
        Ini.WriteBool(Section, "FreeCardTrans", F.TransparencyOn);
        Ini.WriteInteger(Section, "FreeCardTransNum", F.Transparency);
        Ini.WriteBool(Section, "FreeCardRotate", F.RotateOn);
        Ini.WriteInteger(Section, "FreeCardRotateDegree", F.Angle);
        Ini.WriteBool(Section, "FreeCardTurnHV", F.FlipOn);
        Ini.WriteInteger(Section, "FreeCardTurnHVSel", F.Flip);
    }
}

void TfmAddFrame::WriteSettingsFile()
{
    try {
        TmhQuickIni Ini(OvixIniFile());
        WriteSettings(Ini);
    } catch (...) {
    }
}

void TfmAddFrame::StoreFreeCardFile()
{
    try {
        TmhQuickIni Ini(OvixIniFile());
        Ini.WriteString(Section, "FreeCardFile", PathToStoredText(FFreeCardFile));
    } catch (...) {
    }
}

void TfmAddFrame::ApplySettingsToControls()
{
    const TFrameProperty &P = FrameProperty;
    const TFrameComposeState &S = FrameComposeState;
    cbKeepSize->setChecked(P.KeepSize);
    cbKeepFrmScale->setChecked(P.KeepFrameRatio);
    cbTransfer->setChecked(P.TransparentFrame);
    SpinTransfer->setValue(P.Transparency);
    SpinTransfer->setEnabled(P.TransparentFrame);
    cbFillFilter->setCurrentIndex(std::clamp(P.FillMode, 0, TornEdgeFillModeCount - 1));
    ShowColourOn(PanelFillColor, FFillColor);
    SpinYear->setValue(P.CalendarYear);
    SpinMonth->setValue(P.CalendarMonth);
    cbCalTrans->setChecked(P.PictureTransparencyOn);
    SpinCalTrans->setValue(P.PictureTransparency);
    SpinCalTrans->setEnabled(P.PictureTransparencyOn);
    cbCardEff->setCurrentIndex(S.Card.Effect);
    cbCardTurn->setCurrentIndex(S.Card.Flip);
    SpinCardAngle->setValue(S.Card.Angle);
    ShowColourOn(PanelCalBorder, FCalBorderColor);
    lbCardHistory->clear();
    lbCardHistory->addItems(FCardHistory);
    const TFreeCardChoices &F = S.FreeCard;
    rbForeground->setChecked(F.CurrentIsForeground);
    rbBackground->setChecked(!F.CurrentIsForeground);
    EditFreeFile->setText(FFreeCardFile);
    cbUseMask->setChecked(F.UseMask);
    GroupFreeMask->setEnabled(F.UseMask);
    ShowColourOn(PanelFreeBorder, FFreeBorderColor);
    cbFreeTrans->setChecked(F.TransparencyOn);
    SpinFreeTrans->setValue(F.Transparency);
    SpinFreeTrans->setEnabled(F.TransparencyOn);
    cbFreeRotate->setChecked(F.RotateOn);
    SpinFreeRotate->setValue(F.Angle);
    SpinFreeRotate->setEnabled(F.RotateOn);
    cbFreeTurn->setChecked(F.FlipOn);
    cbFreeTurnSel->setCurrentIndex(F.Flip);
    cbFreeTurnSel->setEnabled(F.FlipOn);
    BtnLocal->setChecked(FLocal);
    BtnWeb->setChecked(!FLocal);
}

void TfmAddFrame::TakeControlValues()
{
    TFrameProperty &P = FrameProperty;
    TFrameComposeState &S = FrameComposeState;
    P.KeepSize = cbKeepSize->isChecked();
    P.KeepFrameRatio = cbKeepFrmScale->isEnabled() && cbKeepFrmScale->isChecked();
    P.TransparentFrame = cbTransfer->isChecked();
    P.Transparency = SpinTransfer->value();
    P.FillMode = cbFillFilter->currentIndex();
    P.FillColor = FFillColor;
    P.CalendarYear = SpinYear->value();
    P.CalendarMonth = SpinMonth->value();
    P.PictureTransparencyOn = cbCalTrans->isChecked();
    P.PictureTransparency = SpinCalTrans->value();
    S.Card.Effect = cbCardEff->currentIndex();
    S.Card.Flip = cbCardTurn->currentIndex();
    S.Card.Angle = SpinCardAngle->value();
    S.Card.MaskBorderColor = FCalBorderColor;
    TFreeCardChoices &F = S.FreeCard;
    F.CurrentIsForeground = rbForeground->isChecked();
    F.UseMask = cbUseMask->isChecked();
    F.BorderColor = FFreeBorderColor;
    F.TransparencyOn = cbFreeTrans->isChecked();
    F.Transparency = SpinFreeTrans->value();
    F.RotateOn = cbFreeRotate->isChecked();
    F.Angle = SpinFreeRotate->value();
    F.FlipOn = cbFreeTurn->isChecked();
    F.Flip = cbFreeTurnSel->currentIndex();
}

void TfmAddFrame::AttachHandlers()
{
    connect(KindGroup, &QActionGroup::triggered, this, [this](QAction *B) { KindButtonClick(B); });
    connect(BtnApply, &QAction::triggered, this, [this] { BtnApplyClick(); });
    connect(BtnOK, &QAction::triggered, this, [this] { BtnOKClick(); });
    connect(BtnReturn, &QAction::triggered, this, [this] { BtnReturnClick(); });
    connect(BtnResetPos, &QAction::triggered, this, [this] { BtnResetPosClick(); });
    for (QAction *B : {BtnCancel, BtnExit})
        connect(B, &QAction::triggered, this, [this] { SetModalResult(mrCancel); close(); });

    auto Recompose = [this] {
        if (FReady)
            ComposePreview(false);
    };
    connect(cbKeepSize, &QCheckBox::toggled, this, Recompose);
    connect(cbKeepFrmScale, &QCheckBox::toggled, this, Recompose);
    connect(cbTransfer, &QCheckBox::toggled, this, [this, Recompose](bool On) {
        SpinTransfer->setEnabled(On);
        Recompose();
    });
    connect(SpinTransfer, &QSpinBox::valueChanged, this, Recompose);
    connect(cbFillFilter, &QComboBox::currentIndexChanged, this, Recompose);
    connect(PanelFillColor, &QPushButton::clicked, this, [this] { PickPanelColour(PanelFillColor, FFillColor); });
    auto NewChoice = [this] {
        if (FReady)
            ComposePreview(true);
    };
    connect(SpinYear, &QSpinBox::valueChanged, this, NewChoice);
    connect(SpinMonth, &QSpinBox::valueChanged, this, NewChoice);
    connect(BtnAdvance, &QPushButton::clicked, this, [this] { AdvanceClick(); });
    connect(cbCalTrans, &QCheckBox::toggled, this, [this, Recompose](bool On) {
        SpinCalTrans->setEnabled(On);
        Recompose();
    });
    connect(SpinCalTrans, &QSpinBox::valueChanged, this, Recompose);
    connect(cbCardEff, &QComboBox::currentIndexChanged, this, Recompose);
    connect(cbCardTurn, &QComboBox::currentIndexChanged, this, Recompose);
    connect(SpinCardAngle, &QSpinBox::valueChanged, this, Recompose);
    connect(cbMaskClass, &QComboBox::activated, this, [this] { MaskClassSelect(false); });
    connect(lvMask, &QListWidget::itemClicked, this, [this] { MaskSelect(false); });
    connect(PanelCalBorder, &QPushButton::clicked, this, [this] { PickPanelColour(PanelCalBorder, FCalBorderColor); });
    connect(BtnSelectPic, &QPushButton::clicked, this, [this] { SelectPictureClick(); });
    connect(lbCardHistory, &QListWidget::itemClicked, this, [this] { HistorySelect(); });
    connect(BtnUseOri, &QPushButton::clicked, this, [this] { UseOriginalClick(); });
    connect(rbForeground, &QRadioButton::clicked, this, [this] { FreeRoleClick(0); });
    connect(rbBackground, &QRadioButton::clicked, this, [this] { FreeRoleClick(1); });
    connect(BtnSwap, &QPushButton::clicked, this, [this] { FreeRoleClick(2); });
    connect(BtnFreeSelect, &QPushButton::clicked, this, [this] { SelectPictureClick(); });
    connect(BtnMove, &QPushButton::clicked, this, [this] { FreeMoveClick(); });
    connect(cbUseMask, &QCheckBox::toggled, this, [this, Recompose](bool On) {
        GroupFreeMask->setEnabled(On);
        Recompose();
    });
    connect(cbFreeMaskClass, &QComboBox::activated, this, [this] { MaskClassSelect(true); });
    connect(lvFreeMask, &QListWidget::itemClicked, this, [this] { MaskSelect(true); });
    connect(PanelFreeBorder, &QPushButton::clicked, this, [this] { PickPanelColour(PanelFreeBorder, FFreeBorderColor); });
    for (auto [Check, Value] : {std::pair<QCheckBox *, QWidget *>{cbFreeTrans, SpinFreeTrans},
                                {cbFreeRotate, SpinFreeRotate},
                                {cbFreeTurn, cbFreeTurnSel}}) {
        connect(Check, &QCheckBox::toggled, this, [Value = Value, Recompose](bool On) {
            Value->setEnabled(On);
            Recompose();
        });
    }
    connect(SpinFreeTrans, &QSpinBox::valueChanged, this, Recompose);
    connect(SpinFreeRotate, &QSpinBox::valueChanged, this, Recompose);
    connect(cbFreeTurnSel, &QComboBox::currentIndexChanged, this, Recompose);
    connect(cbFrameClass, &QComboBox::activated, this, [this] { ClassSelect(true); });
    connect(cbCardClass, &QComboBox::activated, this, [this] { ClassSelect(true); });
    connect(lvFrames, &QListWidget::itemClicked, this, [this] { ItemSelect(true); });
    connect(lvCards, &QListWidget::itemClicked, this, [this] { ItemSelect(true); });
    connect(BtnLocal, &QPushButton::clicked, this, [this] { RightPageClick(true); });
    connect(BtnWeb, &QPushButton::clicked, this, [this] { RightPageClick(false); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] { HelpClick(); });
    connect(BtnMore, &QPushButton::clicked, this, [this] { MoreClick(); });
}

void TfmAddFrame::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!FActivated)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfmAddFrame::closeEvent(QCloseEvent *Event)
{
    BtnExit->setEnabled(true);
    TForm::closeEvent(Event);
}

bool TfmAddFrame::MakeWorkingCopy()
{
    FWork.Assign(nullptr);
    if (FPicture.Empty())
        return false;
    TBitmap Copy;
    Copy.Assign(FPicture);
    Copy.SetPixelFormat(pf24bit);
    return MakeFramePreviewCopy(Copy, FWork, PreviewBox()) && !FWork.Empty();
}

void TfmAddFrame::FormActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    FrameComposeState.PreviewBox = PreviewBox();
    MakeWorkingCopy();
    UpdateHints();
    // A store that cannot serve leaves the window on the local material (the
    // remembered choice stays as it was).
    if (!FLocal && !FChooseMode && FKind <= fkCard &&
        StorePageOrOffline(TFrameStorePage::StoreAddress(FKind)) != TFrameStorePage::StoreAddress(FKind)) {
        FLocal = true;
        BtnLocal->setChecked(true);
        BtnWeb->setChecked(false);
    }
    SwitchKind(FKind);
    SetUsageFlag(3);
}

int TfmAddFrame::SettingsPage() const
{
    if (FKind <= fkBigHeadFrame)
        return 0;
    if (FKind == fkCalendar || FKind == fkCard)
        return 2;
    if (FKind == fkFreeCard || FKind == fkFreeCard2)
        return 3;
    return 1;
}

void TfmAddFrame::UpdateHints()
{
    stPanel0->setText(FChooseMode ? QStringLiteral("预览图像")
                                  : SettingsPage() == 0 ? QStringLiteral("按住鼠标左键移动相框，右键移动图片")
                                                        : QStringLiteral("按住鼠标左键或右键移动图片"));
}

void TfmAddFrame::KindButtonClick(QAction *Button)
{
    const int Tag = GetTag(Button);
    const int Current = FKind == fkFreeCard2 ? fkFreeCard : FKind;
    Button->setChecked(true);
    if (Tag == Current)
        return;
    if (FKind == fkCard)
        MakeWorkingCopy();
    FrameComposeState.Card.PictureNumber = 1;
    SwitchKind(Tag);
}

void TfmAddFrame::ShowStorePage(const QString &Address)
{
    if (!StorePage) {
        StorePage = CreateStorePlace(FStoreHolder);
        StorePage->setObjectName(QStringLiteral("StorePage"));
        FStoreHolder->layout()->addWidget(StorePage);
    }
    // Without a store address the page says what to set.
    if (!OnlineServiceConfigured(TOnlineService::osStore)) {
        ShowStorePlaceHtml(StorePage, ServiceNotConfiguredHtml(TOnlineService::osStore));
        return;
    }
    OpenStorePlace(StorePage, Address,
                   [this](const QString &Page, const QString &Link) { return StoreBeforeNavigate(Page, Link); });
}

bool TfmAddFrame::StoreBeforeNavigate(const QString &PageAddress, const QString &Link)
{
    return FStore->BeforeNavigate(PageAddress, Link);
}

void TfmAddFrame::MoreClick()
{
    if (RequireOnlineService(TOnlineService::osCommunity))
        OpenUrlInBrowser(WideToAnsi(TFrameStorePage::MoreMaterialAddress()));
}

void TfmAddFrame::SwitchKind(int Kind)
{
    TFrameComposeState &S = FrameComposeState;
    FOnlineMaterial.clear();
    S.CurrentMaterial.clear();
    FKind = Kind == fkFreeCard ? fkFreeCard2 : Kind;
    FrameProperty.FrameKind = FKind == fkFreeCard2 ? fkFreeCard : FKind;
    BtnMove->setEnabled(FKind == fkFreeCard2);
    S.FrameRatio = FPicture.Height() > 0 ? double(FPicture.Width()) / FPicture.Height() : 1.0;
    BtnOK->setEnabled(true);
    FMaskClassGuard = -1;
    const int Page = SettingsPage();
    NotebookSetting->setCurrentIndex(Page);
    PanelRight->setVisible(Page == 0 || Page == 2);
    NotebookRight->setCurrentIndex(!FLocal && !FChooseMode ? 2 : Page == 0 ? 0 : 1);
    for (QAction *B : KindGroup->actions())
        if (GetTag(B) == FrameProperty.FrameKind)
            SetCaption(QStringLiteral("%1 - %2").arg(FBaseCaption, B->text()));
    UpdateHints();
    S.WorkingTemplate.Assign(nullptr);
    S.RememberedPlacement = QRect();
    ResetFramePlacement();
    {
        const QSignalBlocker Quiet(cbKeepFrmScale);
        cbKeepFrmScale->setChecked(false);
    }
    cbKeepFrmScale->setEnabled(false);
    if (Page == 0) {
        GroupFill->setVisible(FKind == fkTornEdge);
        ListClasses();
    } else if (Page == 2) {
        GroupCalendar->setVisible(FKind == fkCalendar);
        GroupCardPic->setVisible(FKind == fkCard);
        ListMasks(false, FCalMaskClass, FCalMaskFile);
        ListClasses();
    } else if (Page == 3) {
        ListMasks(true, FFreeMaskClass, FFreeMaskFile);
        ComposePreview(true);
    }
    if (!FLocal && !FChooseMode && Page != 3)
        FStore->Open(FKind);
}

QComboBox *TfmAddFrame::ClassCombo() const { return SettingsPage() == 0 ? cbFrameClass : cbCardClass; }
TMaterialThumbView *TfmAddFrame::ItemList() const { return SettingsPage() == 0 ? lvFrames : lvCards; }

void TfmAddFrame::ListClasses()
{
    const int K = std::clamp(FKind, 0, 4);
    FClasses = ListFrameClasses(K, FClassIndex[K]);
    QComboBox *Combo = ClassCombo();
    {
        const QSignalBlocker Quiet(Combo);
        Combo->clear();
        Combo->addItems(FClasses.Captions);
        Combo->setCurrentIndex(FClasses.Selected);
    }
    ClassSelect(false);
}

void TfmAddFrame::ClassSelect(bool ByUser)
{
    const int K = std::clamp(FKind, 0, 4);
    QComboBox *Combo = ClassCombo();
    TMaterialThumbView *List = ItemList();
    const int Class = Combo->currentIndex();
    {
        const QSignalBlocker Quiet(List);
        std::vector<TCatalogueEntry> Entries;
        if (Class >= 0 && Class < FClasses.Folders.size())
            Entries = ListFrameEntries(K, FClasses.Folders[Class]);
        List->SetItems(Entries);
        stPanel2->setText(FrameItemCountText(List->count()));
        int Item = 0;
        if (!ByUser && FItemIndex[K] >= 0 && FItemIndex[K] < List->count())
            Item = FItemIndex[K];
        if (List->count() > 0)
            List->setCurrentRow(Item);
    }
    if (Class >= 0)
        FClassIndex[K] = Class;
    ItemSelect(ByUser);
}

void TfmAddFrame::ItemDropped(TMaterialThumbView *List, bool WasCurrent)
{
    if (List != ItemList())
        return;
    stPanel2->setText(FrameItemCountText(List->count()));
    // The item shown could not be read: the one now in its place is shown.
    if (WasCurrent && FActivated)
        ItemSelect(false);
}

void TfmAddFrame::ItemSelect(bool ByUser)
{
    TFrameComposeState &S = FrameComposeState;
    const int K = std::clamp(FKind, 0, 4);
    const int Row = ItemList()->currentRow();
    if (!FLocal && !FChooseMode) {
        if (!FOnlineMaterial.isEmpty())
            S.CurrentMaterial = FOnlineMaterial;
    } else if (Row >= 0 && Row < ItemList()->count()) {
        const QString File = ItemList()->FileName(Row);
        if (File != S.CurrentMaterial) {
            S.CurrentMaterial = File;
            S.MaterialChanged = true;
        }
    }
    if (ByUser && (FKind == fkCard || FKind == fkCalendar))
        S.Card.PictureNumber = 1;
    ComposePreview(ByUser);
    if (Row >= 0)
        FItemIndex[K] = Row;
}

void TfmAddFrame::ListMasks(bool Free, int ClassIndex, int MaskIndex)
{
    QComboBox *Combo = Free ? cbFreeMaskClass : cbMaskClass;
    const TCatalogueClasses Classes = ListMaskClasses(ClassIndex);
    {
        const QSignalBlocker Quiet(Combo);
        Combo->clear();
        Combo->addItems(Classes.Captions);
        Combo->setCurrentIndex(Classes.Selected);
    }
    TMaskCatalogue &Masks = Free ? FFreeMasks : FMasks;
    QListWidget *List = Free ? lvFreeMask : lvMask;
    const QSignalBlocker Quiet(List);
    List->clear();
    Masks = TMaskCatalogue();
    if (Classes.Selected >= 0) {
        Masks.List(Classes.Captions[Classes.Selected], MaskIndex);
        for (size_t I = 0; I < Masks.Thumbnails.size(); ++I) {
            auto *Row = new QListWidgetItem(QIcon(QPixmap::fromImage(Masks.Thumbnails[I])), QString(), List);
            if (I < size_t(Masks.Names.size()))
                Row->setToolTip(Masks.Names[int(I)]);
        }
        List->setCurrentRow(Masks.Selected);
        if (Masks.Selected >= 0)
            Masks.Choose(Masks.Selected);
    } else {
        FrameProperty.MaskFile.clear();
    }
    FMaskClassGuard = Classes.Selected;
}

void TfmAddFrame::MaskClassSelect(bool Free)
{
    QComboBox *Combo = Free ? cbFreeMaskClass : cbMaskClass;
    const int Class = Combo->currentIndex();
    if (Class != FMaskClassGuard) {
        (Free ? FFreeMaskClass : FCalMaskClass) = Class;
        ListMasks(Free, Class, 0);
    }
    MaskSelect(Free);
}

void TfmAddFrame::MaskSelect(bool Free)
{
    TMaskCatalogue &Masks = Free ? FFreeMasks : FMasks;
    QListWidget *List = Free ? lvFreeMask : lvMask;
    const int Row = List->currentRow();
    if (Row < 0 || !Masks.Choose(Row))
        FrameProperty.MaskFile.clear();
    else
        (Free ? FFreeMaskFile : FCalMaskFile) = Row;
    FrameComposeState.MaterialChanged = true;
    if (FReady && FActivated)
        ComposePreview(false);
}

bool TfmAddFrame::ComposeInto(TBitmap &Source, TBitmap &Target)
{
    TFrameComposeState &S = FrameComposeState;
    switch (FKind) {
    case fkPhotoFrame:
    case fkBigHeadFrame:
        return ComposePhotoFrame(Source, Target, S.CurrentMaterial);
    case fkTornEdge:
        return ComposeTornEdge(Source, Target, S.CurrentMaterial);
    case fkCalendar:
    case fkCard:
        S.Card.CurrentPicture = &FPicture;
        return ComposeCard(Source, Target, S.CurrentMaterial, S.Card.PictureNumber);
    default:
        S.Card.CurrentPicture = &FPicture;
        return ComposeFreeCard(Source, Target, FFreeCardFile);
    }
}

void TfmAddFrame::ComposePreview(bool NewChoice)
{
    TFrameComposeState &S = FrameComposeState;
    if (!FActivated)
        return;
    PreviewCaption->clear();
    PreviewCaption->hide();
    if (NewChoice) {
        S.MaterialChanged = true;
        ResetFramePlacement();
    }
    TakeControlValues();
    S.Preview = true;
    S.PreviewBox = PreviewBox();
    bool Done = false;
    try {
        if (FKind < fkFreeCard && S.CurrentMaterial.isEmpty()) {
            FPreview.Assign(FWork);
            S.PlacementSurface = QSize(FWork.Width(), FWork.Height());
            Done = !FWork.Empty();
        } else {
            TBitmap Out;
            Done = ComposeInto(FWork, Out);
            if (Done)
                FPreview.Assign(Out);
        }
    } catch (...) {
        Done = false;
    }
    if (Done) {
        CentrePreview();
        // A free card without its file has nothing to place yet.
        if (!S.Placement && !FChooseMode && !(FKind >= fkFreeCard && FFreeCardFile.isEmpty()))
            CreatePlacement();
    }
    ImagePreview->update();
}

void TfmAddFrame::ShowCorners(bool MoveWindowForm)
{
    TRectangle *R = Placement();
    if (!R)
        return;
    const double Scale = FrameComposeState.FreeCardScale > 0 ? FrameComposeState.FreeCardScale : 1.0;
    const TEdgeRect &B = R->Bounds;
    const QString Text = QStringLiteral("左上：%1,%2，右下：%3,%4")
                             .arg(RoundInt(B.Left / Scale))
                             .arg(RoundInt(B.Top / Scale))
                             .arg(RoundInt(B.Right / Scale))
                             .arg(RoundInt(B.Bottom / Scale));
    (void)MoveWindowForm;
    stPanel2->setText(Text);
}

TRectangle *TfmAddFrame::Placement() const
{
    return dynamic_cast<TRectangle *>(FrameComposeState.Placement.get());
}

void TfmAddFrame::MakeRectangle(const QRect &Area, bool Proportional)
{
    SelectionOptions Options;
    Options.Mode = Proportional ? 1 : 0;
    Options.Ratio = FrameComposeState.FrameRatio > 0 ? FrameComposeState.FrameRatio : 1.0;
    auto Rect = std::make_unique<TRectangle>(Area.topLeft(), Area.topLeft() + QPoint(Area.width(), Area.height()),
                                             ImagePreview, Options);
    Rect->Select();
    FrameComposeState.Placement = std::move(Rect);
}

void TfmAddFrame::SetProportional(bool Proportional)
{
    TRectangle *R = Placement();
    if (!R || (R->Options().Mode == 1) == Proportional)
        return;
    const TEdgeRect B = R->Bounds;
    MakeRectangle(QRect(QPoint(B.Left, B.Top), QPoint(B.Right - 1, B.Bottom - 1)), Proportional);
}

void TfmAddFrame::CreatePlacement()
{
    const TFrameComposeState &S = FrameComposeState;
    const QRect Layer(0, 0, FPreview.Width(), FPreview.Height());
    const int Page = SettingsPage();
    QRect Area;
    if (Page == 0) {
        Area = Layer;
        if (cbKeepFrmScale->isChecked() && cbKeepFrmScale->isEnabled() && !S.RememberedPlacement.isEmpty()) {
            Area = S.RememberedPlacement;
            if (Area.width() > Layer.width() || Area.height() > Layer.height()) {
                const double F = std::min(double(Layer.width()) / Area.width(), double(Layer.height()) / Area.height());
                Area = QRect(Area.left(), Area.top(), RoundInt(Area.width() * F), RoundInt(Area.height() * F));
            }
        }
    } else if (Page == 2 || Page == 3) {
        Area = S.RememberedPlacement;
    } else {
        FrameComposeState.Placement.reset();
        return;
    }
    if (Area.isEmpty())
        return;
    MakeRectangle(Area, false);
}

void TfmAddFrame::MoveRectangle(int DX, int DY)
{
    TRectangle *R = Placement();
    const int Page = SettingsPage();
    if (!R || Page == 1 || FChooseMode)
        return;
    R->MoveWithin(ImagePreview->rect(), DX, DY);
    ComposePreview(false);
    if (Page == 3)
        ShowCorners(false);
}

void TfmAddFrame::keyPressEvent(QKeyEvent *Event)
{
    if (Event->modifiers() & Qt::ControlModifier) {
        switch (Event->key()) {
        case Qt::Key_Left: MoveRectangle(-1, 0); return;
        case Qt::Key_Right: MoveRectangle(1, 0); return;
        case Qt::Key_Up: MoveRectangle(0, -1); return;
        case Qt::Key_Down: MoveRectangle(0, 1); return;
        default: break;
        }
    }
    TForm::keyPressEvent(Event);
}

// ---- apply, OK, undo, reset ----

bool TfmAddFrame::PrepareCompose()
{
    TFrameComposeState &S = FrameComposeState;
    if (FKind >= fkFreeCard)
        S.CurrentMaterial = FFreeCardFile;
    if (S.CurrentMaterial.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择一个图形边框！"));
        return false;
    }
    if (FKind <= fkBigHeadFrame && FWork.Width() > 0) {
        const double F = double(FPicture.Width()) / FWork.Width();
        S.OffsetX = RoundInt(S.OffsetX * F);
        S.OffsetY = RoundInt(S.OffsetY * F);
    }
    TakeControlValues();
    return true;
}

bool TfmAddFrame::ComposeFull()
{
    TFrameComposeState &S = FrameComposeState;
    S.Preview = false;
    S.MaterialChanged = true;
    bool Done = false;
    ShowWaitMessageIfLarge(FPicture, WideToAnsi(QStringLiteral("正在进行相框合成，请稍候...")), 1000000);
    try {
        Done = ComposeInto(FPicture, FPicture);
    } catch (...) {
        Done = false;
    }
    HideWaitMessage();
    S.Preview = true;
    return Done;
}

void TfmAddFrame::KeepOriginalForCard()
{
    TFrameComposeState &S = FrameComposeState;
    if (FKind == fkCard && S.Card.PictureNumber <= 1) {
        FOriginal.Assign(FPicture);
        S.Card.OriginalPicture = &FOriginal;
    }
}

bool TfmAddFrame::ApplyStep()
{
    TFrameComposeState &S = FrameComposeState;
    const int OffsetX = S.OffsetX, OffsetY = S.OffsetY;
    KeepOriginalForCard();
    if (!ComposeFull()) {
        S.OffsetX = OffsetX;
        S.OffsetY = OffsetY;
        return false;
    }
    FChanged = true;
    FEverApplied = true;
    ++FAppliedSteps;
    if (Owner)
        Owner->StoreFrameStep(FPicture);
    S.MaterialChanged = true;
    ResetFramePlacement();
    if (!MakeWorkingCopy())
        ShowInfoBox(QStringLiteral("重载合成后图片出现错误，请返回重新进入！"));
    if (FKind == fkCard || FKind == fkCalendar) {
        const int Count = std::max(1, FCardControls.PicNum);
        S.Card.PictureNumber = S.Card.PictureNumber >= Count ? 1 : S.Card.PictureNumber + 1;
    }
    return true;
}

void TfmAddFrame::BtnApplyClick()
{
    TFrameComposeState &S = FrameComposeState;
    if (!PrepareCompose() || !ApplyStep())
        return;
    if (!FLocal && FKind <= fkCard) {
        S.CurrentMaterial = FOnlineMaterial;
        ComposePreview(true);
        return;
    }
    if (FKind >= fkFreeCard && rbForeground->isChecked()) {
        StoreFreeCardFile();
        rbBackground->setChecked(true);
        FFreeCardFile.clear();
        EditFreeFile->clear();
        BtnSwap->hide();
    }
    SwitchKind(FKind);
}

void TfmAddFrame::BtnOKClick()
{
    TFrameComposeState &S = FrameComposeState;
    const int OffsetX = S.OffsetX, OffsetY = S.OffsetY;
    if (!PrepareCompose())
        return;
    if (FChooseMode) {
        TFrameProperty &P = FrameProperty;
        const QString Folder = AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) +
                               FrameMaterialFolder(FKind);
        QString File = S.CurrentMaterial;
        if (File.startsWith(Folder))
            File = File.mid(Folder.size());
        P.FrameFile = File;
        P.FrameName = FrameDisplayName(S.CurrentMaterial, FKind).left(TFrameProperty::FrameNameMax);
        const int K = std::clamp(FKind, 0, 4);
        P.ClassIndex = FClassIndex[K];
        P.ItemIndex = FItemIndex[K];
        P.FrameKind = FKind;
        P.FillColor = FFillColor;
        P.FillMode = cbFillFilter->currentIndex();
        FOk = true;
        SetModalResult(mrOk);
        close();
        return;
    }
    // A card with pictures still to place: each is placed as by apply (its
    // chosen picture, or the window's own), then the last one below. A chosen
    // picture that cannot be placed refuses before the first is applied.
    if (FKind == fkCard) {
        // Said as the full composition says it, not in the preview.
        S.Preview = false;
        if (!CardPicturesUsable(S.Card.PictureNumber, FCardControls.PicNum))
            return;
    }
    while (FKind == fkCard && S.Card.PictureNumber < FCardControls.PicNum) {
        if (!ApplyStep()) {
            SwitchKind(FKind);
            return;
        }
        TakeControlValues();
    }
    KeepOriginalForCard();
    if (!ComposeFull()) {
        S.OffsetX = OffsetX;
        S.OffsetY = OffsetY;
        return;
    }
    if (FKind >= fkFreeCard && rbForeground->isChecked())
        StoreFreeCardFile();
    FOk = true;
    FChanged = true;
    SetModalResult(mrOk);
    close();
}

void TfmAddFrame::BtnReturnClick()
{
    TFrameComposeState &S = FrameComposeState;
    if (!Owner || !Owner->CanUndoFrameStep() || FAppliedSteps < 1)
        return;
    Owner->UndoFrameStep();
    --FAppliedSteps;
    FChanged = FAppliedSteps > 0;
    S.Preview = true;
    S.MaterialChanged = true;
    ResetFramePlacement();
    if (!MakeWorkingCopy())
        ShowInfoBox(QStringLiteral("重载图片出现错误，请返回重新进入！"));
    if (FKind == fkCard || FKind == fkCalendar)
        S.Card.PictureNumber = std::max(1, S.Card.PictureNumber - 1);
    if (FKind >= fkFreeCard && !FBackgroundAtStart && FAppliedSteps == 0) {
        rbForeground->setChecked(true);
        BtnSwap->show();
    }
    SwitchKind(FKind);
}

void TfmAddFrame::BtnResetPosClick()
{
    TFrameComposeState &S = FrameComposeState;
    ResetFramePlacement();
    S.LastMaterial.clear();
    S.CurrentMaterial.clear();
    if (FKind >= fkFreeCard)
        ComposePreview(false);
    else
        ItemSelect(false);
}

// ---- control handlers ----

void TfmAddFrame::PickPanelColour(QPushButton *Panel, TColor &Colour)
{
    TColor Chosen = Colour;
    const bool Ok = ChooseColor ? ChooseColor(Colour, Chosen) : PickColor(Colour, Chosen);
    if (!Ok)
        return;
    Colour = Chosen;
    ShowColourOn(Panel, Colour);
    FrameComposeState.MaterialChanged = true;
    ComposePreview(false);
}

void TfmAddFrame::AdvanceClick()
{
    const bool Ok = ShowAdvance ? ShowAdvance() : ShowCalendarSettings(true);
    if (Ok)
        ComposePreview(true);
}

void TfmAddFrame::SelectPictureClick()
{
    QStringList Files;
    bool Ok = false;
    if (SelectPictures) {
        Ok = SelectPictures(Files);
    } else {
        TStringList Chosen;
        Ok = SelectPictureFiles(QString(), OpenPictureFilter, false, Chosen, 2);
        for (int I = 0; I < Chosen.Count(); ++I)
            Files << AnsiToWide(Chosen[I]);
    }
    if (!Ok || Files.size() != 1)
        return;
    const QString File = Files.first();
    if (FKind >= fkFreeCard) {
        if (File == FFreeCardFile)
            return;
        FFreeCardFile = File;
        EditFreeFile->setText(File);
        ComposePreview(true);
        return;
    }
    if (File == FrameComposeState.Card.PictureFile)
        return;
    const int At = int(FCardHistory.indexOf(File));
    if (At < 0) {
        FCardHistory.prepend(File);
        lbCardHistory->insertItem(0, File);
        lbCardHistory->setCurrentRow(0);
    } else {
        lbCardHistory->setCurrentRow(At);
    }
    FrameComposeState.Card.PictureFile = File;
    ComposePreview(true);
}

void TfmAddFrame::HistorySelect()
{
    const int Row = lbCardHistory->currentRow();
    if (Row < 0 || Row >= FCardHistory.size())
        return;
    FrameComposeState.Card.PictureFile = FCardHistory[Row];
    ComposePreview(true);
}

void TfmAddFrame::UseOriginalClick()
{
    lbCardHistory->setCurrentRow(-1);
    lbCardHistory->clearSelection();
    FrameComposeState.Card.PictureFile.clear();
    ComposePreview(true);
}

void TfmAddFrame::FreeRoleClick(int Role)
{
    if (Role == 2) {
        if (rbForeground->isChecked())
            rbBackground->setChecked(true);
        else
            rbForeground->setChecked(true);
    }
    ComposePreview(true);
}

void TfmAddFrame::FreeMoveClick()
{
    if (FFreeCardFile.isEmpty() || !QFileInfo(FFreeCardFile).isFile() || !Placement())
        return;
    TfmFreeCardMove Move(this);
    Move.adjustSize();
    const QRect Frame = frameGeometry();
    Move.move(Frame.left() + (Frame.width() - Move.width()) / 2, Frame.top() + 20 + PanelPreview->height());
    Move.OnMove = [this](int DX, int DY, QPoint &TopLeft, QPoint &BottomRight) {
        if (TRectangle *R = Placement()) {
            R->MoveWithin(ImagePreview->rect(), DX, DY);
            ComposePreview(false);
        }
        if (TRectangle *R = Placement()) {
            const double Scale = FrameComposeState.FreeCardScale > 0 ? FrameComposeState.FreeCardScale : 1.0;
            TopLeft = QPoint(RoundInt(R->Bounds.Left / Scale), RoundInt(R->Bounds.Top / Scale));
            BottomRight = QPoint(RoundInt(R->Bounds.Right / Scale), RoundInt(R->Bounds.Bottom / Scale));
        }
    };
    if (FreeCardMoveShown)
        FreeCardMoveShown(Move);
    else
        Move.ShowModal();
    ShowCorners(false);
}

void TfmAddFrame::HelpClick()
{
    const int Page = SettingsPage();
    ShowEffectMessage(QString::fromUtf8(Page == 0 ? HelpFrames : Page == 2 ? HelpCards : HelpFreeCard));
}

void TfmAddFrame::RightPageClick(bool Local)
{
    BtnLocal->setChecked(Local);
    BtnWeb->setChecked(!Local);
    if (FKind > fkCard)
        return;
    FStoredLocal = Local;
    if (Local == FLocal)
        return;
    FLocal = Local;
    SwitchKind(FKind);
}

QString TfmAddFrame::CardGroupCaption() const { return GroupCardPic->title(); }

// ---- what the composers show ----

void TfmAddFrame::ShowBestSize(const QString &Text) { stPanel1->setText(Text); }

void TfmAddFrame::SyncTransparentCheck(bool Checked)
{
    const QSignalBlocker Quiet(cbTransfer);
    cbTransfer->setChecked(Checked);
    SpinTransfer->setEnabled(Checked);
}

void TfmAddFrame::EnableKeepRatioCheck(bool Enabled) { cbKeepFrmScale->setEnabled(Enabled); }
bool TfmAddFrame::KeepRatioChecked() const { return cbKeepFrmScale->isChecked(); }

void TfmAddFrame::ShowPreviewMessage(const QString &Text)
{
    PreviewCaption->setText(Text);
    PreviewCaption->setGeometry(QRect(QPoint(0, 0), PanelPreview->size()));
    PreviewCaption->show();
    PreviewCaption->raise();
    ImagePreview->update();
}

void TfmAddFrame::ShowSizeStatus(const QString &Text) { stPanel1->setText(Text); }

void TfmAddFrame::ShowCardControls(const TCardControls &C)
{
    FCardControls = C;
    GroupCardPic->setTitle(C.PictureGroupCaption);
    BtnSelectPic->setEnabled(C.PictureGroupEnabled);
    lbCardHistory->setEnabled(C.PictureGroupEnabled);
    BtnUseOri->setEnabled(C.PictureGroupEnabled);
    BtnOK->setEnabled(C.OkEnabled);
    SpinCardAngle->setEnabled(C.AngleEnabled);
    cbCardTurn->setEnabled(C.FlipEnabled);
    cbCardEff->setEnabled(C.EffectEnabled);
    cbMaskClass->setEnabled(C.UserMasksEnabled);
    lvMask->setEnabled(C.UserMasksEnabled);
    PanelCalBorder->setEnabled(C.BorderColorEnabled);
}

void TfmAddFrame::EnableFreeCardBorderColor(bool Enabled) { PanelFreeBorder->setEnabled(Enabled); }

// ---- opening ----

bool ShowAddFrameDialog(TBitmap &Picture, int Kind, bool ChooseMode, bool AllowApply, bool KeepSize, TAddFrameHost *Owner)
{
    if (Picture.Height() <= 0)
        return false;
    const QSize Screen = FrameScreenSize ? FrameScreenSize() : QSize(1024, 768);
    if (Screen.width() < 1024)
        ShowInfoBox(QStringLiteral("屏幕分辨率至少使用1024*768，否则无法正常使用此功能！"));
    TFrameComposeState &S = FrameComposeState;
    S.CurrentMaterial.clear();
    S.Batch = false;
    ResetFramePlacement();
    bool Result = false;
    try {
        TfmAddFrame Form(Picture, Kind, ChooseMode, AllowApply, KeepSize, QApplication::activeWindow());
        Form.Owner = Owner;
        ApplySkin(&Form, false);
        S.Preview = true;
        ActiveWindow = &Form;
        if (FrameWindowShown)
            QTimer::singleShot(0, &Form, [&Form] {
                Form.FormActivate();
                FrameWindowShown(Form);
            });
        Result = Form.ShowModal() == mrOk;
    } catch (...) {
        Result = false;
    }
    S.Preview = false;
    return Result;
}

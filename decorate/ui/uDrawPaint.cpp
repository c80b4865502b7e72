#include "decorate/ui/uDrawPaint.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const AnsiString Section = "Paint";

int Rnd(double V)
{
    return int(std::lrint(V));
}

// The 30 x 30 soft grey spot the clone stamp's mask is made from.
TBitmap *CloneSpot()
{
    static TBitmap Spot;
    if (Spot.Empty()) {
        Spot.SetPixelFormat(pf24bit);
        Spot.SetSize(30, 30);
        for (int Y = 0; Y < 30; ++Y) {
            uint8_t *Row = Spot.ScanLine(Y);
            for (int X = 0; X < 30; ++X) {
                const double D = std::hypot(X - 14.5, Y - 14.5) / 15.0;
                const int V = std::clamp(int(std::lround(std::min(1.0, D * D) * 255)), 0, 255);
                Row[X * 3] = Row[X * 3 + 1] = Row[X * 3 + 2] = uint8_t(V);
            }
        }
    }
    return &Spot;
}

QPixmap CloneCursorPixmap()
{
    QPixmap Pix(15, 15);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setPen(QPen(Qt::red, 1));
    P.drawEllipse(1, 1, 12, 12);
    P.drawLine(7, 3, 7, 11);
    P.drawLine(3, 7, 11, 7);
    return Pix;
}

void ShowColour(QToolButton *Panel, TColor Colour)
{
    const QColor C(GetRValue(Colour), GetGValue(Colour), GetBValue(Colour));
    Panel->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #606060; }").arg(C.name()));
}

bool IsBoxTool(TMyShape S)
{
    return S == tsRectangle || S == tsEllipse || S == tsRoundrect;
}

} // namespace

QString PaintIniFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
}

// ---- window size ----------------------------------------------------------------

void GetPaintWindowBounds(const QSize &Screen, int &Width, int &Height, int &Left, int &Top)
{
    Width = Height = Left = Top = 0;
    if (Screen.width() <= 1000)
        return;
    if (Screen.width() <= 1100) {
        Width = 920;
        Height = 640;
    } else {
        Width = 960;
        Height = 660;
    }
    Left = (Screen.width() - Width) / 2;
    Top = (Screen.height() - Height) / 2;
}

bool GetPaintZoom(const QSize &Screen, int PictureWidth, int FittedWidth, int WindowWidth, int WindowHeight,
                  double &Zoom, bool &Maximise)
{
    if (Screen.width() < 1000 || FittedWidth == 0 || WindowWidth <= 0 || WindowHeight <= 0)
        return false;
    Zoom = double(PictureWidth) / FittedWidth;
    if (Zoom < 1.2)
        return false;
    const double R = double(Screen.width()) / WindowWidth;
    if (Zoom / R <= 1.1) {
        Maximise = false;
        Zoom = Screen.width() * 0.9 / WindowWidth;
        const double HeightRatio = Screen.height() * 0.9 / WindowHeight;
        if (HeightRatio < Zoom)
            Zoom = HeightRatio > 1 ? HeightRatio : 1;
    } else {
        Maximise = true;
    }
    return true;
}

// ---- the window ---------------------------------------------------------------------

TfmDrawPaint::TfmDrawPaint(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmDrawPaint"));
    SetCaption(QStringLiteral("画笔"));
    resize(920, 640);
    CreateControls();

    TvorDrawEngine &E = Art->Engine;
    E.SetBrushPicture(CloneSpot());
    auto *Marker = new QLabel(ScrollContent);
    Marker->setObjectName(QStringLiteral("ImageCloneCursor"));
    Marker->setPixmap(CloneCursorPixmap());
    Marker->resize(15, 15);
    Marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    Marker->hide();
    E.MoveCloneCursor = [this, Marker](int X, int Y) {
        const int PW = std::max(1, Art->Picture().Width());
        const double S = double(Art->width()) / PW;
        Marker->move(Rnd((X - 7) * S + Art->x()), Rnd((Y - 7) * S + Art->y()));
        Marker->show();
        Marker->raise();
    };
    E.HideCloneCursor = [Marker] { Marker->hide(); };

    // Undo and redo keys while the window is active.
    auto *UndoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(UndoKey, &QShortcut::activated, this, [this] { UndoButtonClick(1); });
    auto *RedoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(RedoKey, &QShortcut::activated, this, [this] { UndoButtonClick(2); });
}

TfmDrawPaint::~TfmDrawPaint() = default;

void TfmDrawPaint::CreateControls()
{
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Column = new QVBoxLayout(Central);
    Column->setContentsMargins(4, 4, 4, 4);
    Column->setSpacing(4);

    // Settings row: colours, width, the tool's settings page.
    auto *Settings = new QHBoxLayout;
    Column->addLayout(Settings);
    auto ColourPanel = [&](const char *Name, const QString &Caption) {
        auto *Box = new QVBoxLayout;
        auto *Label = new QLabel(Caption, Central);
        auto *Panel = new QToolButton(Central);
        Panel->setObjectName(QString::fromLatin1(Name));
        Panel->setFixedSize(40, 24);
        Panel->setToolTip(Caption);
        Box->addWidget(Label);
        Box->addWidget(Panel);
        Settings->addLayout(Box);
        return Panel;
    };
    PanelForeColor = ColourPanel("PanelForeColor", QStringLiteral("画笔颜色"));
    PanelBackColor = ColourPanel("PanelBackColor", QStringLiteral("背景色"));
    BtnSwapColor = new QPushButton(QStringLiteral("交换画笔和背景色"), Central);
    BtnSwapColor->setObjectName(QStringLiteral("BtnSwapColor"));
    Settings->addWidget(BtnSwapColor, 0, Qt::AlignBottom);

    PanelWidth = new QWidget(Central);
    PanelWidth->setObjectName(QStringLiteral("PanelWidth"));
    auto *WidthRow = new QHBoxLayout(PanelWidth);
    WidthRow->setContentsMargins(12, 0, 0, 0);
    LabelWidth = new QLabel(QStringLiteral("画笔宽度"), PanelWidth);
    LabelWidth->setObjectName(QStringLiteral("LabelWidth"));
    SpinWidth = new QSpinBox(PanelWidth);
    SpinWidth->setObjectName(QStringLiteral("SpinWidth"));
    SpinWidth->setRange(1, 200);
    SpinWidth->setSingleStep(2);
    SpinWidth->setFixedWidth(64);
    WidthRow->addWidget(LabelWidth);
    WidthRow->addWidget(SpinWidth);
    Settings->addWidget(PanelWidth, 0, Qt::AlignBottom);

    PageSettings = new QStackedWidget(Central);
    PageSettings->setObjectName(QStringLiteral("PageSettings"));
    TabAirbrush = new QWidget;
    auto *AirRow = new QHBoxLayout(TabAirbrush);
    AirRow->setContentsMargins(12, 0, 0, 0);
    AirRow->addWidget(new QLabel(QStringLiteral("喷笔强度"), TabAirbrush));
    SpinIntensity = new QSpinBox(TabAirbrush);
    SpinIntensity->setObjectName(QStringLiteral("SpinIntensity"));
    SpinIntensity->setRange(1, 100);
    SpinIntensity->setSingleStep(5);
    SpinIntensity->setValue(10);
    SpinIntensity->setFixedWidth(64);
    AirRow->addWidget(SpinIntensity);
    AirRow->addWidget(new QLabel(QStringLiteral("喷笔形状"), TabAirbrush));
    ComboShape = new QComboBox(TabAirbrush);
    ComboShape->setObjectName(QStringLiteral("ComboShape"));
    ComboShape->addItems({QStringLiteral("圆形"), QStringLiteral("方块"), QStringLiteral("圆形喷雾"),
                          QStringLiteral("方形喷雾"), QStringLiteral("左向方块"), QStringLiteral("右向方块"),
                          QStringLiteral("水平方块"), QStringLiteral("垂直方块")});
    AirRow->addWidget(ComboShape);
    AirRow->addStretch(1);
    TabFill = new QWidget;
    auto *FillRow = new QHBoxLayout(TabFill);
    FillRow->setContentsMargins(12, 0, 0, 0);
    GroupFill = new QGroupBox(QStringLiteral("类型"), TabFill);
    GroupFill->setObjectName(QStringLiteral("GroupFill"));
    auto *Radios = new QHBoxLayout(GroupFill);
    const char *const FillNames[3] = {"空心", "实心有边", "实心无边"};
    for (int I = 0; I < 3; ++I) {
        RadioFill[I] = new QRadioButton(QString::fromUtf8(FillNames[I]), GroupFill);
        Radios->addWidget(RadioFill[I]);
        connect(RadioFill[I], &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                ApplyFillStyle();
        });
    }
    RadioFill[0]->setChecked(true);
    FillRow->addWidget(GroupFill);
    FillRow->addStretch(1);
    TabEmpty = new QWidget;
    PageSettings->addWidget(TabAirbrush);
    PageSettings->addWidget(TabFill);
    PageSettings->addWidget(TabEmpty);
    PageSettings->setCurrentWidget(TabEmpty);
    Settings->addWidget(PageSettings, 1);

    // Tools on the left, the picture in the middle.
    auto *Middle = new QHBoxLayout;
    Column->addLayout(Middle, 1);
    auto *ToolPanel = new QWidget(Central);
    ToolPanel->setObjectName(QStringLiteral("PanelTools"));
    auto *ToolGrid = new QGridLayout(ToolPanel);
    ToolGrid->setContentsMargins(0, 0, 0, 0);
    ToolGrid->setSpacing(2);
    ToolGroup = new QButtonGroup(this);
    ToolGroup->setExclusive(true);
    struct TDef {
        QToolButton **Member;
        const char *Name, *Caption, *Hint;
        TMyShape Shape;
        int Page;
        const char *WidthLabel;
        int Width, Min;
    };
    const TDef Defs[] = {
        {&btnfreehand, "btnfreehand", "铅笔", "铅笔", tsFreehand, 0, "铅笔大小", 2, 1},
        {&btnLine, "btnLine", "直线", "直线", tsLine, 0, "直线宽度", 2, 1},
        {&btnRectangle, "btnRectangle", "矩形", "矩形", tsRectangle, 2, "边线宽度", 2, 1},
        {&btnEllipse, "btnEllipse", "椭圆", "椭圆", tsEllipse, 2, "边线宽度", 2, 1},
        {&btnairbrush, "btnairbrush", "喷笔", "喷笔", tsAirbrush, 1, "喷笔大小", 30, 10},
        {&BtnRoundRect, "BtnRoundRect", "圆角矩形", "圆角矩形", tsRoundrect, 2, "边线宽度", 2, 1},
        {&BtnBezier, "BtnBezier", "曲线", "曲线", tsBezier, 0, "曲线宽度", 2, 1},
        {&BtnEraser, "BtnEraser", "橡皮擦", "橡皮擦", tsEraser, 0, "橡皮擦大小", 10, 1},
        {&BtnGetColor, "BtnGetColor", "吸管", "吸管：\r\n1、缺省吸取画笔颜色；\r\n2、按住Alt吸取背景色；", tsNoOperate, 0, "", 0, 1},
        {&BtnBrightnessBrush, "BtnBrightnessBrush", "亮度刷",
         "亮度刷：\r\n1、向下增加亮度；\r\n2、向上减小亮度；\r\n3、变换角度调节亮度值；", tsBrightnessbrush, 0, "", 0, 1},
        {&BtnContrastBrush, "BtnContrastBrush", "对比度刷",
         "对比度刷：\r\n1、向下增加对比度；\r\n2、向上减小对比度；\r\n3、变换角度调节对比度值；", tsContrastbrush, 0, "", 0, 1},
        {&BtnFishEyeBrush, "BtnFishEyeBrush", "鱼眼刷", "鱼眼刷", tsFisheyebrush, 0, "鱼眼大小", 50, 10},
        {&BtnVMirror, "BtnVMirror", "左右对称", "铅笔-左右对称", tsVmirror, 0, "画笔宽度", 2, 1},
        {&BtnHMirror, "BtnHMirror", "上下对称", "铅笔-上下对称", tsHmirror, 0, "画笔宽度", 2, 1},
        {&BtnCMirror, "BtnCMirror", "对角对称", "铅笔-对角对称", tsCmirror, 0, "画笔宽度", 2, 1},
        {&Btn4Mirror, "Btn4Mirror", "四角对称", "铅笔-四角对称", tsMirror4, 0, "画笔宽度", 2, 1},
        {&BtnTriangle, "BtnTriangle", "三角形", "三角形", tsTriangle, 0, "边线宽度", 2, 1},
        {&BtnSkewRect, "BtnSkewRect", "平行四边形", "平行四边形", tsSkewrect, 0, "边线宽度", 2, 1},
        {&BtnFluoroPaint, "BtnFluoroPaint", "荧光笔", "荧光笔", tsFluoro, 0, "", 0, 1},
        {&BtnSpiral, "BtnSpiral", "箭头", "箭头", tsArrow, 0, "线条宽度", 2, 1},
        {&BtnStar, "BtnStar", "五角星", "五角星", tsStar, 0, "画笔宽度", 2, 1},
        {&BtnSym, "BtnSym", "网状线", "网状线", tsSym, 0, "画笔宽度", 2, 1},
        {&BtnRestore, "BtnRestore", "还原擦", "还原擦", tsRevertEraser, 0, "还原擦大小", 10, 1},
        {&BtnCopySeal, "BtnCopySeal", "仿制图章", "仿制图章", tsCloneall, 0, "图章大小", 15, 1},
    };
    int Index = 0;
    for (const TDef &D : Defs) {
        auto *B = new QToolButton(ToolPanel);
        B->setObjectName(QString::fromLatin1(D.Name));
        B->setText(QString::fromUtf8(D.Caption));
        B->setToolTip(QString::fromUtf8(D.Hint));
        B->setCheckable(true);
        B->setMinimumWidth(72);
        B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ::SetTag(B, D.Width);
        *D.Member = B;
        ToolGroup->addButton(B);
        ToolGrid->addWidget(B, Index / 2, Index % 2);
        FTools.push_back({B, D.Shape, D.Page, QString::fromUtf8(D.WidthLabel), D.Width, D.Min});
        connect(B, &QToolButton::clicked, this, [this, B] { ToolClick(B); });
        ++Index;
    }
    ToolGrid->setRowStretch(Index / 2 + 1, 1);
    Middle->addWidget(ToolPanel);

    ScrollBox = new QScrollArea(Central);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TColor Base = 0, Light = 0, Contrast = 0;
    GetSkinPanelColors(Base, Light, Contrast);
    QPalette Pal = ScrollBox->palette();
    Pal.setColor(QPalette::Window, QColor(GetRValue(Base), GetGValue(Base), GetBValue(Base)));
    ScrollBox->setPalette(Pal);
    ScrollBox->viewport()->setPalette(Pal);
    ScrollBox->viewport()->setAutoFillBackground(true);
    ScrollContent = new QWidget;
    ScrollContent->setObjectName(QStringLiteral("ScrollContent"));
    ScrollContent->setPalette(Pal);
    ScrollContent->setAutoFillBackground(true);
    Art = new TvorDrawImage(ScrollContent);
    Art->setObjectName(QStringLiteral("Art"));
    ScrollBox->setWidget(ScrollContent);
    ScrollBox->viewport()->installEventFilter(this);
    Middle->addWidget(ScrollBox, 1);

    // Bottom row: zoom, undo, OK and Cancel.
    auto *Bottom = new QHBoxLayout;
    Column->addLayout(Bottom);
    auto Button = [&](const char *Name, const char *Caption, int Tag) {
        auto *B = new QPushButton(QString::fromUtf8(Caption), Central);
        B->setObjectName(QString::fromLatin1(Name));
        ::SetTag(B, Tag);
        Bottom->addWidget(B);
        return B;
    };
    BtnZoomIn = Button("BtnZoomIn", "放大", 0);
    BtnZoomOut = Button("BtnZoomOut", "缩小", 0);
    BtnBestFit = Button("BtnBestFit", "最佳显示", 0);
    BtnActualSize = Button("BtnActualSize", "原图大小", 0);
    Bottom->addSpacing(16);
    BtnOriginal = Button("BtnOriginal", "原图", 0);
    BtnUndo = Button("BtnUndo", "上一步", 1);
    BtnRedo = Button("BtnRedo", "下一步", 2);
    BtnLast = Button("BtnLast", "最后修改", 3);
    Bottom->addStretch(1);
    BtnOK = Button("BtnOK", "确定", 0);
    BtnCancel = Button("BtnCancel", "取消", 0);
    BtnHiddenCancel = Button("BtnHiddenCancel", "取消", 0);
    BtnHiddenCancel->hide();

    connect(PanelForeColor, &QToolButton::clicked, this, [this] { ForeColorClick(); });
    connect(PanelBackColor, &QToolButton::clicked, this, [this] { BackColorClick(); });
    connect(BtnSwapColor, &QPushButton::clicked, this, [this] { SwapColorsClick(); });
    connect(SpinWidth, &QSpinBox::valueChanged, this, [this] { SpinWidthChange(); });
    connect(SpinIntensity, &QSpinBox::valueChanged, this, [this](int V) { Art->Engine.AirBrush.SetIntensity(V); });
    connect(ComboShape, &QComboBox::currentIndexChanged, this, [this](int I) { Art->Engine.AirBrush.SetShape(I); });
    connect(BtnZoomIn, &QPushButton::clicked, this, [this] { ZoomInClick(); });
    connect(BtnZoomOut, &QPushButton::clicked, this, [this] { ZoomOutClick(); });
    connect(BtnBestFit, &QPushButton::clicked, this, [this] { BestFitClick(); });
    connect(BtnActualSize, &QPushButton::clicked, this, [this] { ActualSizeClick(); });
    for (QPushButton *B : {BtnOriginal, BtnUndo, BtnRedo, BtnLast})
        connect(B, &QPushButton::clicked, this, [this, B] { UndoButtonClick(::GetTag(B)); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(BtnHiddenCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    for (QWidget *W : {static_cast<QWidget *>(SpinWidth), static_cast<QWidget *>(SpinIntensity),
                       static_cast<QWidget *>(ComboShape)})
        W->installEventFilter(this);
    UpdateColourPanels();
}

const TfmDrawPaint::TToolInfo *TfmDrawPaint::ToolOf(const QToolButton *Button) const
{
    for (const TToolInfo &T : FTools)
        if (T.Button == Button)
            return &T;
    return nullptr;
}

QToolButton *TfmDrawPaint::PressedTool() const
{
    return qobject_cast<QToolButton *>(ToolGroup->checkedButton());
}

int TfmDrawPaint::FillStyle() const
{
    for (int I = 0; I < 3; ++I)
        if (RadioFill[I]->isChecked())
            return I;
    return 0;
}

void TfmDrawPaint::SetFillStyle(int Index)
{
    RadioFill[std::clamp(Index, 0, 2)]->setChecked(true);
}

void TfmDrawPaint::UpdateColourPanels()
{
    ShowColour(PanelForeColor, ForeColor);
    ShowColour(PanelBackColor, BackColor);
}

// ---- tools, width, colours -------------------------------------------------------------

void TfmDrawPaint::ToolClick(QToolButton *Button)
{
    const TToolInfo *T = ToolOf(Button);
    if (!T)
        return;
    if (!Button->isChecked())
        Button->setChecked(true);
    PageSettings->setCurrentWidget(T->Page == 1 ? TabAirbrush : T->Page == 2 ? TabFill : TabEmpty);
    if (T->Page == 2)
        GroupFill->setTitle(Button->toolTip());

    TvorDrawEngine &E = Art->Engine;
    TCanvas &C = E.Canvas();
    AttachPicker(false);
    E.SetShape(T->Shape);
    Art->setCursor(T->Shape == tsCloneall ? Qt::CrossCursor : Qt::ArrowCursor);
    C.Brush.Color = BackColor;
    C.Pen.Color = T->Shape == tsEraser ? BackColor : ForeColor;
    if (IsBoxTool(T->Shape))
        ApplyFillStyle();

    const bool HasWidth = T->DefaultWidth > 0;
    PanelWidth->setVisible(HasWidth);
    LabelWidth->setText(T->WidthLabel.isEmpty() ? QStringLiteral("画笔宽度") : T->WidthLabel);
    {
        const QSignalBlocker Quiet(SpinWidth);
        SpinWidth->setMinimum(T->MinWidth);
        if (HasWidth)
            SpinWidth->setValue(::GetTag(Button));
    }
    if (HasWidth)
        ApplyWidth(true);

    if (T->Shape == tsAirbrush) {
        E.AirBrush.SetIntensity(SpinIntensity->value());
        E.AirBrush.SetShape(ComboShape->currentIndex());
        E.AirBrush.SetColor(ForeColor);
    } else if (T->Shape == tsStar) {
        C.Brush.Style = bsClear;
    }
    if (Button == BtnGetColor)
        AttachPicker(true);
}

void TfmDrawPaint::SpinWidthChange()
{
    ApplyWidth(true);
}

void TfmDrawPaint::ApplyWidth(bool KeepOnButton)
{
    QToolButton *Pressed = PressedTool();
    const TToolInfo *T = ToolOf(Pressed);
    const int W = std::max(SpinWidth->value(), T ? T->MinWidth : 1);
    TvorDrawEngine &E = Art->Engine;
    TCanvas &C = E.Canvas();
    if (W > 0) {
        C.Pen.Style = psSolid;
        C.Pen.Width = W;
        E.AirBrush.SetSize(W);
    } else {
        C.Pen.Style = psClear;
    }
    if (E.Shape() == tsCloneall)
        E.PrepareCloneMask(W);
    if (KeepOnButton && T && T->DefaultWidth > 0)
        ::SetTag(Pressed, W);
}

void TfmDrawPaint::SetForeColor(TColor Colour)
{
    ForeColor = Colour;
    Art->Engine.Canvas().Pen.Color = Colour;
    Art->Engine.AirBrush.SetColor(Colour);
    UpdateColourPanels();
}

void TfmDrawPaint::SetBackColor(TColor Colour)
{
    BackColor = Colour;
    TCanvas &C = Art->Engine.Canvas();
    C.Brush.Color = Colour;
    if (Art->Engine.Shape() == tsEraser)
        C.Pen.Color = Colour;
    UpdateColourPanels();
}

void TfmDrawPaint::ForeColorClick()
{
    TColor Chosen = ForeColor;
    if (PickColor(ForeColor, Chosen))
        SetForeColor(Chosen);
}

void TfmDrawPaint::BackColorClick()
{
    TColor Chosen = BackColor;
    if (PickColor(BackColor, Chosen))
        SetBackColor(Chosen);
}

void TfmDrawPaint::SwapColorsClick()
{
    std::swap(ForeColor, BackColor);
    TvorDrawEngine &E = Art->Engine;
    TCanvas &C = E.Canvas();
    C.Brush.Color = BackColor;
    if (IsBoxTool(E.Shape()))
        ApplyFillStyle();
    else
        C.Pen.Color = E.Shape() == tsEraser ? BackColor : ForeColor;
    E.AirBrush.SetColor(ForeColor);
    UpdateColourPanels();
}

void TfmDrawPaint::ApplyFillStyle()
{
    if (!Art)
        return;
    TCanvas &C = Art->Engine.Canvas();
    switch (FillStyle()) {
    case 0:
        C.Pen.Color = ForeColor;
        C.Brush.Style = bsClear;
        break;
    case 1:
        C.Pen.Color = ForeColor;
        C.Brush.Style = bsSolid;
        C.Brush.Color = BackColor;
        break;
    default:
        C.Pen.Color = BackColor;
        C.Brush.Style = bsSolid;
        C.Brush.Color = BackColor;
        break;
    }
}

void TfmDrawPaint::AttachPicker(bool Attach)
{
    if (!Attach) {
        Art->OnMouseDown = nullptr;
        Art->OnMouseUp = nullptr;
        Art->OnMouseMove = nullptr;
        return;
    }
    Art->OnMouseDown = [this](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers Shift, int X, int Y) {
        PickColourAt(Shift, X, Y);
    };
    Art->OnMouseUp = Art->OnMouseDown;
    Art->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers Shift, int X, int Y) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            PickColourAt(Shift, X, Y);
    };
}

void TfmDrawPaint::PickColourAt(Qt::KeyboardModifiers Shift, int X, int Y)
{
    TBitmap &B = Art->Engine.Bitmap();
    if (B.Empty() || Art->width() <= 0 || Art->height() <= 0)
        return;
    const int PX = Rnd(double(X) * B.Width() / Art->width()), PY = Rnd(double(Y) * B.Height() / Art->height());
    if (PX < 0 || PY < 0 || PX >= B.Width() || PY >= B.Height())
        return;
    const uint8_t *P = B.ScanLine(PY) + PX * 3;
    const TColor Colour = RGB(P[2], P[1], P[0]);
    if (Shift & Qt::AltModifier) {
        BackColor = Colour;
        UpdateColourPanels();
    } else {
        SetForeColor(Colour);
    }
}

// ---- zoom ---------------------------------------------------------------------------------

void TfmDrawPaint::CentreArt()
{
    const QSize Box = ScrollBox->viewport()->size();
    ScrollContent->resize(std::max(Art->width(), Box.width()), std::max(Art->height(), Box.height()));
    Art->move(Art->width() < Box.width() ? (Box.width() - Art->width()) / 2 : 0,
              Art->height() < Box.height() ? (Box.height() - Art->height()) / 2 : 0);
}

void TfmDrawPaint::ResizeArt(int Width, int Height)
{
    QScrollBar *HBar = ScrollBox->horizontalScrollBar(), *VBar = ScrollBox->verticalScrollBar();
    const int OldH = HBar->value(), OldV = VBar->value();
    const int OldW = std::max(1, Art->width()), OldHt = std::max(1, Art->height());
    HBar->setValue(0);
    VBar->setValue(0);
    Art->resize(std::max(1, Width), std::max(1, Height));
    CentreArt();
    HBar->setValue(int(int64_t(Art->width()) * OldH / OldW));
    VBar->setValue(int(int64_t(Art->height()) * OldV / OldHt));
}

void TfmDrawPaint::ZoomInClick()
{
    ZoomFactor = std::min(ZoomFactor * 3 / 2, 5.0);
    ResizeArt(Rnd(Art->Picture().Width() * ZoomFactor), Rnd(Art->Picture().Height() * ZoomFactor));
}

void TfmDrawPaint::ZoomOutClick()
{
    ZoomFactor = std::max(ZoomFactor * 2 / 3, 0.2);
    ResizeArt(Rnd(Art->Picture().Width() * ZoomFactor), Rnd(Art->Picture().Height() * ZoomFactor));
}

void TfmDrawPaint::BestFitClick()
{
    const QSize Box = ScrollBox->viewport()->size();
    int W = 0, H = 0;
    if (!FitPictureSizeDown(Art->Picture(), Box.width() - 6, Box.height() - 6, W, H) || W <= 0 || H <= 0)
        return;
    ResizeArt(W, H);
    ZoomFactor = double(W) / std::max(1, Art->Picture().Width());
}

void TfmDrawPaint::ActualSizeClick()
{
    const int PW = Art->Picture().Width(), PH = Art->Picture().Height();
    if (Art->width() == PW || Art->height() == PH)
        return;
    ResizeArt(PW, PH);
    ZoomFactor = 1;
}

void TfmDrawPaint::UndoButtonClick(int Tag)
{
    TvorDrawEngine &E = Art->Engine;
    switch (Tag) {
    case 0: E.RestoreStep(nullptr, 0); break;
    case 1: E.RestoreStep(nullptr, -1); break;
    case 2: E.RedoStep(); break;
    case 3: E.RestoreStep(nullptr, 2); break;
    default: break;
    }
}

// ---- settings and size ------------------------------------------------------------------

void TfmDrawPaint::ReadSettings(TmhQuickIni &Ini)
{
    Art->Engine.CornerSize = 20;
    for (const TToolInfo &T : FTools)
        if (T.DefaultWidth > 0)
            ::SetTag(T.Button, Ini.ReadInteger(Section, WideToAnsi(T.Button->objectName()), T.DefaultWidth));
    const QString Name = AnsiToWide(Ini.ReadString(Section, "BtnName", "btnLine"));
    QToolButton *Chosen = btnLine;
    for (const TToolInfo &T : FTools)
        if (T.DefaultWidth > 0 && T.Button->objectName() == Name)
            Chosen = T.Button;
    auto Colour = [&Ini](const char *Key, const char *Default, TColor Fallback) {
        try {
            return StringToColor(Ini.ReadString(Section, Key, Default));
        } catch (...) {
            return Fallback;
        }
    };
    ForeColor = Colour("ForeColor", "clBlack", clBlack);
    BackColor = Colour("BackColor", "clWhite", clWhite);
    SpinIntensity->setValue(Ini.ReadInteger(Section, "PaintIntensity", 10));
    ComboShape->setCurrentIndex(std::clamp(Ini.ReadInteger(Section, "PaintShape", 0), 0, ComboShape->count() - 1));
    SetFillStyle(Ini.ReadInteger(Section, "FrameStyle", 0));
    TCanvas &C = Art->Engine.Canvas();
    C.Pen.Color = ForeColor;
    C.Brush.Color = BackColor;
    UpdateColourPanels();
    Chosen->setChecked(true);
    ToolClick(Chosen);
}

void TfmDrawPaint::WriteSettings(TmhQuickIni &Ini)
{
    for (const TToolInfo &T : FTools)
        if (T.DefaultWidth > 0)
            Ini.WriteInteger(Section, WideToAnsi(T.Button->objectName()), ::GetTag(T.Button));
    const TToolInfo *Pressed = ToolOf(PressedTool());
    if (Pressed && Pressed->DefaultWidth > 0)
        Ini.WriteString(Section, "BtnName", WideToAnsi(Pressed->Button->objectName()));
    Ini.WriteString(Section, "ForeColor", ColorToString(ForeColor));
    Ini.WriteString(Section, "BackColor", ColorToString(BackColor));
    Ini.WriteInteger(Section, "PaintIntensity", SpinIntensity->value());
    Ini.WriteInteger(Section, "PaintShape", ComboShape->currentIndex());
    Ini.WriteInteger(Section, "FrameStyle", FillStyle());
}

void TfmDrawPaint::SizeWindow(const QSize &Screen)
{
    int W = 0, H = 0, L = 0, T = 0;
    GetPaintWindowBounds(Screen, W, H, L, T);
    MaximiseFlag = false;
    if (W == 0) {
        MaximiseFlag = true;
        return;
    }
    const QSize Box = ScrollBox->viewport()->size();
    int FW = 0, FH = 0;
    FitPictureSizeDown(Art->Picture(), Box.width() + W - width() - 4, Box.height() + H - height() - 4, FW, FH);
    double Zoom = 1;
    bool Maximise = false;
    if (!GetPaintZoom(Screen, Art->Picture().Width(), FW, W, H, Zoom, Maximise)) {
        setGeometry(L, T, W, H);
        return;
    }
    if (Maximise) {
        MaximiseFlag = true;
        return;
    }
    W = Rnd(W * Zoom);
    H = Rnd(H * Zoom);
    setGeometry((Screen.width() - W) / 2, (Screen.height() - H) / 2, W, H);
}

// ---- events -------------------------------------------------------------------------------

void TfmDrawPaint::keyPressEvent(QKeyEvent *Event)
{
    const int Key = Event->key();
    const Qt::KeyboardModifiers Mods = Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (Key == Qt::Key_Escape) {
        SetModalResult(mrCancel);
    } else if (Key == Qt::Key_Equal || Key == Qt::Key_Plus) {
        ZoomInClick();
    } else if (Key == Qt::Key_Minus) {
        ZoomOutClick();
    } else if (Mods == Qt::ControlModifier && Key == Qt::Key_R) {
        UndoButtonClick(2);
    } else if (Mods == Qt::ControlModifier && Key == Qt::Key_Z) {
        UndoButtonClick(1);
    } else if (Mods == Qt::ControlModifier && Key == Qt::Key_Slash) {
        ActualSizeClick();
    } else if (Mods == Qt::ControlModifier && Key == Qt::Key_Backslash) {
        BestFitClick();
    } else {
        TForm::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

bool TfmDrawPaint::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ScrollBox->viewport() && Event->type() == QEvent::Resize) {
        CentreArt();
        return false;
    }
    if (Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        const int K = Key->key();
        const bool Ctrl = Key->modifiers() & Qt::ControlModifier;
        // The window's keys reach it from the edits; the edits take digits only.
        if (K == Qt::Key_Escape || K == Qt::Key_Equal || K == Qt::Key_Plus || K == Qt::Key_Minus ||
            (Ctrl && (K == Qt::Key_R || K == Qt::Key_Z || K == Qt::Key_Slash || K == Qt::Key_Backslash))) {
            keyPressEvent(Key);
            return true;
        }
        if (Watched != ComboShape && !Key->text().isEmpty() && !Key->text().at(0).isDigit() && K != Qt::Key_Backspace &&
            Key->text().at(0).isPrint())
            return true;
    }
    return TForm::eventFilter(Watched, Event);
}

void TfmDrawPaint::resizeEvent(QResizeEvent *Event)
{
    TForm::resizeEvent(Event);
    if (!FFirstShow)
        BestFitClick();
}

void TfmDrawPaint::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (FFirstShow) {
        FFirstShow = false;
        // Sized once laid out: the plan depends on the scroll box's share of the window.
        if (!SizeScreen.isEmpty()) {
            SizeWindow(SizeScreen);
            if (MaximiseFlag)
                setWindowState(windowState() | Qt::WindowMaximized);
        }
        BestFitClick();
    }
}

// ---- entry ------------------------------------------------------------------------------------

bool ShowPaintDialog(TBitmap &Picture)
{
    if (Picture.Empty())
        return false;
    try {
        TfmDrawPaint Form(QApplication::activeWindow());
        Form.setWindowModality(Qt::ApplicationModal);
        ApplySkin(&Form, true);
        TvorDrawEngine &E = Form.Art->Engine;
        {
            auto Copy = std::make_unique<TBitmap>();
            Copy->Assign(Picture);
            if (Copy->PixelFormat() != pf24bit)
                Copy->SetPixelFormat(pf24bit);
            Form.Art->Picture().SetGraphic(std::move(Copy));
        }
        QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
        if (Work.isEmpty() || !QFileInfo(Work).isDir())
            Work = QDir::tempPath();
        E.InitUndo(Work);
        E.BackupBitmap.Assign(E.Bitmap());
        {
            TmhQuickIni Ini(PaintIniFile());
            Form.ReadSettings(Ini);
        }
        QScreen *Screen = QGuiApplication::primaryScreen();
        Form.SizeScreen = Screen ? Screen->size() : QSize(1280, 1024);
        const int Result = Form.ShowModal();
        {
            TmhQuickIni Ini(PaintIniFile());
            Form.WriteSettings(Ini);
        }
        if (Result != mrOk)
            return false;
        Picture.Assign(E.Bitmap());
        return true;
    } catch (...) {
        return false;
    }
}

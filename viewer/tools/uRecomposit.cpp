#include "viewer/tools/uRecomposit.h"

#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "core/uZyAppState.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/rtl/Rounding.h"
#include "processing/effects/uEffFilter.h"
#include "processing/psfilter/uPSFilterLib.h"
#include "processing/views/PixKitView.h"
#include "viewer/tools/uDelBackground.h"
#include "viewer/uView.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const AnsiString RecompositSection = "FreeCrop";
QPointer<TfmRecomposit> RunningRecomposit;

constexpr int ZoomPercents[] = {10, 20, 30, 50, 80, 100, 150, 200, 300, 400, 500, 800, 1000};
constexpr int ZoomCount = 14;  // "最佳显示" and the thirteen percents

const char *const QuickSizes[] = {"320 * 240",  "640 * 480",   "800 * 600",   "1024 * 768",
                                  "1280 * 800", "1280 * 960",  "1280 * 1024", "1440 * 900",
                                  "1600 * 1200", "2048 * 1536", "2560 * 1920"};
struct TQuickRatio {
    const char *Caption, *Ratio;
};
const TQuickRatio QuickRatios[] = {
    {"原图比例", ""},         {"4：3", "4:3"},           {"3：2", "3:2"},
    {"1：1", "1:1"},          {"16：9", "16:9"},         {"1R/1寸照片", "35:25"},
    {"2R/2寸照片", "53:35"},  {"3R/5寸照片", "127:89"},  {"4R/6寸照片", "152:102"},
    {"5R/7寸照片", "178:127"}, {"6R/8寸照片", "203:152"}, {"8R/10寸照片", "254:203"},
    {"2代身份证", "26:32"},   {"护照/港澳通行证", "33:48"}, {"驾驶执照", "22:32"},
};

const char *const HintText =
    "1、自由选取时，最后双击左键或点击起始点确定选取\r\n2、选区操作：只对当前选区进行处理\r\n"
    "3、确定选区后，使用去背景或裁剪完成抠图\r\n4、按Shift连续增加选区，矩形选取按Alt保持比例更改选区\r\n"
    "5、移动选区：在选区内按左键移动\r\n6、保存水印或涂鸦时，将自动转换图片不超过 2048*2048";

TColor ReadColor(TmhQuickIni &Ini, const char *Key, TColor Fallback)
{
    try {
        return StringToColor(Ini.ReadString(RecompositSection, Key, "clWhite"));
    } catch (...) {
        return Fallback;
    }
}

QString IniPath()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
}

bool ScreenTooNarrow()
{
    if (RecompositScreenWidth)
        return RecompositScreenWidth() < 1024;
    const QScreen *S = QGuiApplication::primaryScreen();
    return S && S->geometry().width() < 1024;
}

} // namespace

std::function<int()> RecompositScreenWidth;

// ---- settings and helpers ----

TRecompositSettings LoadRecompositSettings(const QString &IniFile)
{
    TRecompositSettings S;
    try {
        TmhQuickIni Ini(IniFile);
        S.MagicMode = Ini.ReadInteger(RecompositSection, "MagicMode", 1) == 0 ? 0 : 1;
        S.Tolerance = std::clamp(Ini.ReadInteger(RecompositSection, "Tolerance", 30), 0, 255);
        S.BgColor = ReadColor(Ini, "bgColor", clWhite);
        S.Blur = std::clamp(Ini.ReadInteger(RecompositSection, "Blur", 2), 0, 250);
        S.Sharpen = std::clamp(Ini.ReadInteger(RecompositSection, "Sharpen", 10), 0, 100);
        S.FillColor = ReadColor(Ini, "FillColor", clWhite);
        S.RectType = std::clamp(Ini.ReadInteger(RecompositSection, "RectType", 0), 0, 2);
        S.RatioW = std::clamp(Ini.ReadInteger(RecompositSection, "RatioW", 4), 1, 9999);
        S.RatioH = std::clamp(Ini.ReadInteger(RecompositSection, "RatioH", 3), 1, 9999);
        S.SelType = std::clamp(Ini.ReadInteger(RecompositSection, "SelType", 0), 0, 3);
    } catch (...) {
    }
    return S;
}

void SaveRecompositSettings(const QString &IniFile, const TRecompositSettings &S)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(RecompositSection, "MagicMode", S.MagicMode);
        Ini.WriteInteger(RecompositSection, "Tolerance", S.Tolerance);
        Ini.WriteString(RecompositSection, "bgColor", ColorToString(S.BgColor));
        Ini.WriteInteger(RecompositSection, "Blur", S.Blur);
        Ini.WriteInteger(RecompositSection, "Sharpen", S.Sharpen);
        Ini.WriteString(RecompositSection, "FillColor", ColorToString(S.FillColor));
        Ini.WriteInteger(RecompositSection, "RectType", S.RectType);
        Ini.WriteInteger(RecompositSection, "RatioW", S.RatioW);
        Ini.WriteInteger(RecompositSection, "RatioH", S.RatioH);
        Ini.WriteInteger(RecompositSection, "SelType", S.SelType >= 1 && S.SelType <= 3 ? S.SelType : 0);
    } catch (...) {
    }
}

QSize CutOutSaveSize(QSize Picture)
{
    const int W = Picture.width(), H = Picture.height();
    if (W <= 2048 && H <= 2048)
        return Picture;
    const double F = std::min(2048.0 / W, 2048.0 / H);
    return QSize(std::max(1, RoundEven(W * F)), std::max(1, RoundEven(H * F)));
}

bool SaveCutOutPng(const TPxBitmap &Picture, const QString &FileName, bool LimitSize)
{
    try {
        TPxBitmap Copy;
        Copy.Assign(Picture);
        const QSize To = LimitSize ? CutOutSaveSize(QSize(Copy.Width(), Copy.Height())) : QSize(Copy.Width(), Copy.Height());
        if (To != QSize(Copy.Width(), Copy.Height())) {
            TPixKitProc Proc;
            Proc.SetAttachedPxBitmap(&Copy);
            Proc.Resample(To.width(), To.height(), rfLanczos3);
        }
        TBitmap Out;
        Copy.CopyToTBitmap(Out);
        if (Out.PixelFormat() == pf32bit)
            return SavePictureWithAlpha(Out, FileName, -1);
        return SavePictureFile(Out, FileName, -1, QString(), 5, 0, 0);
    } catch (...) {
        return false;
    }
}

void FlattenViewToBitmap(TPixKitView &View, TBitmap &Bitmap, TColor BackColor)
{
    const TPxBitmap &P = View.IOBitmap();
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(P.Width(), P.Height());
    TPxBitmap Rgb;
    Rgb.Assign(P);
    const bool Alpha = Rgb.HasAlphaChannel();
    TPxBitmap AlphaCopy;
    if (Alpha)
        AlphaCopy.Assign(Rgb.AlphaChannel());
    Rgb.RemoveAlphaChannel();
    Rgb.SetPixelFormat(px24RGB);
    const TPxRGB Back = PxTColorToRGB(BackColor);
    for (int y = 0; y < Rgb.Height(); ++y) {
        const uint8_t *S = Rgb.ScanLine(y);
        const uint8_t *A = Alpha ? AlphaCopy.ScanLine(y) : nullptr;
        uint8_t *D = Bitmap.ScanLine(y);
        for (int x = 0; x < Rgb.Width(); ++x) {
            const int a = A ? A[x] : 255;
            const uint8_t B[3] = {Back.b, Back.g, Back.r};
            for (int c = 0; c < 3; ++c)
                D[x * 3 + c] = uint8_t((S[x * 3 + c] * a + B[c] * (255 - a) + 127) / 255);
        }
    }
}

bool PolygonCloses(QPoint Start, QPoint Release, double Zoom)
{
    return std::abs(Release.x() - Start.x()) * Zoom < 800 && std::abs(Release.y() - Start.y()) * Zoom < 800;
}

QRect ReshapeSelection(QRect Selection, int RectType, int Width, int Height, int PictureWidth)
{
    if (Width <= 0 || Height <= 0)
        return Selection;
    const int X1 = Selection.left(), Y1 = Selection.top();
    int X2 = Selection.right();
    if (RectType == 2 && X2 - X1 < Width)
        X2 = std::min(X1 + Width, PictureWidth - 1);
    const int Y2 = Y1 + RoundEven(double(X2 - X1) * Height / Width);
    return QRect(QPoint(X1, Y1), QPoint(X2, Y2));
}

QSize ParseQuickValues(const QString &Text, QChar Separator, bool Landscape)
{
    const int At = Text.indexOf(Separator);
    bool OkA = false, OkB = false;
    int A = At < 0 ? 0 : Text.left(At).trimmed().toInt(&OkA);
    int B = At < 0 ? 0 : Text.mid(At + 1).trimmed().toInt(&OkB);
    if (!OkA)
        A = 10000;
    if (!OkB)
        B = 10000;
    if (Landscape != (A >= B))
        std::swap(A, B);
    return QSize(A, B);
}

int StepZoomIndex(int Index, double Current, bool In)
{
    int Result = -1;
    if (Index >= 1 && Index < ZoomCount) {
        Result = In ? Index + 1 : Index - 1;
    } else {
        const int Z = RoundEven(Current);
        for (int I = 0; I < ZoomCount - 1; ++I) {
            if (ZoomPercents[I] == Z) {
                Result = (I + 1) + (In ? 1 : -1);
                break;
            }
            if (I + 1 < ZoomCount - 1 && Z > ZoomPercents[I] && Z < ZoomPercents[I + 1]) {
                Result = In ? I + 2 : I + 1;
                break;
            }
        }
        if (Result < 0 && Z < ZoomPercents[0] && In)
            Result = 1;
        if (Result < 0 && Z > ZoomPercents[ZoomCount - 2] && !In)
            Result = ZoomCount - 1;
    }
    return Result >= 1 && Result < ZoomCount ? Result : -1;
}

bool CutOutFilterListed(const QString &List, int Number)
{
    return (QStringLiteral(",") + List).contains(QStringLiteral(",%1,").arg(Number));
}

// ---- the form ----

TfmRecomposit::TfmRecomposit(int Purpose, QWidget *Parent) : TForm(Parent), FPurpose(Purpose)
{
    setObjectName(QStringLiteral("fmRecomposit"));
    SetCaption(QStringLiteral("抠图/去背景"));
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Column = new QVBoxLayout(Central);
    Column->setContentsMargins(0, 0, 0, 0);

    ToolBar1 = new QToolBar(Central);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto Tool = [this](const char *Name, const char *Caption) {
        auto *A = new QAction(QString::fromUtf8(Caption), this);
        A->setObjectName(QString::fromLatin1(Name));
        ToolBar1->addAction(A);
        return A;
    };
    tBtnPreview = Tool("tBtnPreview", "预览");
    ToolBar1->addSeparator();
    tBtnLasso = Tool("tBtnLasso", "自由选取");
    tBtnRectangle = Tool("tBtnRectangle", "矩形");
    tBtnEllipse = Tool("tBtnEllipse", "圆形");
    tBtnMagicWand = Tool("tBtnMagicWand", "魔术棒");
    auto *Tools = new QActionGroup(this);
    const int Numbers[] = {2, 0, 1, 3};
    int I = 0;
    for (QAction *A : {tBtnLasso, tBtnRectangle, tBtnEllipse, tBtnMagicWand}) {
        A->setCheckable(true);
        Tools->addAction(A);
        ::SetTag(A, Numbers[I++]);
        connect(A, &QAction::triggered, this, [this, A] { tBtnRectangleClick(A); });
    }
    tBtnInvert = Tool("tBtnInvert", "反选");
    tBtnEasy = Tool("tBtnEasy", "容易抠图");
    ToolBar1->addSeparator();
    tBtnZoomIn = Tool("tBtnZoomIn", "放大");
    tBtnZoomOut = Tool("tBtnZoomOut", "缩小");
    cbbZoom = new QComboBox(ToolBar1);
    cbbZoom->setObjectName(QStringLiteral("cbbZoom"));
    PopZoom = new QMenu(this);
    PopZoom->setObjectName(QStringLiteral("PopZoom"));
    cbbZoom->addItem(QStringLiteral("最佳显示"));
    auto *Fit = PopZoom->addAction(QStringLiteral("最佳显示"));
    Fit->setObjectName(QStringLiteral("NFit"));
    for (int P : ZoomPercents) {
        cbbZoom->addItem(QStringLiteral("%1%").arg(P));
        PopZoom->addAction(QStringLiteral("%1%").arg(P))->setObjectName(QStringLiteral("NZoom%1").arg(P));
    }
    for (QAction *A : PopZoom->actions()) {
        A->setCheckable(true);
        connect(A, &QAction::triggered, this, [this, A] { cbbZoom->setCurrentIndex(int(PopZoom->actions().indexOf(A))); });
    }
    ToolBar1->addWidget(cbbZoom);
    if (auto *B = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(tBtnZoomOut))) {
        B->setMenu(PopZoom);
        B->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tBtnUnSelect = Tool("tBtnUnSelect", "取消选区");
    PopSelect = new QMenu(this);
    PopSelect->setObjectName(QStringLiteral("PopSelect"));
    MenuCut = PopSelect->addAction(QStringLiteral("剪切(&T)"));
    MenuCut->setObjectName(QStringLiteral("MenuCut"));
    MenuCopy = PopSelect->addAction(QStringLiteral("复制(&C)"));
    MenuCopy->setObjectName(QStringLiteral("MenuCopy"));
    MenuPaste = PopSelect->addAction(QStringLiteral("粘贴(&P)"));
    MenuPaste->setObjectName(QStringLiteral("MenuPaste"));
    PopSelect->addSeparator();
    MenuCrop = PopSelect->addAction(QStringLiteral("裁剪"));
    MenuCrop->setObjectName(QStringLiteral("MenuCrop"));
    ::SetTag(MenuCrop, 1);
    MenuFeather = PopSelect->addAction(QStringLiteral("边缘羽化"));
    MenuFeather->setObjectName(QStringLiteral("MenuFeather"));
    ::SetTag(MenuFeather, 2);
    if (auto *B = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(tBtnUnSelect))) {
        B->setMenu(PopSelect);
        B->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tBtnUndo = Tool("tBtnUndo", "撤消");
    tBtnRedo = Tool("tBtnRedo", "重做");
    ToolBar1->addSeparator();
    tBtnCancel = Tool("tBtnCancel", "取消");
    tBtnOK = Tool("tBtnOK", "确定");
    tBtnSave = Tool("tBtnSave", "保存返回");
    PopSave = new QMenu(this);
    PopSave->setObjectName(QStringLiteral("PopSave"));
    tBtnSaveToFile = PopSave->addAction(QStringLiteral("保存为水印图片"));
    tBtnSaveToFile->setObjectName(QStringLiteral("tBtnSaveToFile"));
    tBtnSaveToDoodle = PopSave->addAction(QStringLiteral("保存为涂鸦插件"));
    tBtnSaveToDoodle->setObjectName(QStringLiteral("tBtnSaveToDoodle"));
    PNG1 = PopSave->addAction(QStringLiteral("保存为PNG图片"));
    PNG1->setObjectName(QStringLiteral("PNG1"));
    if (auto *B = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(tBtnSave))) {
        B->setMenu(PopSave);
        B->setPopupMode(QToolButton::InstantPopup);
    }
    Column->addWidget(ToolBar1);

    auto *Middle = new QHBoxLayout;
    Middle->setContentsMargins(0, 0, 0, 0);
    PixKitView1 = new TPixKitView(Central);
    PixKitView1->setObjectName(QStringLiteral("PixKitView1"));
    PixKitView1->CenterPicture = true;
    PixKitView1->setMinimumSize(320, 240);
    PixKitView1->setFocusPolicy(Qt::StrongFocus);
    Middle->addWidget(PixKitView1, 1);

    auto *Side = new QWidget(Central);
    Side->setObjectName(QStringLiteral("PanelSide"));
    Side->setFixedWidth(230);
    auto *SideColumn = new QVBoxLayout(Side);
    SideColumn->setSpacing(8);
    GroupMagic = new QGroupBox(QStringLiteral("魔术棒设置"), Side);
    GroupMagic->setObjectName(QStringLiteral("GroupMagic"));
    auto *MagicGrid = new QVBoxLayout(GroupMagic);
    auto *TolRow = new QHBoxLayout;
    TolRow->addWidget(new QLabel(QStringLiteral("容差"), GroupMagic));
    SpinTolerance = new QSpinBox(GroupMagic);
    SpinTolerance->setObjectName(QStringLiteral("SpinTolerance"));
    SpinTolerance->setRange(0, 255);
    SpinTolerance->setSingleStep(5);
    TolRow->addWidget(SpinTolerance, 1);
    MagicGrid->addLayout(TolRow);
    rbMagicNormal = new QRadioButton(QStringLiteral("普通模式"), GroupMagic);
    rbMagicNormal->setObjectName(QStringLiteral("rbMagicNormal"));
    rbMagicAll = new QRadioButton(QStringLiteral("整图搜索"), GroupMagic);
    rbMagicAll->setObjectName(QStringLiteral("rbMagicAll"));
    MagicGrid->addWidget(rbMagicNormal);
    MagicGrid->addWidget(rbMagicAll);
    SideColumn->addWidget(GroupMagic);

    GroupRect = new QGroupBox(QStringLiteral("矩形选取设置"), Side);
    GroupRect->setObjectName(QStringLiteral("GroupRect"));
    auto *RectColumn = new QVBoxLayout(GroupRect);
    rbRectFree = new QRadioButton(QStringLiteral("任意尺寸选取"), GroupRect);
    rbRectFree->setObjectName(QStringLiteral("rbRectFree"));
    rbRectRatio = new QRadioButton(QStringLiteral("按比例选取"), GroupRect);
    rbRectRatio->setObjectName(QStringLiteral("rbRectRatio"));
    rbRectFixed = new QRadioButton(QStringLiteral("固定尺寸选取"), GroupRect);
    rbRectFixed->setObjectName(QStringLiteral("rbRectFixed"));
    for (QRadioButton *R : {rbRectFree, rbRectRatio, rbRectFixed})
        RectColumn->addWidget(R);
    PanelWH = new QWidget(GroupRect);
    PanelWH->setObjectName(QStringLiteral("PanelWH"));
    auto *WH = new QHBoxLayout(PanelWH);
    WH->setContentsMargins(0, 0, 0, 0);
    SpinW = new QSpinBox(PanelWH);
    SpinW->setObjectName(QStringLiteral("SpinW"));
    SpinH = new QSpinBox(PanelWH);
    SpinH->setObjectName(QStringLiteral("SpinH"));
    for (QSpinBox *S : {SpinW, SpinH})
        S->setRange(1, 9999);
    BtnExchWH = new QPushButton(QStringLiteral("互换"), PanelWH);
    BtnExchWH->setObjectName(QStringLiteral("BtnExchWH"));
    BtnFastSet = new QPushButton(QStringLiteral("快设"), PanelWH);
    BtnFastSet->setObjectName(QStringLiteral("BtnFastSet"));
    WH->addWidget(SpinW);
    WH->addWidget(new QLabel(QStringLiteral("*"), PanelWH));
    WH->addWidget(SpinH);
    RectColumn->addWidget(PanelWH);
    auto *WHButtons = new QHBoxLayout;
    WHButtons->addWidget(BtnExchWH);
    WHButtons->addWidget(BtnFastSet);
    RectColumn->addLayout(WHButtons);
    SideColumn->addWidget(GroupRect);

    GroupOther = new QGroupBox(QStringLiteral("其它设置"), Side);
    GroupOther->setObjectName(QStringLiteral("GroupOther"));
    auto *OtherRow = new QHBoxLayout(GroupOther);
    OtherRow->addWidget(new QLabel(QStringLiteral("背景色"), GroupOther));
    PanelBgColor = new QPushButton(GroupOther);
    PanelBgColor->setObjectName(QStringLiteral("PanelBgColor"));
    PanelBgColor->setFixedSize(60, 22);
    OtherRow->addWidget(PanelBgColor);
    OtherRow->addStretch(1);
    SideColumn->addWidget(GroupOther);

    GroupSel = new QGroupBox(QStringLiteral("选区操作"), Side);
    GroupSel->setObjectName(QStringLiteral("GroupSel"));
    auto *SelGrid = new QGridLayout(GroupSel);
    auto Op = [this](const char *Name, const char *Caption, int Tag) {
        auto *B = new QPushButton(QString::fromUtf8(Caption), GroupSel);
        B->setObjectName(QString::fromLatin1(Name));
        ::SetTag(B, Tag);
        connect(B, &QPushButton::clicked, this, [this, B] { BtnCropClick(B); });
        return B;
    };
    BtnDelBg = Op("BtnDelBg", "去背景", 0);
    BtnCrop = Op("BtnCrop", "裁剪(&C)", 1);
    BtnFeather = Op("BtnFeather", "边缘羽化", 2);
    BtnFill = Op("BtnFill", "填充(&F)", 4);
    BtnDelete = Op("BtnDelete", "删除(&D)", 5);
    BtnBlur = Op("BtnBlur", "模糊(&B)", 6);
    BtnSharpen = Op("BtnSharpen", "锐化(&S)", 7);
    BtnBright = Op("BtnBright", "亮度(&L)", 9);
    I = 0;
    for (QPushButton *B : {BtnDelBg, BtnCrop, BtnFeather, BtnFill, BtnDelete, BtnBlur, BtnSharpen, BtnBright}) {
        SelGrid->addWidget(B, I / 2, I % 2);
        ++I;
    }
    SideColumn->addWidget(GroupSel);
    BtnHelp = new QPushButton(QStringLiteral("操作提示"), Side);
    BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
    BtnHelpOnline = new QPushButton(QStringLiteral("如何应用抠图？"), Side);
    BtnHelpOnline->setObjectName(QStringLiteral("BtnHelpOnline"));
    SideColumn->addWidget(BtnHelp);
    SideColumn->addWidget(BtnHelpOnline);
    SideColumn->addStretch(1);
    Middle->addWidget(Side);
    Column->addLayout(Middle, 1);

    StatusHint1 = new QLabel(QStringLiteral("自由选取时，最后双击左键或点击起始点确定选取；按Shift连续增加选区"), this);
    StatusHint2 = new QLabel(QStringLiteral("保存水印或涂鸦时，将自动转换图片不超过 2048*2048"), this);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setMaximumWidth(200);
    Gauge->hide();
    statusBar()->addWidget(StatusHint1, 1);
    statusBar()->addWidget(StatusHint2, 1);
    statusBar()->addPermanentWidget(Gauge);
    PopCutOutFilters = new QMenu(this);
    PopCutOutFilters->setObjectName(QStringLiteral("PopCutOutFilters"));
    PopFastSetFixWH = new QMenu(this);
    PopFastSetFixWH->setObjectName(QStringLiteral("PopFastSetFixWH"));
    for (const char *Size : QuickSizes) {
        QAction *A = PopFastSetFixWH->addAction(QString::fromUtf8(Size));
        connect(A, &QAction::triggered, this, [this, A] { N6404801Click(A); });
    }
    PopFastSetRatio = new QMenu(this);
    PopFastSetRatio->setObjectName(QStringLiteral("PopFastSetRatio"));
    for (const TQuickRatio &R : QuickRatios) {
        QAction *A = PopFastSetRatio->addAction(QString::fromUtf8(R.Caption));
        A->setProperty("Hint", QString::fromUtf8(R.Ratio));
        connect(A, &QAction::triggered, this, [this, A] { N321Click(A); });
    }
    resize(1000, 700);

    connect(tBtnPreview, &QAction::triggered, this, [this] { BtnPreviewClick(); });
    connect(tBtnInvert, &QAction::triggered, this, [this] { tBtnInvertClick(); });
    connect(tBtnEasy, &QAction::triggered, this, [this] { tBtnEasyClick(); });
    connect(tBtnZoomIn, &QAction::triggered, this, [this] { tBtnZoomInClick(true); });
    connect(tBtnZoomOut, &QAction::triggered, this, [this] { tBtnZoomInClick(false); });
    connect(cbbZoom, &QComboBox::currentIndexChanged, this, [this] { cbbZoomChange(); });
    connect(tBtnUnSelect, &QAction::triggered, this, [this] { NunSelectClick(); });
    connect(MenuCut, &QAction::triggered, this, [this] { MenuCutClick(); });
    connect(MenuCopy, &QAction::triggered, this, [this] { MenuCopyClick(); });
    connect(MenuPaste, &QAction::triggered, this, [this] { MenuPasteClick(); });
    for (QAction *A : {MenuCrop, MenuFeather})
        connect(A, &QAction::triggered, this, [this, A] { BtnCropClick(A); });
    connect(tBtnUndo, &QAction::triggered, this, [this] { tBtnUndoClick(); });
    connect(tBtnRedo, &QAction::triggered, this, [this] { tBtnRedoClick(); });
    connect(tBtnCancel, &QAction::triggered, this, [this] { tBtnCancelClick(); });
    connect(tBtnOK, &QAction::triggered, this, [this] { tBtnOKClick(); });
    connect(tBtnSave, &QAction::triggered, this, [this] { tBtnSaveClick(); });
    connect(tBtnSaveToFile, &QAction::triggered, this, [this] { tBtnSaveToFileClick(); });
    connect(tBtnSaveToDoodle, &QAction::triggered, this, [this] { tBtnSaveToDoodleClick(); });
    connect(PNG1, &QAction::triggered, this, [this] { PNG1Click(); });
    connect(SpinTolerance, &QSpinBox::valueChanged, this, [this] { SpinToleranceChange(); });
    connect(rbMagicNormal, &QRadioButton::clicked, this, [this] { rbMagicNormalClick(); });
    connect(rbMagicAll, &QRadioButton::clicked, this, [this] { rbMagicNormalClick(); });
    connect(PanelBgColor, &QPushButton::clicked, this, [this] { PanelBgColorClick(); });
    connect(BtnExchWH, &QPushButton::clicked, this, [this] { BtnExchWHClick(); });
    connect(BtnFastSet, &QPushButton::clicked, this, [this] { BtnFastSetClick(); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
    connect(BtnHelpOnline, &QPushButton::clicked, this, [this] { BtnHelpOnlineClick(); });
    // The width, height and rectangle-type handlers are live only after activation.
    for (QRadioButton *R : {rbRectFree, rbRectRatio, rbRectFixed})
        connect(R, &QRadioButton::clicked, this, [this] {
            if (FHandlersOn)
                rbRectTypeClick();
        });
    for (QSpinBox *S : {SpinW, SpinH})
        connect(S, &QSpinBox::valueChanged, this, [this] {
            if (FHandlersOn)
                SpinWChange(true);
        });
    PixKitView1->OnViewMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers M, QPoint P) {
        PixKitView1MouseDown(B, M, P);
    };
    PixKitView1->OnViewMouseUp = [this](Qt::MouseButton B, Qt::KeyboardModifiers M, QPoint P) {
        PixKitView1MouseUp(B, M, P);
    };
    PixKitView1->OnSaveUndo = [this](TPixKitProc *, TPxUndoSource) { PixKitView1SaveUndo(); };
    PixKitView1->OnProgress = [this](void *, int Percent) {
        Gauge->show();
        Gauge->setValue(Percent);
    };
    PixKitView1->OnFinishWork = [this](TPixKitView *) { Gauge->hide(); };
}

TfmRecomposit::~TfmRecomposit() = default;

bool TfmRecomposit::HasSelection() const
{
    return PixKitView1->Selected();
}

TPxBitmap &TfmRecomposit::Picture()
{
    return PixKitView1->IOBitmap();
}

void TfmRecomposit::FormCreate(const QString &IniFile)
{
    FIniFile = IniFile;
    Settings = LoadRecompositSettings(IniFile);
    ApplySkin(this, true);
    {
        const QSignalBlocker A(SpinTolerance);
        SpinTolerance->setValue(Settings.Tolerance);
    }
    (Settings.MagicMode == 1 ? rbMagicNormal : rbMagicAll)->setChecked(true);
    (Settings.RectType == 1 ? rbRectRatio : Settings.RectType == 2 ? rbRectFixed : rbRectFree)->setChecked(true);
    QAction *Pressed[] = {tBtnRectangle, tBtnEllipse, tBtnLasso, tBtnMagicWand};
    Pressed[Settings.SelType]->setChecked(true);
    PixKitView1->SetSelectionMaskDepth(8);
    PixKitView1->MagicWandTolerance = Settings.Tolerance;
    PixKitView1->MagicWandMode = Settings.MagicMode == 1 ? 1 : 2;
    PixKitView1->SetBackground(Settings.BgColor);
    PanelBgColor->setStyleSheet(QStringLiteral("background: %1;").arg(TColorToQColor(Settings.BgColor).name()));
    TPixKitProc &Proc = PixKitView1->Proc();
    Proc.SetUndoLimit(50);
    Proc.AutoUndo = true;
    tBtnRectangleClick(Pressed[Settings.SelType]);
    FSnapshot.Clear();
}

void TfmRecomposit::FormDestroy()
{
    FSnapshot.Clear();
    Settings.SelType = FTool;
    Settings.Tolerance = SpinTolerance->value();
    Settings.MagicMode = rbMagicNormal->isChecked() ? 1 : 0;
    Settings.RectType = rbRectRatio->isChecked() ? 1 : rbRectFixed->isChecked() ? 2 : 0;
    if (!FIniFile.isEmpty())
        SaveRecompositSettings(FIniFile, Settings);
}

void TfmRecomposit::LoadPicture(const TBitmap &Bitmap)
{
    TPxBitmap &P = PixKitView1->IOBitmap();
    P.CopyFromTBitmap(Bitmap);
    P.RemoveAlphaChannel();
    P.SetPixelFormat(px24RGB);
    PixKitView1->DeSelect();
    PixKitView1->Update();
    FixedW = std::max(1, P.Width() / 2 / 10 * 10);
    FixedH = std::max(1, P.Height() / 2 / 10 * 10);
}

void TfmRecomposit::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    FormActivate();
}

void TfmRecomposit::FormActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    ApplyZoomIndex(0);
    if (FTool == 0)
        ApplyRectType();
    FHandlersOn = true;
    SetUsageFlag(4);
}

void TfmRecomposit::tBtnRectangleClick(QAction *Sender)
{
    if (Sender && !Sender->isChecked())
        Sender->setChecked(true);
    ApplyTool(Sender ? GetTag(Sender) : 0);
}

void TfmRecomposit::ApplyTool(int Tool)
{
    FTool = Tool;
    GroupMagic->setVisible(Tool == 3);
    GroupRect->setVisible(Tool == 0);
    PixKitView1->SelectionAspectRatio = 0;
    switch (Tool) {
    case 1: PixKitView1->SetMouseTool(TPixKitView::mtEllipse); break;
    case 2: PixKitView1->SetMouseTool(TPixKitView::mtPolygon); break;
    case 3: PixKitView1->SetMouseTool(TPixKitView::mtMagicWand); break;
    default:
        PixKitView1->SetMouseTool(TPixKitView::mtRectangle);
        ApplyRectType();
        break;
    }
}

void TfmRecomposit::rbRectTypeClick()
{
    ApplyRectType();
}

void TfmRecomposit::ApplyRectType()
{
    const int Type = rbRectRatio->isChecked() ? 1 : rbRectFixed->isChecked() ? 2 : 0;
    Settings.RectType = Type;
    PanelWH->setVisible(Type != 0);
    BtnFastSet->setVisible(Type != 0);
    BtnExchWH->setVisible(Type == 1);
    if (Type == 0) {
        PixKitView1->SelectionAspectRatio = 0;
        return;
    }
    UpdateSpins();
    SpinWChange(false);
}

void TfmRecomposit::UpdateSpins()
{
    const QSignalBlocker A(SpinW), B(SpinH);
    if (Settings.RectType == 2) {
        SpinW->setMaximum(std::max(1, Picture().Width()));
        SpinH->setMaximum(std::max(1, Picture().Height()));
        SpinW->setValue(FixedW);
        SpinH->setValue(FixedH);
    } else {
        SpinW->setMaximum(9999);
        SpinH->setMaximum(9999);
        SpinW->setValue(Settings.RatioW);
        SpinH->setValue(Settings.RatioH);
    }
}

void TfmRecomposit::SpinWChange(bool FromEdit)
{
    const int Type = Settings.RectType;
    if (Type == 0 || SpinW->text().isEmpty() || SpinH->text().isEmpty())
        return;
    const int W = SpinW->value(), H = SpinH->value();
    PixKitView1->SelectionAspectRatio = double(H) / W;
    int &StoreW = Type == 2 ? FixedW : Settings.RatioW;
    int &StoreH = Type == 2 ? FixedH : Settings.RatioH;
    const bool Same = StoreW == W && StoreH == H;
    StoreW = W;
    StoreH = H;
    if (FromEdit && Same)
        return;
    if (!HasSelection())
        return;
    TPxMask &M = *PixKitView1->SelectionMask();
    const QRect Sel(QPoint(M.X1(), M.Y1()), QPoint(M.X2(), M.Y2()));
    const QRect R = ReshapeSelection(Sel, Type, W, H, Picture().Width());
    PixKitView1->Select(R.left(), R.top(), R.right() + 1, R.bottom() + 1);
}

void TfmRecomposit::BtnExchWHClick()
{
    const int W = SpinW->value(), H = SpinH->value();
    const QSignalBlocker A(SpinW), B(SpinH);
    SpinW->setValue(std::min(H, SpinH->maximum()));
    SpinH->setValue(std::min(W, SpinW->maximum()));
    SpinWChange(false);
}

void TfmRecomposit::BtnFastSetClick()
{
    const QPoint Under = BtnFastSet->mapToGlobal(QPoint(0, BtnFastSet->height()));
    if (Settings.RectType == 1)
        PopFastSetRatio->popup(Under);
    else if (Settings.RectType == 2 && PopFastSetFixWHPopup())
        PopFastSetFixWH->popup(Under);
}

bool TfmRecomposit::PopFastSetFixWHPopup()
{
    const int PW = Picture().Width(), PH = Picture().Height();
    const bool Landscape = PW >= PH;
    bool Any = false;
    for (QAction *A : PopFastSetFixWH->actions()) {
        const QSize S = ParseQuickValues(A->text(), QLatin1Char('*'), Landscape);
        const bool Fits = S.width() <= PW && S.height() <= PH;
        A->setVisible(Fits);
        Any = Any || Fits;
    }
    if (!Any)
        ShowInfoBox(QStringLiteral("图片太小，没有可供使用的快速设置选项！"));
    return Any;
}

void TfmRecomposit::N6404801Click(QAction *Item)
{
    const QSize S = ParseQuickValues(Item->text(), QLatin1Char('*'), Picture().Width() >= Picture().Height());
    SpinW->setValue(std::min(S.width(), SpinW->maximum()));
    SpinH->setValue(std::min(S.height(), SpinH->maximum()));
    SpinWChange(true);
}

void TfmRecomposit::N321Click(QAction *Item)
{
    const QString Ratio = Item->property("Hint").toString();
    const bool Landscape = Picture().Width() >= Picture().Height();
    const QSize S = Ratio.isEmpty() ? QSize(Picture().Width(), Picture().Height())
                                    : ParseQuickValues(Ratio, QLatin1Char(':'), Landscape);
    SpinW->setValue(std::clamp(S.width(), 1, SpinW->maximum()));
    SpinH->setValue(std::clamp(S.height(), 1, SpinH->maximum()));
    SpinWChange(true);
}

void TfmRecomposit::SpinToleranceChange()
{
    PixKitView1->MagicWandTolerance = SpinTolerance->value();
    Settings.Tolerance = SpinTolerance->value();
}

void TfmRecomposit::rbMagicNormalClick()
{
    Settings.MagicMode = rbMagicNormal->isChecked() ? 1 : 0;
    PixKitView1->MagicWandMode = Settings.MagicMode == 1 ? 1 : 2;
}

void TfmRecomposit::tBtnInvertClick()
{
    PixKitView1->InvertSelection();
}

void TfmRecomposit::NunSelectClick()
{
    PixKitView1->CancelPolygon();
    PixKitView1->DeSelect();
}

bool TfmRecomposit::RequireSelection()
{
    if (HasSelection())
        return true;
    ShowInfoBox(QStringLiteral("请先选取操作区域！"));
    return false;
}

void TfmRecomposit::CropToSelection()
{
    TPixKitProc &Proc = PixKitView1->Proc();
    Proc.CropSel(true);
    if (FTool == 0 && Settings.RectType == 2 && FixedW > 0 && FixedH > 0 &&
        (Picture().Width() != FixedW || Picture().Height() != FixedH)) {
        // The resample belongs to the crop's undo step.
        const bool Auto = std::exchange(Proc.AutoUndo, false);
        Proc.Resample(FixedW, FixedH, rfLanczos3);
        Proc.AutoUndo = Auto;
    }
    PixKitView1->DeSelect();
    PixKitView1->Update();
}

void TfmRecomposit::DeleteSelection()
{
    TPixKitProc &Proc = PixKitView1->Proc();
    Proc.SaveUndo();
    PixKitView1->InvertSelection();
    if (!Picture().HasAlphaChannel())
        Picture().AlphaChannel().Full = true;
    if (PixKitView1->Selected())
        Proc.ApplySelMask(true);
    else {
        // Everything was selected: all of it turns transparent.
        TPxBitmap &A = Picture().AlphaChannel();
        for (int y = 0; y < A.Height(); ++y)
            std::fill_n(A.ScanLine(y), A.Width(), uint8_t(0));
        A.SyncFull();
    }
    PixKitView1->InvertSelection();
    PixKitView1->Update();
}

void TfmRecomposit::BtnCropClick(QObject *Sender)
{
    if (!RequireSelection())
        return;
    TPixKitProc &Proc = PixKitView1->Proc();
    switch (GetTag(Sender)) {
    case 0: ShowDelBackgroundDialog(*PixKitView1); break;
    case 1: CropToSelection(); break;
    case 2: {
        const int Radius = DllShowSetFeather();
        if (Radius > 0)
            PixKitView1->FeatherSelection(Radius);
        break;
    }
    case 4: {
        TColor Chosen = Settings.FillColor;
        if (PickColor(Settings.FillColor, Chosen)) {
            Settings.FillColor = Chosen;
            Proc.Fill(PxTColorToRGB(Chosen));
        }
        break;
    }
    case 5: DeleteSelection(); break;
    case 6: {
        const int Amount = DllSetFuncDegree(WideToAnsi(QStringLiteral("设置模糊度（0~250）")), 0, 250, 5, Settings.Blur);
        if (Amount > 0) {
            Settings.Blur = Amount;
            Proc.Blur(Amount);
        }
        break;
    }
    case 7: {
        const int Amount = DllSetFuncDegree(WideToAnsi(QStringLiteral("设置锐化度（0~100）")), 0, 100, 5, Settings.Sharpen);
        if (Amount > 0) {
            Settings.Sharpen = Amount;
            Proc.Sharpen(Amount, 4);
        }
        break;
    }
    case 9: Proc.DoPreviews(8, true, -1, -1, -1, -1); break;
    default: break;
    }
    PixKitView1->Update();
}

void TfmRecomposit::PixKitView1SaveUndo()
{
    FSnapshot.Clear();
    if (HasSelection()) {
        PixKitView1->SaveSelectionToStream(FSnapshot);
        FSnapshot.SetPosition(0);
    }
}

void TfmRecomposit::tBtnUndoClick()
{
    TPixKitProc &Proc = PixKitView1->Proc();
    if (!Proc.CanUndo())
        return;
    Proc.Undo(true);
    PixKitView1->Update();
    PixKitView1->DeSelect();
    if (FSnapshot.GetSize() > 0) {
        FSnapshot.SetPosition(0);
        PixKitView1->LoadSelectionFromStream(FSnapshot);
    }
}

void TfmRecomposit::tBtnRedoClick()
{
    TPixKitProc &Proc = PixKitView1->Proc();
    if (!Proc.CanRedo())
        return;
    Proc.Redo();
    PixKitView1->Update();
    PixKitView1->DeSelect();
}

void TfmRecomposit::ApplyZoomIndex(int Index)
{
    Index = std::clamp(Index, 0, ZoomCount - 1);
    if (Index == 0) {
        PixKitView1->ZoomFit(true);
    } else {
        bool Ok = false;
        const int P = cbbZoom->itemText(Index).chopped(1).toInt(&Ok);
        PixKitView1->SetZoom(Ok ? P : 100);
    }
    const QList<QAction *> Items = PopZoom->actions();
    for (int I = 0; I < Items.size(); ++I)
        Items[I]->setChecked(I == Index);
    const QSignalBlocker Quiet(cbbZoom);
    cbbZoom->setCurrentIndex(Index);
}

void TfmRecomposit::cbbZoomChange()
{
    ApplyZoomIndex(cbbZoom->currentIndex());
}

void TfmRecomposit::tBtnZoomInClick(bool In)
{
    const int Next = StepZoomIndex(cbbZoom->currentIndex(), PixKitView1->Zoom(), In);
    if (Next >= 1)
        ApplyZoomIndex(Next);
}

void TfmRecomposit::PixKitView1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, QPoint Pos)
{
    if (FTool != 2 || Button != Qt::LeftButton)
        return;
    if (!PixKitView1->PolygonDrawing() && PixKitView1->Zoom() > 1) {
        FPolyStart = PixKitView1->ToPicture(Pos);
        FFirstUp = false;
    }
}

void TfmRecomposit::PixKitView1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos)
{
    if (FTool != 2 || Button != Qt::LeftButton || PixKitView1->Zoom() < 1)
        return;
    if (!FFirstUp) {
        FFirstUp = true;
        return;
    }
    if (PixKitView1->PolygonDrawing() && PixKitView1->PolygonPoints().size() >= 3 &&
        PolygonCloses(FPolyStart, PixKitView1->ToPicture(Pos), PixKitView1->Zoom()))
        PixKitView1->ClosePolygon(Shift & Qt::ShiftModifier);
}

bool TfmRecomposit::PixKitView1KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Escape && (HasSelection() || PixKitView1->PolygonDrawing())) {
        NunSelectClick();
        return true;
    }
    if (!HasSelection())
        return false;
    if (Key == Qt::Key_Delete || (Key == Qt::Key_D && (Shift & Qt::ControlModifier))) {
        BtnCropClick(BtnDelete);
        return true;
    }
    return false;
}

void TfmRecomposit::keyPressEvent(QKeyEvent *Event)
{
    if (PixKitView1KeyDown(Event->key(), Event->modifiers()))
        return;
    if (Event->key() == Qt::Key_Escape) {
        tBtnCancelClick();
        return;
    }
    TForm::keyPressEvent(Event);
}

void TfmRecomposit::MenuCutClick()
{
    if (HasSelection())
        PixKitView1->Proc().SelCutToClip(true);
}

void TfmRecomposit::MenuCopyClick()
{
    if (HasSelection())
        PixKitView1->Proc().SelCopyToClip(true);
}

void TfmRecomposit::MenuPasteClick()
{
    if (!ClipboardHasPicture()) {
        ShowInfoBox(QStringLiteral("没有可粘贴的图片内容"));
        return;
    }
    if (!HasSelection()) {
        ShowInfoBox(QStringLiteral("请选择粘贴图片的位置！"));
        return;
    }
    PixKitView1->Proc().SelPasteFromClipStretch(true);
}

void TfmRecomposit::PanelBgColorClick()
{
    TColor Chosen = Settings.BgColor;
    if (!PickColor(Settings.BgColor, Chosen))
        return;
    Settings.BgColor = Chosen;
    PixKitView1->SetBackground(Chosen);
    PanelBgColor->setStyleSheet(QStringLiteral("background: %1;").arg(TColorToQColor(Chosen).name()));
}

void TfmRecomposit::BtnHelpClick()
{
    ShowInfoBox(QString::fromUtf8(HintText));
}

void TfmRecomposit::BtnHelpOnlineClick()
{
    OpenSoftSignPage(3);
}

void TfmRecomposit::BtnPreviewClick()
{
    try {
        TBitmap Copy;
        Picture().CopyToTBitmap(Copy);
        if (Copy.PixelFormat() != pf32bit) {
            // No alpha channel: opaque everywhere.
            Copy.SetPixelFormat(pf32bit);
            for (int y = 0; y < Copy.Height(); ++y) {
                uint8_t *Row = Copy.ScanLine(y);
                for (int x = 0; x < Copy.Width(); ++x)
                    Row[x * 4 + 3] = 255;
            }
        }
        int W = 0, H = 0;
        if (FitGraphicSize(Copy, 320, 240, W, H) && (W != Copy.Width() || H != Copy.Height())) {
            TZyImageProc Proc;
            Proc.ResizeKeepAlpha(Copy, W, H);
        }
        DllShowCropPreview(&Copy);
    } catch (...) {
    }
}

void TfmRecomposit::AskCrop(const QString &Question)
{
    if (HasSelection() && ConfirmYesNo(Question) == QMessageBox::Yes)
        CropToSelection();
}

QString DefaultSaveFileDialog(TfmRecomposit &Form, const QString &Title, const QString &Filter)
{
    TBitmap Shown;
    FlattenViewToBitmap(*Form.PixKitView1, Shown, Form.Settings.BgColor);
    QString Chosen;
    int Quality = 0;
    bool KeepExif = false;
    const int Result =
        ShowSavePictureDialog(&Shown, Title, Title, Filter, QString(), false, false, 0, Chosen, Quality, KeepExif);
    if (Result != spSaveAs && Result != spSaveCopy && Result != spOverwrite)
        return QString();
    if (QFileInfo(Chosen).suffix().isEmpty())
        Chosen += QStringLiteral(".png");
    return Chosen;
}

bool TfmRecomposit::SaveWatermark(bool Ask)
{
    if (Ask)
        AskCrop(QStringLiteral("按当前选取区域裁剪后，再保存为水印返回？选择“是”进行裁剪"));
    const QString Title = QStringLiteral("保存水印图片...");
    const QString Filter = QStringLiteral("PNG水印格式|*.png");
    const QString File = SaveFileDialog ? SaveFileDialog(Title, Filter) : DefaultSaveFileDialog(*this, Title, Filter);
    if (File.isEmpty() || (QFileInfo::exists(File) && !ConfirmOverwrite(File)))
        return false;
    if (!SaveCutOutPng(Picture(), File, true)) {
        ShowInfoBox(QStringLiteral("无法保存图片文件！"));
        return false;
    }
    SavedAndClose(File);
    return true;
}

bool TfmRecomposit::SaveDoodle(bool Ask)
{
    if (Ask)
        AskCrop(QStringLiteral("按当前选取区域裁剪后，再保存为涂鸦插件返回？选择“是”进行裁剪"));
    const QString Folder = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("doodle/");
    const QString File = AnsiToWide(DllShowSelPathClass(WideToAnsi(QStringLiteral("选择涂鸦类型和文件")),
                                                        WideToAnsi(QStringLiteral("请选择一个涂鸦类型：")),
                                                        WideToAnsiPath(Folder), "PNG",
                                                        WideToAnsi(QStringLiteral("抠图涂鸦"))));
    if (File.trimmed().isEmpty())
        return false;
    // The answer must stay inside the doodle folder.
    const QString Clean = QDir::cleanPath(QFileInfo(File).absoluteFilePath());
    if (!Clean.startsWith(QDir::cleanPath(Folder) + QLatin1Char('/'))) {
        ShowInfoBox(QStringLiteral("无法保存图片文件！"));
        return false;
    }
    QDir().mkpath(QFileInfo(Clean).absolutePath());
    if (!SaveCutOutPng(Picture(), Clean, true)) {
        ShowInfoBox(QStringLiteral("无法保存图片文件！"));
        return false;
    }
    SavedAndClose(Clean);
    return true;
}

void TfmRecomposit::SavedAndClose(const QString &File)
{
    SavedFile = File;
    if (FPurpose < 0)
        ShowInfoBox(QStringLiteral("保存成功！"));
    SetModalResult(mrYes);
}

void TfmRecomposit::tBtnSaveToFileClick()
{
    SaveWatermark(true);
}

void TfmRecomposit::tBtnSaveToDoodleClick()
{
    SaveDoodle(true);
}

void TfmRecomposit::PNG1Click()
{
    AskCrop(QStringLiteral("按当前选取区域裁剪后，再保存为PNG图片返回？选择“是”进行裁剪"));
    const bool Alpha = Picture().HasAlphaChannel();
    const QString Title = QStringLiteral("保存PNG图片...");
    const QString Filter = Alpha ? QStringLiteral("透明PNG格式|*.png") : QStringLiteral("普通PNG格式|*.png");
    const QString File = SaveFileDialog ? SaveFileDialog(Title, Filter) : DefaultSaveFileDialog(*this, Title, Filter);
    if (File.isEmpty() || (QFileInfo::exists(File) && !ConfirmOverwrite(File)))
        return;
    if (!SaveCutOutPng(Picture(), File, false)) {
        ShowInfoBox(QStringLiteral("无法保存图片文件！"));
        return;
    }
    SavedAndClose(File);
}

void TfmRecomposit::tBtnSaveClick()
{
    PopSave->popup(QCursor::pos());
}

void TfmRecomposit::tBtnOKClick()
{
    if (HasSelection()) {
        const QString What = FPurpose == 0 ? QStringLiteral("保存为水印") : FPurpose == 1 ? QStringLiteral("保存为涂鸦")
                                                                                      : QStringLiteral("确定");
        const QString Question = QStringLiteral("按当前选取区域裁剪后，再") + What + QStringLiteral("退出？\r\n\r\n") +
                                 QStringLiteral("选择“是”裁剪后退出\r\n") + QStringLiteral("选择“否”直接退出");
        if (ConfirmYesNo(Question) == QMessageBox::Yes)
            CropToSelection();
    }
    if (FPurpose < 0)
        SetModalResult(mrOk);
    else if (FPurpose == 0)
        SaveWatermark(false);
    else
        SaveDoodle(false);
}

void TfmRecomposit::tBtnCancelClick()
{
    SetModalResult(mrCancel);
}

void TfmRecomposit::FormCloseQuery(bool &CanClose)
{
    TForm::FormCloseQuery(CanClose);
    if (!CanClose || ModalResult() == mrOk || ModalResult() == mrYes)
        return;
    if (PixKitView1->Proc().CanUndo() &&
        ConfirmYesNo(QStringLiteral("当前图片已修改，是否取消当前操作并退出抠图？")) != QMessageBox::Yes)
        CanClose = false;
}

void TfmRecomposit::tBtnEasyClick()
{
    const QString List = CutOutFilterList ? CutOutFilterList()
                                          : (fmView && fmView->MenuPSFilter ? fmView->MenuPSFilter->property("Hint").toString()
                                                                             : QString());
    if (List.isEmpty()) {
        ShowInfoBox(QStringLiteral("正在加载PS滤镜，请稍候..."));
        return;
    }
    if (List == QLatin1String("-")) {
        ShowInfoBox(QStringLiteral("未安装抠图滤镜，请下载安装后再使用！"));
        return;
    }
    if (PopCutOutFilters->isEmpty()) {
        TPSPluginList *Plugins = PSPluginList();
        for (int I = 0; Plugins && I < Plugins->Count(); ++I) {
            if (!CutOutFilterListed(List, I))
                continue;
            const TPIPLManager *P = Plugins->GetPlugin(I);
            QAction *A = PopCutOutFilters->addAction(AnsiToWide(P->GetCategory()) + QStringLiteral(" - ") +
                                                     AnsiToWide(P->GetFilterName()));
            A->setObjectName(QStringLiteral("FilterItem%1").arg(I));
            ::SetTag(A, I);
            connect(A, &QAction::triggered, this, [this, I] { RunCutOutFilter(I); });
        }
    }
    const QList<QAction *> Items = PopCutOutFilters->actions();
    if (Items.size() == 1)
        RunCutOutFilter(GetTag(Items.first()));
    else if (!Items.isEmpty())
        PopCutOutFilters->popup(QCursor::pos());
}

void TfmRecomposit::RunCutOutFilter(int Number)
{
    Gauge->hide();
    try {
        TBitmap Flat;
        FlattenViewToBitmap(*PixKitView1, Flat, Settings.BgColor);
        TPSFilterUi Ui;
        Ui.OwnerWindow = intptr_t(winId());
        Ui.OnProgress = [this](TPSFilterHost *, int Done, int Total) {
            if (Total > 0) {
                Gauge->show();
                Gauge->setValue(int(int64_t(Done) * 100 / Total));
            }
        };
        if (RunPSFilter(Ui, Flat, Number, false, QRect(0, 0, 0, 0))) {
            PixKitView1->Proc().SaveUndo();
            PixKitView1->SetBackground(clWhite);
            TPxBitmap &P = PixKitView1->IOBitmap();
            P.CopyFromTBitmap(Flat);
            if (Flat.PixelFormat() == pf32bit && !P.HasAlphaChannel()) {
                // The result's alpha becomes the picture's alpha channel.
                TPxBitmap &A = P.AlphaChannel();
                for (int y = 0; y < Flat.Height(); ++y) {
                    const uint8_t *Row = Flat.ScanLine(y);
                    for (int x = 0; x < Flat.Width(); ++x)
                        A.ScanLine(y)[x] = Row[x * 4 + 3];
                }
                A.SyncFull();
            }
            PixKitView1->DeSelect();
            PixKitView1->Update();
        }
    } catch (...) {
    }
    Gauge->hide();
}

// ---- entry points ----

TfmRecomposit *RecompositDialog()
{
    return RunningRecomposit.data();
}

bool ShowRecompositDialog(TBitmap &Bitmap)
{
    if (ScreenTooNarrow()) {
        ShowInfoBox(QStringLiteral("屏幕分辨率至少使用1024*768，否则无法使用此功能！"));
        return false;
    }
    if (Bitmap.Empty())
        return false;
    TfmRecomposit Form(-1);
    Form.FormCreate(IniPath());
    Form.PixKitView1->WheelZoom = true;
    Form.LoadPicture(Bitmap);
    Form.setWindowState(Qt::WindowMaximized);
    RunningRecomposit = &Form;
    const int Result = Form.ShowModal();
    RunningRecomposit = nullptr;
    if (Result == mrOk)
        FlattenViewToBitmap(*Form.PixKitView1, Bitmap, Form.Settings.BgColor);
    Form.FormDestroy();
    return Result == mrOk;
}

void ShowCutStampDialog(const QString &FileName, int Purpose, QString &ResultFile)
{
    ResultFile.clear();
    if (ScreenTooNarrow()) {
        ShowInfoBox(QStringLiteral("屏幕分辨率至少使用1024*768，否则无法使用此功能！"));
        return;
    }
    TBitmap Loaded;
    if (!LoadPictureFile(Loaded, FileName, 1) || Loaded.Empty()) {
        ShowInfoBox(QStringLiteral("无法打开指定的图片文件！"));
        return;
    }
    TfmRecomposit Form(Purpose == 1 ? 1 : 0);
    Form.FormCreate(IniPath());
    Form.PixKitView1->WheelZoom = true;
    Form.LoadPicture(Loaded);
    // The stamp window gets its file through OK.
    Form.tBtnSave->setVisible(false);
    ::SetTag(Form.tBtnOK, Form.Purpose());
    Form.setWindowState(Qt::WindowMaximized);
    RunningRecomposit = &Form;
    const int Result = Form.ShowModal();
    RunningRecomposit = nullptr;
    Form.FormDestroy();
    if (Result == mrYes)
        ResultFile = AnsiToWide(WideToAnsiPath(Form.SavedFile));
}

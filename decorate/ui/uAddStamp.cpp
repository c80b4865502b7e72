#include "decorate/ui/uAddStamp.h"
#include "core/uZyWideLib.h"

#include "core/BlendModes.h"
#include "core/mhQuickIni.h"
#include "core/uRenameMeta.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uRenameMeta.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "decorate/uFrameCatalogue.h"
#include "decorate/ui/uStampLayerView.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/forms/Named.h"
#include "platform/web/StorePlace.h"
#include "online/uServiceConfig.h"
#include "core/uZyActUrl.h"
#include "platform/graphics/FontNames.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

std::function<QString()> StampSelectOnePicture = [] {
    TStringList Files;
    if (SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2) && Files.Count() > 0)
        return AnsiToWide(Files[0]).trimmed();
    return QString();
};

namespace {

const int FontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 100, 120, 150, 200};
constexpr int MaxTypedText = 120;

QString ProgramFolder()
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder)));
}

// A stored colour text; an unreadable one gives the default.
TColor ReadColor(TmhQuickIni &Ini, const char *Section, const char *Key, const char *Default)
{
    try {
        return StringToColor(Ini.ReadString(Section, Key, Default));
    } catch (const std::exception &) {
        return StringToColor(Default);
    }
}

QString IniFileName()
{
    return ProgramFolder() + QStringLiteral("Ovix.ini");
}

QToolButton *ToolButton(QWidget *Parent, const char *Name, const QString &Text, bool Checkable = false)
{
    auto *B = Named(new QToolButton(Parent), Name);
    B->setText(Text);
    B->setCheckable(Checkable);
    B->setAutoRaise(true);
    return B;
}

QSpinBox *Spin(QWidget *Parent, const char *Name, int Min, int Max, int Step, int Value)
{
    auto *S = Named(new QSpinBox(Parent), Name);
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    S->setValue(Value);
    return S;
}

QSlider *Slider(QWidget *Parent, const char *Name, int Min, int Max, int Step, int Value)
{
    auto *S = Named(new QSlider(Qt::Horizontal, Parent), Name);
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    S->setPageStep(Step);
    S->setValue(Value);
    return S;
}

// A thumbnail of a picture file in a square box on white, drawn with the
// file's alpha; null when it does not load.
QIcon Thumbnail(const QString &File, int Side)
{
    TBitmap B;
    try {
        if (!LoadPictureWithAlpha(B, File) || B.Empty())
            return QIcon();
    } catch (const std::exception &) {
        return QIcon();
    }
    QImage Box(Side, Side, QImage::Format_RGB32);
    Box.fill(Qt::white);
    const QImage Pic = B.ToQImage().scaled(Side, Side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter P(&Box);
    P.drawImage((Side - Pic.width()) / 2, (Side - Pic.height()) / 2, Pic);
    return QIcon(QPixmap::fromImage(Box));
}

} // namespace

int StampZoomStep(int Zoom, int Tag, QSize Picture, QSize View)
{
    int New = Zoom * (100 + Tag) / 100;
    if (New < 5 || New > 500)
        return Zoom;
    if (Tag < 0 && New < 100 && Picture.width() > 0 && Picture.height() > 0 && View.width() > 0 &&
        View.height() > 0) {
        const bool Wider = double(Picture.width()) / Picture.height() > double(View.width()) / View.height();
        if (Wider) {
            if (int64_t(View.width()) * 100 > int64_t(Picture.width()) * New)
                New = View.width() < Picture.width() ? View.width() * 100 / Picture.width() : 100;
        } else if (int64_t(View.height()) * 100 > int64_t(Picture.height()) * New) {
            New = View.height() < Picture.height() ? View.height() * 100 / Picture.height() : 100;
        }
    }
    return New;
}

int CopiedLayerX(int X, int Width, int PictureWidth)
{
    if (X + Width < PictureWidth - Width)
        return X + Width;
    if (X - Width < 0)
        return 0;
    return X - Width;
}

// ---- creation ----

TfmAddStamp::TfmAddStamp(QWidget *Parent) : TForm(Parent), Composer(Layers)
{
    setObjectName(QStringLiteral("fmAddStamp"));
    SetCaption(QStringLiteral("添加水印"));
    FResult = new TBitmap;
    CreateControls();
    ConnectHandlers();
    TColor Panel, Light, Contrast;
    GetSkinPanelColors(Panel, Light, Contrast);
    Layers.Background = Panel;
    Composer.FontList = FilterScreenFonts(ScreenFontNames());
    cbFontName->addItems(Composer.FontList);
    resize(1000, 680);
}

TfmAddStamp::~TfmAddStamp()
{
    delete FResult;
}

void TfmAddStamp::CreateControls()
{
    auto *Client = new QWidget(this);
    auto *Row = new QHBoxLayout(Client);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);

    auto *Left = Named(new QWidget(Client), "PanelLeft");
    Left->setFixedWidth(250);
    auto *LeftCol = new QVBoxLayout(Left);
    LeftCol->setContentsMargins(4, 4, 4, 4);
    CreateDoodlePanel(Left);
    LeftCol->addWidget(PanelDoodle);
    PageControl1 = Named(new QTabWidget(Left), "PageControl1");
    TabStamp = Named(new QWidget, "TabStamp");
    TabText = Named(new QWidget, "TabText");
    CreateStampPage(TabStamp);
    CreateTextPage(TabText);
    PageControl1->addTab(TabStamp, QStringLiteral("图片水印"));
    PageControl1->addTab(TabText, QStringLiteral("文字"));
    LeftCol->addWidget(PageControl1, 1);
    Row->addWidget(Left);

    auto *Middle = new QVBoxLayout;
    Middle->setSpacing(0);
    ImageView = Named(new TStampLayerView(Layers, Client), "ImageView");
    ImageView->setContextMenuPolicy(Qt::CustomContextMenu);
    ImageView->installEventFilter(this);
    Middle->addWidget(ImageView, 1);
    Row->addLayout(Middle, 1);

    PanelSettings = Named(new QWidget(Client), "PanelSettings");
    PanelSettings->setFixedWidth(230);
    CreateLayerPanel(PanelSettings);
    Row->addWidget(PanelSettings);
    setCentralWidget(Client);
    CreateBars();
}

void TfmAddStamp::CreateLayerPanel(QWidget *P)
{
    auto *Col = new QVBoxLayout(P);
    Col->setContentsMargins(6, 6, 6, 6);
    Col->setSpacing(4);
    lblTransparency = Named(new QLabel(P), "lblTransparency");
    tbTransparency = Slider(P, "tbTransparency", 0, 100, 5, 0);
    lblRotate = Named(new QLabel(P), "lblRotate");
    tbRotate = Slider(P, "tbRotate", 0, 360, 5, 0);
    lblSize = Named(new QLabel(P), "lblSize");
    tbSize = Slider(P, "tbSize", 1, 400, 5, 100);
    for (QWidget *W : std::initializer_list<QWidget *>{lblTransparency, tbTransparency, lblRotate, tbRotate, lblSize,
                                                       tbSize})
        Col->addWidget(W);

    auto *BlendRow = new QHBoxLayout;
    cbBlend = Named(new QCheckBox(QStringLiteral("融合效果"), P), "cbBlend");
    cbBlendMode = Named(new QComboBox(P), "cbBlendMode");
    for (int M = 1; M < BlendModeCount; ++M)
        cbBlendMode->addItem(QString::fromUtf8(BlendModeCaptions[M]));
    cbBlendMode->setEnabled(false);
    BlendRow->addWidget(cbBlend);
    BlendRow->addWidget(cbBlendMode, 1);
    Col->addLayout(BlendRow);
    auto *FlipRow = new QHBoxLayout;
    cbFlip = Named(new QCheckBox(QStringLiteral("翻转效果"), P), "cbFlip");
    cbFlipDir = Named(new QComboBox(P), "cbFlipDir");
    cbFlipDir->addItems({QStringLiteral("左右翻转"), QStringLiteral("上下翻转")});
    cbFlipDir->setEnabled(false);
    FlipRow->addWidget(cbFlip);
    FlipRow->addWidget(cbFlipDir, 1);
    Col->addLayout(FlipRow);

    gbShadow = Named(new QGroupBox(QStringLiteral("启用阴影效果"), P), "gbShadow");
    gbShadow->setCheckable(true);
    gbShadow->setChecked(false);
    auto *SG = new QGridLayout(gbShadow);
    PanelShadowColor = Named(new QPushButton(gbShadow), "PanelShadowColor");
    SetPanelColor(PanelShadowColor, clBlack);
    seShadowBlur = Spin(gbShadow, "seShadowBlur", 1, 10, 1, 5);
    seShadowX = Spin(gbShadow, "seShadowX", -200, 200, 5, 5);
    seShadowY = Spin(gbShadow, "seShadowY", -200, 200, 5, 5);
    SG->addWidget(new QLabel(QStringLiteral("颜色"), gbShadow), 0, 0);
    SG->addWidget(PanelShadowColor, 0, 1);
    SG->addWidget(new QLabel(QStringLiteral("模糊"), gbShadow), 1, 0);
    SG->addWidget(seShadowBlur, 1, 1);
    SG->addWidget(new QLabel(QStringLiteral("横向"), gbShadow), 2, 0);
    SG->addWidget(seShadowX, 2, 1);
    SG->addWidget(new QLabel(QStringLiteral("纵向"), gbShadow), 3, 0);
    SG->addWidget(seShadowY, 3, 1);
    Col->addWidget(gbShadow);

    gbBorder = Named(new QGroupBox(QStringLiteral("启用描边效果"), P), "gbBorder");
    gbBorder->setCheckable(true);
    gbBorder->setChecked(false);
    auto *BG = new QGridLayout(gbBorder);
    PanelBorderColor = Named(new QPushButton(gbBorder), "PanelBorderColor");
    SetPanelColor(PanelBorderColor, clWhite);
    seBorderWidth = Spin(gbBorder, "seBorderWidth", 1, 30, 1, 5);
    cbGlow = Named(new QCheckBox(QStringLiteral("边缘发光"), gbBorder), "cbGlow");
    BG->addWidget(new QLabel(QStringLiteral("颜色"), gbBorder), 0, 0);
    BG->addWidget(PanelBorderColor, 0, 1);
    BG->addWidget(new QLabel(QStringLiteral("宽度"), gbBorder), 1, 0);
    BG->addWidget(seBorderWidth, 1, 1);
    BG->addWidget(cbGlow, 2, 0, 1, 2);
    Col->addSpacing(10);
    Col->addWidget(gbBorder);

    gbArtText = Named(new QGroupBox(QStringLiteral("启用艺术字效果"), P), "gbArtText");
    gbArtText->setCheckable(true);
    gbArtText->setChecked(false);
    auto *AC = new QVBoxLayout(gbArtText);
    cbArtStyle = Named(new QComboBox(gbArtText), "cbArtStyle");
    cbArtStyle->addItems({QStringLiteral("渐变字"), QStringLiteral("纹理字"), QStringLiteral("泼溅效果")});
    AC->addWidget(cbArtStyle);
    PageArt = Named(new QStackedWidget(gbArtText), "PageArt");
    auto *Grad = Named(new QWidget, "TabGradual");
    auto *GL = new QGridLayout(Grad);
    GL->setContentsMargins(0, 0, 0, 0);
    cbGradual = Named(new QComboBox(Grad), "cbGradual");
    cbGradual->addItems({QStringLiteral("从左向右"), QStringLiteral("从右向左"), QStringLiteral("从上向下"),
                         QStringLiteral("从下向上"), QStringLiteral("从中间向左右"), QStringLiteral("从中间向上下")});
    PanelStartClr = Named(new QPushButton(Grad), "PanelStartClr");
    PanelEndClr = Named(new QPushButton(Grad), "PanelEndClr");
    SetPanelColor(PanelStartClr, clFuchsia);
    SetPanelColor(PanelEndClr, TColor(0x00FF8000));
    GL->addWidget(new QLabel(QStringLiteral("渐变"), Grad), 0, 0);
    GL->addWidget(cbGradual, 0, 1, 1, 2);
    GL->addWidget(PanelStartClr, 1, 1);
    GL->addWidget(PanelEndClr, 1, 2);
    auto *Tex = Named(new QWidget, "TabTexture");
    auto *TL = new QGridLayout(Tex);
    TL->setContentsMargins(0, 0, 0, 0);
    lvTexture = Named(new QListWidget(Tex), "lvTexture");
    lvTexture->setViewMode(QListView::IconMode);
    lvTexture->setIconSize(QSize(42, 42));
    lvTexture->setFixedHeight(70);
    btnTextureAdd = Named(new QPushButton(QStringLiteral("+"), Tex), "btnTextureAdd");
    btnTextureDel = Named(new QPushButton(QStringLiteral("-"), Tex), "btnTextureDel");
    btnTextureDel->setEnabled(false);
    TL->addWidget(new QLabel(QStringLiteral("纹理"), Tex), 0, 0);
    TL->addWidget(btnTextureAdd, 0, 1);
    TL->addWidget(btnTextureDel, 0, 2);
    TL->addWidget(lvTexture, 1, 0, 1, 3);
    auto *Spray = Named(new QWidget, "TabSpray");
    auto *YL = new QVBoxLayout(Spray);
    YL->setContentsMargins(0, 0, 0, 0);
    lblSpray = Named(new QLabel(Spray), "lblSpray");
    tbSpray = Slider(Spray, "tbSpray", 0, 100, 5, 20);
    YL->addWidget(new QLabel(QStringLiteral("泼溅"), Spray));
    YL->addWidget(lblSpray);
    YL->addWidget(tbSpray);
    PageArt->addWidget(Grad);
    PageArt->addWidget(Tex);
    PageArt->addWidget(Spray);
    AC->addWidget(PageArt);
    Col->addSpacing(10);
    Col->addWidget(gbArtText);
    Col->addStretch(1);
    P->setEnabled(false);
}

void TfmAddStamp::CreateTextPage(QWidget *Page)
{
    auto *Col = new QVBoxLayout(Page);
    Col->setContentsMargins(4, 4, 4, 4);
    MemoWord = Named(new QPlainTextEdit(Page), "MemoWord");
    MemoWord->setFixedHeight(90);
    MemoWord->installEventFilter(this);
    Col->addWidget(MemoWord);
    auto *Buttons = new QHBoxLayout;
    btnAddText = Named(new QPushButton(QStringLiteral("添加新的文字"), Page), "btnAddText");
    btnEdit = Named(new QPushButton(QStringLiteral("修改"), Page), "btnEdit");
    Buttons->addWidget(btnAddText);
    Buttons->addWidget(btnEdit);
    Col->addLayout(Buttons);
    btnInsertExif = Named(new QPushButton(QStringLiteral("插入EXIF"), Page), "btnInsertExif");
    Col->addWidget(btnInsertExif);

    auto *FontRow = new QHBoxLayout;
    cbFontName = Named(new QComboBox(Page), "cbFontName");
    cbFontSize = Named(new QComboBox(Page), "cbFontSize");
    cbFontSize->setEditable(true);
    for (int S : FontSizes)
        cbFontSize->addItem(QString::number(S));
    cbFontSize->setCurrentText(QStringLiteral("24"));
    cbFontSize->setFixedWidth(60);
    FontRow->addWidget(cbFontName, 1);
    FontRow->addWidget(cbFontSize);
    Col->addLayout(FontRow);

    auto *StyleRow = new QHBoxLayout;
    StyleRow->setSpacing(1);
    PanelFontColor = Named(new QPushButton(Page), "PanelFontColor");
    PanelFontColor->setToolTip(QStringLiteral("设置字体颜色"));
    PanelFontColor->setFixedWidth(28);
    SetPanelColor(PanelFontColor, clBlack);
    btnBold = ToolButton(Page, "btnBold", QStringLiteral("B"), true);
    btnBold->setToolTip(QStringLiteral("粗体"));
    btnItalic = ToolButton(Page, "btnItalic", QStringLiteral("I"), true);
    btnItalic->setToolTip(QStringLiteral("斜体"));
    btnUnderline = ToolButton(Page, "btnUnderline", QStringLiteral("U"), true);
    btnUnderline->setToolTip(QStringLiteral("下划线"));
    btnStrikeOut = ToolButton(Page, "btnStrikeOut", QStringLiteral("S"), true);
    btnStrikeOut->setToolTip(QStringLiteral("删除线"));
    btnHollow = ToolButton(Page, "btnHollow", QStringLiteral("空心字"), true);
    for (QWidget *W : std::initializer_list<QWidget *>{PanelFontColor, btnBold, btnItalic, btnUnderline, btnStrikeOut,
                                                       btnHollow})
        StyleRow->addWidget(W);
    StyleRow->addStretch(1);
    Col->addLayout(StyleRow);

    auto *AlignRow = new QHBoxLayout;
    AlignRow->setSpacing(1);
    auto *Group = new QButtonGroup(Page);
    const char *const AlignNames[5] = {"btnAlignLeft", "btnAlignCenter", "btnAlignRight", "btnVertLeft",
                                       "btnVertRight"};
    const char *const AlignTexts[5] = {"左", "中", "右", "竖左", "竖右"};
    const char *const AlignHints[5] = {"水平向左对齐", "水平居中对齐", "水平向右对齐", "垂直左起排列",
                                       "垂直右起排列"};
    for (int I = 0; I < 5; ++I) {
        btnAlign[I] = ToolButton(Page, AlignNames[I], QString::fromUtf8(AlignTexts[I]), true);
        btnAlign[I]->setToolTip(QString::fromUtf8(AlignHints[I]));
        Group->addButton(btnAlign[I], I);
        AlignRow->addWidget(btnAlign[I]);
    }
    btnAlign[0]->setChecked(true);
    AlignRow->addStretch(1);
    Col->addLayout(AlignRow);
    cbAutoWEff = Named(new QCheckBox(QStringLiteral("进入添加文字时自动装载文字特效"), Page), "cbAutoWEff");
    cbAutoWEff->setChecked(true);
    Col->addWidget(cbAutoWEff);
    btnGifWord = Named(new QPushButton(QStringLiteral("添加动效文字"), Page), "btnGifWord");
    ::SetTag(btnGifWord, stCloseGifWord);
    Col->addWidget(btnGifWord);
    Col->addStretch(1);
}

void TfmAddStamp::CreateStampPage(QWidget *Page)
{
    auto *Col = new QVBoxLayout(Page);
    Col->setContentsMargins(4, 4, 4, 4);
    lbStamp = Named(new QListWidget(Page), "lbStamp");
    lbStamp->setIconSize(QSize(48, 48));
    Col->addWidget(lbStamp, 1);
    auto *Row = new QHBoxLayout;
    btnSelectStamp = Named(new QPushButton(QStringLiteral("选择水印"), Page), "btnSelectStamp");
    btnCutStamp = Named(new QPushButton(QStringLiteral("抠图获取"), Page), "btnCutStamp");
    btnClearList = Named(new QPushButton(QStringLiteral("清空列表"), Page), "btnClearList");
    Row->addWidget(btnSelectStamp);
    Row->addWidget(btnCutStamp);
    Row->addWidget(btnClearList);
    Col->addLayout(Row);
    cbAutoLoad = Named(new QCheckBox(QStringLiteral("下次进入自动装载"), Page), "cbAutoLoad");
    Col->addWidget(cbAutoLoad);
}

void TfmAddStamp::CreateDoodlePanel(QWidget *Parent)
{
    PanelDoodle = Named(new QWidget(Parent), "PanelDoodle");
    auto *Col = new QVBoxLayout(PanelDoodle);
    Col->setContentsMargins(0, 0, 0, 0);
    auto *Bar = Named(new QToolBar(PanelDoodle), "tbDoodleSource");
    btnLocalDoodle = ToolButton(Bar, "btnLocalDoodle", QStringLiteral("本地涂鸦"), true);
    btnCutDoodle = ToolButton(Bar, "btnCutDoodle", QStringLiteral("抠图"));
    btnOnlineDoodle = ToolButton(Bar, "btnOnlineDoodle", QStringLiteral("在线涂鸦"), true);
    Bar->addWidget(btnLocalDoodle);
    Bar->addWidget(btnCutDoodle);
    Bar->addWidget(btnOnlineDoodle);
    Col->addWidget(Bar);
    PageDoodle = Named(new QStackedWidget(PanelDoodle), "PageDoodle");
    auto *Local = Named(new QWidget, "TabLocalDoodle");
    auto *LC = new QVBoxLayout(Local);
    LC->setContentsMargins(0, 0, 0, 0);
    cbDoodleClass = Named(new QComboBox(Local), "cbDoodleClass");
    lvDoodle = Named(new QListWidget(Local), "lvDoodle");
    lvDoodle->setViewMode(QListView::IconMode);
    lvDoodle->setIconSize(QSize(50, 50));
    lvDoodle->setResizeMode(QListView::Adjust);
    LC->addWidget(cbDoodleClass);
    LC->addWidget(lvDoodle, 1);
    // The store's page view is made when the online page is first shown.
    TabOnlineDoodle = Named(new QWidget, "TabOnlineDoodle");
    (new QVBoxLayout(TabOnlineDoodle))->setContentsMargins(0, 0, 0, 0);
    PageDoodle->addWidget(Local);
    PageDoodle->addWidget(TabOnlineDoodle);
    Col->addWidget(PageDoodle, 1);
    PanelDoodle->hide();
}

void TfmAddStamp::CreateBars()
{
    auto *Bar = Named(new QToolBar(this), "ToolBar1");
    Bar->setMovable(false);
    Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnPlace = ToolButton(Bar, "btnPlace", QStringLiteral("定位"));
    btnDelete = ToolButton(Bar, "btnDelete", QStringLiteral("删除"));
    btnZoomIn = ToolButton(Bar, "btnZoomIn", QStringLiteral("放大"));
    btnZoomOut = ToolButton(Bar, "btnZoomOut", QStringLiteral("缩小"));
    ::SetTag(btnZoomIn, 10);
    ::SetTag(btnZoomOut, -10);
    btnOK = Named(new QPushButton(QStringLiteral("确定"), Bar), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("取消"), Bar), "btnCancel");
    SetCancelButton(btnCancel);
    auto *Spacer1 = new QWidget(Bar), *Spacer2 = new QWidget(Bar);
    Spacer1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Spacer2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Bar->addWidget(Spacer1);
    const int Gap = QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->size().width() <= 1024 ? 1 : 4;
    for (QWidget *W : std::initializer_list<QWidget *>{btnPlace, btnDelete, btnZoomIn, btnZoomOut, btnOK, btnCancel}) {
        Bar->addWidget(W);
        auto *Gapper = new QWidget(Bar);
        Gapper->setFixedWidth(Gap);
        Bar->addWidget(Gapper);
    }
    Bar->addWidget(Spacer2);
    addToolBar(Qt::TopToolBarArea, Bar);

    PlaceMenu = Named(new QMenu(this), "PlaceMenu");
    const std::pair<const char *, int> Places[5] = {{"左上角", 1}, {"右上角", 3}, {"居中", 0}, {"左下角", 2}, {"右下角", 4}};
    for (const auto &[Text, Where] : Places) {
        QAction *A = PlaceMenu->addAction(QString::fromUtf8(Text));
        const int W = Where;
        connect(A, &QAction::triggered, this, [this, W] { PlaceClick(W); });
    }

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    auto Item = [this](const char *Name, const QString &Text) {
        QAction *A = PopupMenu1->addAction(Text);
        A->setObjectName(QString::fromLatin1(Name));
        return A;
    };
    MenuDelete = Item("MenuDelete", QStringLiteral("删除素材"));
    MenuCopy = Item("MenuCopy", QStringLiteral("复制素材"));
    PopupMenu1->addSeparator();
    MenuBest = Item("MenuBest", QStringLiteral("最佳显示"));
    MenuZoomIn = Item("MenuZoomIn", QStringLiteral("放大"));
    MenuZoomOut = Item("MenuZoomOut", QStringLiteral("缩小"));
    MenuActual = Item("MenuActual", QStringLiteral("原图大小"));
    PopupMenu1->addSeparator();
    MenuResetRatio = Item("MenuResetRatio", QStringLiteral("重置素材比例"));
    MenuOrigSize = Item("MenuOrigSize", QStringLiteral("素材原始大小"));
    MenuBaseSize = Item("MenuBaseSize", QStringLiteral("设为底图大小"));
    PopupMenu1->addSeparator();
    MenuPlace = PopupMenu1->addMenu(PlaceMenu);
    MenuPlace->setText(QStringLiteral("定位"));
    MenuPlace->setObjectName(QStringLiteral("MenuPlace"));

    QStatusBar *Status = statusBar();
    sb1to1 = ToolButton(Status, "sb1to1", QStringLiteral("1:1"));
    sbZoomOut = ToolButton(Status, "sbZoomOut", QStringLiteral("缩小"));
    sbZoomIn = ToolButton(Status, "sbZoomIn", QStringLiteral("放大"));
    sbBest = ToolButton(Status, "sbBest", QStringLiteral("最佳"));
    sbShortcut = ToolButton(Status, "sbShortcut", QStringLiteral("批量处理"));
    sbHint = Named(new QLabel(QStringLiteral("鼠标左键拖动、缩放大小、旋转，方向键移动"), Status), "sbHint");
    sbStatus = Named(new QLabel(Status), "sbStatus");
    for (QWidget *W : std::initializer_list<QWidget *>{sb1to1, sbZoomOut, sbZoomIn, sbBest, sbShortcut})
        Status->addWidget(W);
    Status->addWidget(sbHint);
    Status->addWidget(sbStatus, 1);
}

void TfmAddStamp::ConnectHandlers()
{
    // Window-level hot keys; the arrows and Delete only while the text box is not focused.
    const QKeySequence Keys[8] = {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_V),
                                  QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::Key_Left),
                                  QKeySequence(Qt::Key_Up),           QKeySequence(Qt::Key_Right),
                                  QKeySequence(Qt::Key_Down),         QKeySequence(Qt::Key_Delete)};
    for (int I = 0; I < 8; ++I) {
        FKeys[I] = new QShortcut(Keys[I], this);
        FKeys[I]->setEnabled(false);
        connect(FKeys[I], &QShortcut::activated, this, [this, I] { HotKey(I); });
    }

    ImageView->OnCurrentChange = [this] { LayerClicked(); };
    ImageView->OnLayerChange = [this] {
        if (TStampLayer *L = Layers.CurrentStamp()) {
            const QSignalBlocker B1(tbSize), B2(cbFontSize);
            tbSize->setValue(StampSizeSliderPos(StampScalePercent(*L)));
            if (L->IsText())
                cbFontSize->setCurrentText(QString::number(StampEffectiveFontSize(*L)));
            RefreshLabels();
        }
    };
    ImageView->OnRotating = [this](double R) {
        const QSignalBlocker B(tbRotate);
        tbRotate->setValue(int(std::lround(R)) % 360);
        RefreshLabels();
    };
    Composer.OnShowLayer = [this] { ShowLayerInControls(); };
    Composer.OnMouseMode = [this](bool On) { ImageView->LayerMouse = On; };
    connect(ImageView, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        const bool Stamp = Layers.CurrentStamp() != nullptr;
        MenuPlace->setEnabled(Stamp);
        MenuCopy->setEnabled(Stamp);
        MenuDelete->setEnabled(Stamp);
        PopupMenu1->popup(ImageView->mapToGlobal(At));
    });

    connect(tbTransparency, &QSlider::valueChanged, this, [this] { RefreshLabels(); });
    connect(tbTransparency, &QSlider::sliderReleased, this, [this] { SettleTransparencyRotation(); });
    connect(tbRotate, &QSlider::valueChanged, this, [this] { RefreshLabels(); });
    connect(tbRotate, &QSlider::sliderReleased, this, [this] { SettleTransparencyRotation(); });
    connect(tbSize, &QSlider::valueChanged, this, [this] { RefreshLabels(); });
    connect(tbSize, &QSlider::sliderReleased, this, [this] { SizeSliderChange(); });
    // Keyboard and clicks on the groove settle at once.
    for (QSlider *S : {tbTransparency, tbRotate, tbSize})
        connect(S, &QSlider::actionTriggered, this, [this, S](int) {
            QMetaObject::invokeMethod(
                this,
                [this, S] {
                    if (S == tbSize)
                        SizeSliderChange();
                    else
                        SettleTransparencyRotation();
                },
                Qt::QueuedConnection);
        });
    connect(cbBlend, &QCheckBox::toggled, this, [this] { BlendChange(); });
    connect(cbBlendMode, &QComboBox::currentIndexChanged, this, [this] { BlendChange(); });
    connect(cbFlip, &QCheckBox::toggled, this, [this] { FlipChange(); });
    connect(cbFlipDir, &QComboBox::currentIndexChanged, this, [this] { FlipChange(); });
    connect(gbShadow, &QGroupBox::toggled, this, [this] { EffectGroupChecked(gbShadow); });
    connect(gbBorder, &QGroupBox::toggled, this, [this] { EffectGroupChecked(gbBorder); });
    for (QSpinBox *S : {seShadowBlur, seShadowX, seShadowY, seBorderWidth})
        connect(S, &QSpinBox::valueChanged, this, [this] { EffectChanged(); });
    connect(cbGlow, &QCheckBox::toggled, this, [this] { EffectChanged(); });
    for (QPushButton *Panel : {PanelShadowColor, PanelBorderColor, PanelFontColor, PanelStartClr, PanelEndClr})
        connect(Panel, &QPushButton::clicked, this, [this, Panel] { PickPanelColor(Panel); });

    connect(btnAddText, &QPushButton::clicked, this, [this] { BtnAddTextClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
    connect(btnInsertExif, &QPushButton::clicked, this, [this] { BtnInsertExifClick(); });
    connect(btnGifWord, &QPushButton::clicked, this, [this] { CloseWithTag(stCloseGifWord); });
    connect(MemoWord, &QPlainTextEdit::textChanged, this, [this] {
        // At most 120 characters.
        const QString T = MemoWord->toPlainText();
        if (T.size() > MaxTypedText) {
            const QSignalBlocker B(MemoWord);
            MemoWord->setPlainText(T.left(MaxTypedText));
            MemoWord->moveCursor(QTextCursor::End);
        }
        TextControlsChanged(true);
    });
    connect(cbFontName, &QComboBox::currentIndexChanged, this, [this] { TextControlsChanged(); });
    for (QToolButton *B : {btnBold, btnItalic, btnUnderline, btnStrikeOut, btnHollow})
        connect(B, &QToolButton::toggled, this, [this] { TextControlsChanged(); });
    for (QToolButton *B : btnAlign)
        connect(B, &QToolButton::toggled, this, [this](bool On) {
            if (On)
                TextControlsChanged();
        });
    connect(gbArtText, &QGroupBox::toggled, this, [this] {
        ArrangeGroups();
        TextControlsChanged();
    });
    connect(cbArtStyle, &QComboBox::currentIndexChanged, this, [this](int I) {
        PageArt->setCurrentIndex(std::clamp(I, 0, 2));
        if (I == 1)
            FillTextureList();
        TextControlsChanged();
    });
    connect(cbGradual, &QComboBox::currentIndexChanged, this, [this] { TextControlsChanged(); });
    connect(lvTexture, &QListWidget::currentRowChanged, this, [this](int Row) {
        btnTextureDel->setEnabled(Row >= 0 && lvTexture->item(Row)->text().startsWith(QLatin1Char('<')));
        TextControlsChanged();
    });
    connect(btnTextureAdd, &QPushButton::clicked, this, [this] { TextureAddClick(); });
    connect(btnTextureDel, &QPushButton::clicked, this, [this] { TextureDelClick(); });
    connect(tbSpray, &QSlider::valueChanged, this, [this] {
        RefreshLabels();
        TextControlsChanged();
    });
    connect(cbFontSize, &QComboBox::currentTextChanged, this, [this] { FontSizeChange(); });

    connect(lbStamp, &QListWidget::itemClicked, this, [this](QListWidgetItem *I) { StampListClick(lbStamp->row(I)); });
    connect(btnSelectStamp, &QPushButton::clicked, this, [this] { BtnSelectStampClick(); });
    connect(btnCutStamp, &QPushButton::clicked, this, [this] { BtnCutStampClick(); });
    connect(btnCutDoodle, &QToolButton::clicked, this, [this] { BtnCutStampClick(); });
    connect(btnClearList, &QPushButton::clicked, this, [this] { BtnClearListClick(); });
    connect(cbDoodleClass, &QComboBox::currentIndexChanged, this, [this](int I) { DoodleClassChange(I); });
    connect(lvDoodle, &QListWidget::itemClicked, this, [this](QListWidgetItem *I) { DoodleClick(lvDoodle->row(I)); });
    connect(btnLocalDoodle, &QToolButton::clicked, this, [this] { ShowDoodleSource(true); });
    connect(btnOnlineDoodle, &QToolButton::clicked, this, [this] { ShowDoodleSource(false); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        Composer.TextPageShown = TextPageActive();
    });

    connect(btnPlace, &QToolButton::clicked, this,
            [this] { PlaceMenu->popup(btnPlace->mapToGlobal(QPoint(0, btnPlace->height()))); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { DeleteLayerClick(); });
    connect(MenuDelete, &QAction::triggered, this, [this] { DeleteLayerClick(); });
    connect(MenuCopy, &QAction::triggered, this, [this] { CopyLayerClick(); });
    for (QToolButton *B : {btnZoomIn, btnZoomOut})
        connect(B, &QToolButton::clicked, this, [this, B] { ZoomClick(GetTag(B)); });
    connect(sbZoomIn, &QToolButton::clicked, this, [this] { ZoomClick(10); });
    connect(sbZoomOut, &QToolButton::clicked, this, [this] { ZoomClick(-10); });
    connect(MenuZoomIn, &QAction::triggered, this, [this] { ZoomClick(10); });
    connect(MenuZoomOut, &QAction::triggered, this, [this] { ZoomClick(-10); });
    connect(sb1to1, &QToolButton::clicked, this, [this] { ActualSizeClick(); });
    connect(MenuActual, &QAction::triggered, this, [this] { ActualSizeClick(); });
    connect(sbBest, &QToolButton::clicked, this, [this] { BestFitClick(); });
    connect(MenuBest, &QAction::triggered, this, [this] { BestFitClick(); });
    connect(MenuResetRatio, &QAction::triggered, this, [this] { ResetRatioClick(); });
    connect(MenuOrigSize, &QAction::triggered, this, [this] { OriginalSizeClick(); });
    connect(MenuBaseSize, &QAction::triggered, this, [this] { BaseSizeClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithTag(0); });
    connect(sbShortcut, &QToolButton::clicked, this, [this] { CloseWithTag(GetTag(sbShortcut)); });
}

// ---- set-up and settings ----

void TfmAddStamp::Setup(const TBitmap &Picture, const QString &FileName, int AMode)
{
    Mode = AMode;
    Composer.Mode = AMode;
    Composer.PictureFile = FileName;
    Composer.Picture = &Picture;
    if (Composer.IsDoodleMode()) {
        ::SetTag(sbShortcut, stCloseGifDoodle);
        sbShortcut->setText(QStringLiteral("动画涂鸦"));
        sbShortcut->setToolTip(QString());
        SetCaption(Mode == 2 ? QStringLiteral("彩妆") : QStringLiteral("趣味涂鸦"));
        PanelDoodle->show();
        PageControl1->hide();
        FillDoodleClasses();
    } else {
        SetCaption(QStringLiteral("添加水印/文字"));
        PageControl1->setCurrentWidget(Mode == 10 ? TabText : TabStamp);
        ::SetTag(sbShortcut, stCloseBatch);
        sbShortcut->setText(QStringLiteral("批量处理"));
        sbShortcut->setToolTip(QStringLiteral("批量添加水印和文字"));
        PanelDoodle->hide();
        PageControl1->show();
    }
    Composer.TextPageShown = TextPageActive();
    Layers.Base().Bitmap.CopyFromTBitmap(Picture);
    Layers.Base().PosX = Layers.Base().PosY = 0;
    Layers.Changed();
    {
        TmhQuickIni Ini(IniFileName());
        ReadSettings(Ini);
    }
    Composer.FirstWatermark = true;
    Composer.FirstText = true;
    RefreshLabels();
    // A store that cannot serve leaves the window on the local doodles (the
    // remembered choice stays as it was).
    if (Composer.IsDoodleMode())
        ShowDoodleSource(FDoodleLocal || !DoodleStoreServes(), false);
    ArrangeGroups();
    Ready = true;
}

int TfmAddStamp::FontListIndex(const QString &Name) const
{
    return int(Composer.FontList.indexOf(Name));
}

void TfmAddStamp::ReadSettings(TmhQuickIni &Ini)
{
    const bool Doodle = Composer.IsDoodleMode();
    FUpdating = true;
    Composer.PictureRecord = TRememberedLayer();
    Composer.TextRecord = TRememberedLayer();
    // Read in every mode: OK writes the list back whole.
    Composer.StampList = LoadStampList(StampListFileName());
    if (!Doodle) {
        ReadRememberedLayer(Ini, false, Composer.PictureRecord);
        ReadRememberedLayer(Ini, true, Composer.TextRecord);
        Composer.lsFn = Ini.ReadWideString("AddStamp", "lsFn", QString());
        const bool AutoWEff = Ini.ReadBool("AddStamp", "AutoWEff", true);
        cbAutoWEff->setChecked(AutoWEff);
        if (!AutoWEff)
            Composer.TextRecord.Effect = 0;
        cbAutoLoad->setChecked(Ini.ReadBool("AddStamp", "AutoLoad", false));
        const int Sel = Ini.ReadInteger("AddStamp", "StampImage", 0);
        Composer.StampIndex = cbAutoLoad->isChecked() && Sel >= 0 && Sel < Composer.StampList.size() ? Sel : -1;
        FillStampList();

        const QString Typed = ReadStampMemoWord(Ini);
        MemoWord->setPlainText(Typed.left(MaxTypedText));
        const int Font = Ini.ReadInteger("AddWord", "FontName", -1);
        if (Font >= 0 && Font < cbFontName->count())
            cbFontName->setCurrentIndex(Font);
        else
            cbFontName->setCurrentIndex(std::max(0, FontListIndex(QStringLiteral("宋体"))));
        SetPanelColor(PanelFontColor, ReadColor(Ini, "AddWord", "FontColor", "clBlack"));
        btnBold->setChecked(Ini.ReadBool("AddWord", "FontBold", false));
        btnItalic->setChecked(Ini.ReadBool("AddWord", "FontItalic", false));
        btnUnderline->setChecked(Ini.ReadBool("AddWord", "FontUnderLine", false));
        btnStrikeOut->setChecked(Ini.ReadBool("AddWord", "FontStrikeOut", false));
        btnHollow->setChecked(Ini.ReadBool("AddWord", "FontCenter", false));
        const int Align = Ini.ReadInteger("AddWord", "TextAlign", 0);
        btnAlign[Align >= 0 && Align <= 3 ? Align : 4]->setChecked(true);
        SetPanelColor(PanelStartClr, ReadColor(Ini, "AddWord", "StartClr", "clFuchsia"));
        SetPanelColor(PanelEndClr, ReadColor(Ini, "AddWord", "EndClr", "$00FF8000"));
        FTextureIdx = StrToIntDef(Ini.ReadString("AddWord", "TextureIdx", "0"), 0);
        tbSpray->setValue(Ini.ReadInteger("AddWord", "iSpray", 20));
        cbArtStyle->setCurrentIndex(std::clamp(int(Ini.ReadInteger("AddWord", "EffStyle", 0)), 0, 2));
        PageArt->setCurrentIndex(cbArtStyle->currentIndex());
        cbGradual->setCurrentIndex(std::clamp(int(Ini.ReadInteger("AddWord", "GradualStyle", 0)), 0, 5));
        gbArtText->setChecked(AutoWEff && Ini.ReadBool("AddWord", "FontEff", false));
    } else {
        const int Class = Ini.ReadInteger("AddDoodle", "DoodleClass", 0);
        FDoodleClass = Class >= 0 && Class < cbDoodleClass->count() ? Class : 0;
        FDoodleLocal = Ini.ReadBool("AddDoodle", "Local", false);
        if (cbDoodleClass->count() > 0) {
            cbDoodleClass->setCurrentIndex(FDoodleClass);
            DoodleClassChange(FDoodleClass);
        }
    }
    // Custom textures, listed when the texture page first shows.
    const int N = Ini.ReadInteger("AddWord", "seWLCount", 0);
    FCustomTextures.clear();
    for (int I = 1; I <= N; ++I) {
        const QString F = Ini.ReadWideString("AddWord", AnsiString("seWL") + std::to_string(I), QString());
        if (!F.isEmpty())
            FCustomTextures << F;
    }
    FTexturesFilled = false;
    if (cbArtStyle->currentIndex() == 1)
        FillTextureList();
    FUpdating = false;
}

void TfmAddStamp::WriteSettings(TmhQuickIni &Ini)
{
    SaveStampList(StampListFileName(), Composer.StampList);
    if (!Composer.IsDoodleMode()) {
        const int W = Layers.PictureSize().width();
        Composer.PictureRecord.PictureWidth = W;
        Composer.TextRecord.PictureWidth = W;
        WriteRememberedLayer(Ini, false, Composer.PictureRecord);
        WriteRememberedLayer(Ini, true, Composer.TextRecord);
        Ini.WriteWideString("AddStamp", "lsFn", Composer.lsFn);
        Ini.WriteBool("AddStamp", "AutoWEff", cbAutoWEff->isChecked());
        Ini.WriteBool("AddStamp", "AutoLoad", cbAutoLoad->isChecked());
        Ini.WriteInteger("AddStamp", "StampImage", Composer.StampIndex);
        WriteStampMemoWord(Ini, MemoWord->toPlainText());
        Ini.WriteInteger("AddWord", "FontName", cbFontName->currentIndex());
        Ini.WriteString("AddWord", "FontColor", ColorToString(PanelColor(PanelFontColor)));
        Ini.WriteBool("AddWord", "FontBold", btnBold->isChecked());
        Ini.WriteBool("AddWord", "FontItalic", btnItalic->isChecked());
        Ini.WriteBool("AddWord", "FontUnderLine", btnUnderline->isChecked());
        Ini.WriteBool("AddWord", "FontStrikeOut", btnStrikeOut->isChecked());
        Ini.WriteBool("AddWord", "FontCenter", btnHollow->isChecked());
        int Align = 0;
        for (int I = 0; I < 5; ++I)
            if (btnAlign[I]->isChecked())
                Align = I;
        Ini.WriteInteger("AddWord", "TextAlign", Align);
        Ini.WriteBool("AddWord", "FontEff", gbArtText->isChecked());
        Ini.WriteInteger("AddWord", "EffStyle", cbArtStyle->currentIndex());
        Ini.WriteInteger("AddWord", "GradualStyle", cbGradual->currentIndex());
        Ini.WriteString("AddWord", "StartClr", ColorToString(PanelColor(PanelStartClr)));
        Ini.WriteString("AddWord", "EndClr", ColorToString(PanelColor(PanelEndClr)));
        Ini.WriteString("AddWord", "TextureIdx", std::to_string(FTexturesFilled ? lvTexture->currentRow() : FTextureIdx));
        Ini.WriteInteger("AddWord", "iSpray", tbSpray->value());
    } else {
        Ini.WriteBool("AddDoodle", "Local", FDoodleLocal);
        Ini.WriteInteger("AddDoodle", "DoodleClass", std::max(0, cbDoodleClass->currentIndex()));
    }
    QStringList Custom;
    if (FTexturesFilled) {
        for (int I = 0; I < lvTexture->count(); ++I)
            if (lvTexture->item(I)->text().contains(QLatin1Char('<')) && QFileInfo(TextureFiles.value(I)).isFile())
                Custom << TextureFiles[I];
    } else {
        for (const QString &F : FCustomTextures)
            if (QFileInfo(F).isFile())
                Custom << F;
    }
    for (int I = 0; I < Custom.size(); ++I)
        Ini.WriteWideString("AddWord", AnsiString("seWL") + std::to_string(I + 1), Custom[I]);
    Ini.WriteInteger("AddWord", "seWLCount", int(Custom.size()));
}

void TfmAddStamp::FillStampList()
{
    const QSignalBlocker B(lbStamp);
    lbStamp->clear();
    for (const QString &F : Composer.StampList) {
        auto *Item = new QListWidgetItem(Thumbnail(F, 48), QFileInfo(F).fileName(), lbStamp);
        Item->setToolTip(F);
    }
    if (Composer.StampIndex >= 0 && Composer.StampIndex < lbStamp->count())
        lbStamp->setCurrentRow(Composer.StampIndex);
}

void TfmAddStamp::FillDoodleClasses()
{
    const QSignalBlocker B(cbDoodleClass);
    cbDoodleClass->clear();
    QDir Dir(ProgramFolder() + QStringLiteral("doodle"));
    QStringList Classes = Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    Classes.removeAll(QStringLiteral("picMask"));
    cbDoodleClass->addItems(Classes);
}

void TfmAddStamp::FillTextureList()
{
    if (FTexturesFilled)
        return;
    FTexturesFilled = true;
    const QSignalBlocker B(lvTexture);
    lvTexture->clear();
    TextureFiles.clear();
    QDir Dir(ProgramFolder() + QStringLiteral("Extend/TextureWord"));
    for (const QString &Name : Dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        const QString F = Dir.filePath(Name);
        new QListWidgetItem(Thumbnail(F, 42), QFileInfo(F).completeBaseName(), lvTexture);
        TextureFiles << F;
    }
    for (const QString &F : FCustomTextures)
        if (QFileInfo(F).isFile()) {
            new QListWidgetItem(Thumbnail(F, 42), QStringLiteral("<%1>").arg(QFileInfo(F).completeBaseName()),
                                lvTexture);
            TextureFiles << F;
        }
    if (lvTexture->count() > 0)
        SelectTexture(FTextureIdx >= 0 && FTextureIdx < lvTexture->count() ? FTextureIdx : 0);
}

void TfmAddStamp::SelectTexture(int Index)
{
    lvTexture->setCurrentRow(Index);
    btnTextureDel->setEnabled(Index >= 0 && Index < lvTexture->count() &&
                              lvTexture->item(Index)->text().startsWith(QLatin1Char('<')));
}

// ---- activation and keys ----

void TfmAddStamp::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!FActivated)
        QMetaObject::invokeMethod(this, [this] { FirstActivate(); }, Qt::QueuedConnection);
}

void TfmAddStamp::FirstActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    BestFitClick();
    SetTag(1);
    if (!Composer.IsDoodleMode()) {
        if (TextPageActive()) {
            BtnAddTextClick();
            MemoWord->selectAll();
            MemoWord->setFocus();
        } else if (cbAutoLoad->isChecked() && Composer.StampIndex >= 0) {
            StampListClick(Composer.StampIndex);
        }
    }
    EnableLayerControls();
    if (ViewHost)
        ViewHost->HideViewWindow();
    FormActivate();
}

void TfmAddStamp::changeEvent(QEvent *Event)
{
    TForm::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

void TfmAddStamp::FormActivate()
{
    for (int I = 0; I < 3; ++I)
        FKeys[I]->setEnabled(true);
    if (!FArrowKeys && !MemoWord->hasFocus())
        RegisterArrowKeys();
}

void TfmAddStamp::FormDeactivate()
{
    for (int I = 0; I < 3; ++I)
        FKeys[I]->setEnabled(false);
    if (FArrowKeys)
        UnregisterArrowKeys();
}

void TfmAddStamp::RegisterArrowKeys()
{
    for (int I = 3; I < 8; ++I)
        FKeys[I]->setEnabled(true);
    FArrowKeys = true;
}

void TfmAddStamp::UnregisterArrowKeys()
{
    for (int I = 3; I < 8; ++I)
        FKeys[I]->setEnabled(false);
    FArrowKeys = false;
}

bool TfmAddStamp::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == MemoWord) {
        if (Event->type() == QEvent::FocusIn)
            UnregisterArrowKeys();
        else if (Event->type() == QEvent::FocusOut)
            RegisterArrowKeys();
    } else if (Watched == ImageView && Event->type() == QEvent::MouseButtonPress) {
        RegisterArrowKeys();
    } else if (Watched == ImageView && Event->type() == QEvent::MouseButtonRelease) {
        QMetaObject::invokeMethod(this, [this] { ImageView->OnLayerChange(); }, Qt::QueuedConnection);
    }
    return TForm::eventFilter(Watched, Event);
}

void TfmAddStamp::HotKey(int Id)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    if (MemoWord->hasFocus()) {
        if (Id == 0)
            MemoWord->copy();
        else if (Id == 1)
            MemoWord->paste();
        else if (Id == 2)
            MemoWord->cut();
        return;
    }
    switch (Id) {
    case 3: --L->PosX; break;
    case 4: --L->PosY; break;
    case 5: ++L->PosX; break;
    case 6: ++L->PosY; break;
    case 7: DeleteLayerClick(); return;
    default: return;
    }
    L->Touched = true;
    Layers.Changed();
}

// ---- layers and controls ----

bool TfmAddStamp::TextPageActive() const
{
    return !Composer.IsDoodleMode() && PageControl1->currentWidget() == TabText;
}

void TfmAddStamp::LayerClicked()
{
    const int I = Layers.Current();
    if (I > 0) {
        Layers.MoveToTop(I);
        if (!Composer.IsDoodleMode())
            PageControl1->setCurrentWidget(Layers.CurrentStamp()->IsText() ? TabText : TabStamp);
    }
    ImageView->LayerMouse = Layers.CurrentStamp() != nullptr;
    if (!Layers.CurrentStamp())
        FFillingLayer = nullptr;
    EnableLayerControls();
    Composer.ShowLayer();
}

void TfmAddStamp::EnableLayerControls()
{
    TStampLayer *L = Layers.CurrentStamp();
    PanelSettings->setEnabled(L != nullptr);
    MemoWord->setEnabled(Layers.Count() <= 1 || !L || L->IsText());
    gbArtText->setVisible(!Composer.IsDoodleMode() && (!L || L->IsText()));
    ArrangeGroups();
}

void TfmAddStamp::ShowLayerInControls()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    const bool Was = FUpdating;
    FUpdating = true;
    const TStampLook &K = Composer.Look;
    const QSignalBlocker B1(tbSize), B2(tbTransparency), B3(tbRotate), B4(cbBlend), B5(cbBlendMode), B6(cbFlip),
        B7(cbFlipDir), B8(gbShadow), B9(gbBorder), B10(seShadowBlur), B11(seShadowX), B12(seShadowY), B13(cbGlow),
        B14(seBorderWidth);
    tbSize->setValue(Composer.SizeSliderPos);
    tbTransparency->setValue(K.Transparency);
    tbRotate->setValue(K.Rotation);
    cbBlend->setChecked(K.Blend);
    cbBlendMode->setEnabled(K.Blend);
    cbBlendMode->setCurrentIndex(std::clamp(K.BlendMode, 0, cbBlendMode->count() - 1));
    cbFlip->setChecked(K.Flip);
    cbFlipDir->setEnabled(K.Flip);
    cbFlipDir->setCurrentIndex(K.FlipDirection == 1 ? 1 : 0);
    gbBorder->setChecked(K.Border);
    gbShadow->setChecked(K.Shadow);
    SetPanelColor(PanelShadowColor, K.ShadowColor);
    seShadowBlur->setValue(K.ShadowRadius);
    seShadowX->setValue(K.ShadowX);
    seShadowY->setValue(K.ShadowY);
    SetPanelColor(PanelBorderColor, K.BorderColor);
    cbGlow->setChecked(K.Glow);
    seBorderWidth->setValue(K.BorderWidth);
    FFillingLayer = L->IsText() && Composer.TypedText.trimmed().isEmpty() ? L : nullptr;
    if (L->IsText()) {
        const TTextLayerDescriptor &D = Composer.TextSettings;
        const QSignalBlocker C1(MemoWord), C2(cbFontName), C3(btnBold), C4(btnItalic), C5(btnUnderline),
            C6(btnStrikeOut), C7(btnHollow), C8(gbArtText), C9(cbArtStyle), C10(cbGradual), C11(lvTexture),
            C12(tbSpray), C13(cbFontSize);
        MemoWord->setPlainText(Composer.TypedText);
        if (D.FontIndex >= 0 && D.FontIndex < cbFontName->count())
            cbFontName->setCurrentIndex(D.FontIndex);
        SetPanelColor(PanelFontColor, D.TextColor);
        btnBold->setChecked(D.Bold);
        btnItalic->setChecked(D.Italic);
        btnUnderline->setChecked(D.Underline);
        btnStrikeOut->setChecked(D.StrikeOut);
        for (int I = 0; I < 5; ++I) {
            const QSignalBlocker A(btnAlign[I]);
            btnAlign[I]->setChecked(I == std::clamp(D.Alignment, 0, 4));
        }
        btnHollow->setChecked(D.Hollow);
        gbArtText->setChecked(D.ArtText);
        cbArtStyle->setCurrentIndex(std::clamp(D.ArtStyle, 0, 2));
        PageArt->setCurrentIndex(cbArtStyle->currentIndex());
        cbGradual->setCurrentIndex(std::clamp(D.GradientDirection, 0, 5));
        SetPanelColor(PanelStartClr, D.GradientStart);
        SetPanelColor(PanelEndClr, D.GradientEnd);
        if (D.ArtStyle == 1)
            FillTextureList();
        if (FTexturesFilled && lvTexture->count() > 0) {
            const int T = int(TextureFiles.indexOf(D.TextureFile));
            SelectTexture(T >= 0 ? T : 0);
        }
        tbSpray->setValue(D.SprayStrength == 0 && !(D.ArtText && D.ArtStyle == 2) ? 20 : D.SprayStrength);
        cbFontSize->setCurrentText(QString::number(StampEffectiveFontSize(*L)));
    }
    gbArtText->setVisible(!Composer.IsDoodleMode() && L->IsText());
    ArrangeGroups();
    RefreshLabels();
    FUpdating = Was;
}

void TfmAddStamp::RefreshLabels()
{
    lblTransparency->setText(QStringLiteral("透明度：%1%").arg(tbTransparency->value()));
    lblRotate->setText(QStringLiteral("旋转：%1°").arg(tbRotate->value()));
    lblSize->setText(QStringLiteral("大小：%1%").arg(StampSizePercent(tbSize->value())));
    lblSpray->setText(QStringLiteral("泼溅力度：%1").arg(tbSpray->value()));
}

void TfmAddStamp::ArrangeGroups()
{
    // Unchecked groups fold to their title; checked ones take the room their
    // controls need.
    for (QGroupBox *G : {gbShadow, gbBorder, gbArtText}) {
        for (QWidget *W : G->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            W->setVisible(G->isChecked());
        if (G->isChecked()) {
            G->setMinimumHeight(0);
            G->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            G->setFixedHeight(18);
        }
    }
}

void TfmAddStamp::TakeLook()
{
    TStampLook &K = Composer.Look;
    K.Rotation = tbRotate->value();
    K.Transparency = tbTransparency->value();
    K.Blend = cbBlend->isChecked();
    K.BlendMode = cbBlendMode->currentIndex();
    K.Shadow = gbShadow->isChecked();
    K.ShadowColor = PanelColor(PanelShadowColor);
    K.ShadowRadius = seShadowBlur->value();
    K.ShadowX = seShadowX->value();
    K.ShadowY = seShadowY->value();
    K.Border = gbBorder->isChecked();
    K.Glow = cbGlow->isChecked();
    K.BorderColor = PanelColor(PanelBorderColor);
    K.BorderWidth = seBorderWidth->value();
    K.Flip = cbFlip->isChecked();
    K.FlipDirection = cbFlipDir->currentIndex();
}

void TfmAddStamp::TakeTextSettings()
{
    TTextLayerDescriptor &D = Composer.TextSettings;
    D.FontIndex = std::max(0, cbFontName->currentIndex());
    D.TextColor = PanelColor(PanelFontColor);
    D.Bold = btnBold->isChecked();
    D.Italic = btnItalic->isChecked();
    D.Underline = btnUnderline->isChecked();
    D.StrikeOut = btnStrikeOut->isChecked();
    D.Alignment = btnAlign[1]->isChecked()   ? 1
                  : btnAlign[2]->isChecked() ? 2
                  : btnAlign[3]->isChecked() ? 3
                  : btnAlign[4]->isChecked() ? 4
                                             : 0;
    D.Hollow = btnHollow->isChecked();
    D.ArtText = gbArtText->isChecked();
    D.ArtStyle = cbArtStyle->currentIndex();
    D.GradientDirection = cbGradual->currentIndex();
    D.GradientStart = PanelColor(PanelStartClr);
    D.GradientEnd = PanelColor(PanelEndClr);
    const int T = lvTexture->currentRow();
    D.TextureFile = D.ArtText && D.ArtStyle == 1 && T >= 0 ? TextureFiles.value(T) : QString();
    D.SprayStrength = D.ArtText && D.ArtStyle == 2 ? tbSpray->value() : 0;
}

// ---- text page ----

void TfmAddStamp::TextControlsChanged(bool FromBox)
{
    if (!Ready || FUpdating)
        return;
    TStampLayer *L = Layers.CurrentStamp();
    if (!L || !L->IsText())
        return;
    // Typing a new text leaves a written layer alone: it is a draft for
    // "添加新的文字" or "修改".
    const bool Filling = L == FFillingLayer;
    if (FromBox && !Filling)
        return;
    const QString Own = StampTypedText(L->Source);
    Layers.LockPaint();
    TakeLook();
    TakeTextSettings();
    Composer.TypedText = Filling ? MemoWord->toPlainText() : Own;
    Composer.StoreText(ssEdit);
    if (TStampLayer *C = Layers.CurrentStamp()) {
        C->LastWidth = C->DisplayWidth();
        C->LastHeight = C->DisplayHeight();
    }
    Layers.UnlockPaint();
}

void TfmAddStamp::BtnAddTextClick()
{
    const bool Focused = btnAddText->hasFocus() || btnInsertExif->hasFocus();
    // A text typed in the box that is not the current layer's own is the new
    // text; otherwise the new text starts as the placeholder.
    const TStampLayer *Shown = Layers.CurrentStamp();
    const QString Typed = MemoWord->toPlainText().trimmed();
    const bool Draft = !Typed.isEmpty() && !(Shown && Shown->IsText() && StampTypedText(Shown->Source) == Typed);
    // The topmost text gives the new one its size.
    for (int I = Layers.Count() - 1; I >= 1; --I) {
        const TStampLayer &T = Layers.Layer(I);
        if (!T.IsText())
            continue;
        const QSize P = Layers.PictureSize();
        TRememberedLayer &R = Composer.TextRecord;
        R.PosX = R.PosY = CentreRememberedSize;
        R.WidthShare = P.width() > 0 ? double(T.Bitmap.Width()) / P.width() : 1;
        R.PictureWidth = P.width();
        R.ScaleX = T.Bitmap.Width() > 0 ? double(T.DisplayWidth()) / T.Bitmap.Width() : 1;
        R.ScaleY = T.Bitmap.Height() > 0 ? double(T.DisplayHeight()) / T.Bitmap.Height() : 1;
        if (!Draft) {
            const QSignalBlocker B(MemoWord);
            MemoWord->clear();
        }
        break;
    }
    TakeLook();
    TakeTextSettings();
    MemoWord->setPlaceholderText(MemoWord->toPlainText().trimmed());
    Composer.TypedText = MemoWord->toPlainText();
    Composer.LastBitmapWidth = Composer.LastBitmapHeight = 0;
    Composer.StoreText(ssAddText);
    TStampLayer *L = Layers.CurrentStamp();
    FFillingLayer = L && L->IsText() && StampTypedText(L->Source).isEmpty() ? L : nullptr;
    if (L) {
        const QSignalBlocker B(cbFontSize);
        cbFontSize->setCurrentText(QString::number(Composer.FontSizeBox));
    }
    EnableLayerControls();
    MemoWord->setEnabled(L && L->IsText());
    if (Focused && MemoWord->isEnabled())
        MemoWord->setFocus();
}

void TfmAddStamp::BtnEditClick()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L || !L->IsText() || !Ready)
        return;
    // The box's text becomes the layer's; a layer given a text is written, and
    // further typing waits for the next "修改".
    Layers.LockPaint();
    TakeLook();
    TakeTextSettings();
    Composer.TypedText = MemoWord->toPlainText();
    Composer.StoreText(ssEdit);
    TStampLayer *C = Layers.CurrentStamp();
    if (C) {
        C->LastWidth = C->DisplayWidth();
        C->LastHeight = C->DisplayHeight();
    }
    FFillingLayer = C && C->IsText() && StampTypedText(C->Source).isEmpty() ? C : nullptr;
    Layers.UnlockPaint();
}

void TfmAddStamp::BtnInsertExifClick()
{
    if (!MemoWord->isEnabled())
        return;
    const QString Token = ChooseRenameToken();
    if (Token.isEmpty())
        return;
    const QString T = MemoWord->toPlainText();
    QTextCursor C = MemoWord->textCursor();
    const int Start = C.selectionStart(), End = C.selectionEnd();
    MemoWord->setPlainText(T.left(Start) + Token + T.mid(End, 500));
    C = MemoWord->textCursor();
    C.setPosition(Start);
    MemoWord->setTextCursor(C);
}

void TfmAddStamp::FontSizeChange()
{
    if (!Ready || FUpdating)
        return;
    bool Ok = false;
    const int Size = cbFontSize->currentText().trimmed().toInt(&Ok);
    if (!Ok)
        return;
    Composer.FontSizeTyped(Size);
    const QSignalBlocker B(tbSize);
    tbSize->setValue(Composer.SizeSliderPos);
    RefreshLabels();
}

void TfmAddStamp::TextureAddClick()
{
    TStringList Files;
    if (!SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2) || Files.Count() != 1)
        return;
    const QString F = AnsiToWide(Files[0]).trimmed();
    FillTextureList();
    int At = int(TextureFiles.indexOf(F));
    if (At < 0) {
        new QListWidgetItem(Thumbnail(F, 42), QStringLiteral("<%1>").arg(QFileInfo(F).completeBaseName()), lvTexture);
        TextureFiles << F;
        At = lvTexture->count() - 1;
    }
    SelectTexture(At);
    TextControlsChanged();
}

void TfmAddStamp::TextureDelClick()
{
    const int Row = lvTexture->currentRow();
    if (Row < 0 || !lvTexture->item(Row)->text().startsWith(QLatin1Char('<')))
        return;
    const QSignalBlocker B(lvTexture);
    delete lvTexture->takeItem(Row);
    TextureFiles.removeAt(Row);
    if (lvTexture->count() > 0)
        SelectTexture(std::min(Row, lvTexture->count() - 1));
    TextControlsChanged();
}

// ---- layer settings panel ----

void TfmAddStamp::SettleTransparencyRotation()
{
    RefreshLabels();
    TStampLayer *L = Layers.CurrentStamp();
    if (!L || FUpdating)
        return;
    L->Transparency = (100 - tbTransparency->value()) * 255 / 100;
    L->SetRotation(tbRotate->value());
    if (L->Transparency < 255 || (L->Rotation > 0 && L->Rotation < 360))
        L->Touched = true;
    TakeLook();
    Layers.Changed();
}

void TfmAddStamp::SizeSliderChange()
{
    RefreshLabels();
    if (FUpdating || !Layers.CurrentStamp())
        return;
    Composer.SizeSliderChanged(tbSize->value());
    if (Layers.CurrentStamp()->IsText()) {
        const QSignalBlocker B(cbFontSize);
        cbFontSize->setCurrentText(QString::number(Composer.FontSizeBox));
    }
}

void TfmAddStamp::BlendChange()
{
    cbBlendMode->setEnabled(cbBlend->isChecked());
    TStampLayer *L = Layers.CurrentStamp();
    if (FUpdating || !L)
        return;
    TakeLook();
    L->Operation = uint8_t(cbBlend->isChecked() ? cbBlendMode->currentIndex() + 1 : 0);
    if (L->Operation)
        L->Touched = true;
    Layers.Changed();
}

void TfmAddStamp::FlipChange()
{
    cbFlipDir->setEnabled(cbFlip->isChecked());
    if (FUpdating || !Layers.CurrentStamp())
        return;
    TakeLook();
    Composer.FlipChanged();
}

void TfmAddStamp::EffectGroupChecked(QGroupBox *Group)
{
    if (Group->isChecked()) {
        QGroupBox *Other = Group == gbShadow ? gbBorder : gbShadow;
        const QSignalBlocker B(Other);
        Other->setChecked(false);
    }
    ArrangeGroups();
    if (Ready && Layers.CurrentStamp())
        EffectChanged();
}

void TfmAddStamp::EffectChanged()
{
    if (!Ready || FUpdating || !Layers.CurrentStamp())
        return;
    TakeLook();
    Layers.LockPaint();
    Composer.RebuildLayer();
    Composer.ApplyLayerEffect(true);
    Layers.UnlockPaint();
}

TColor TfmAddStamp::PanelColor(const QPushButton *Panel) const
{
    return TColor(Panel->property("Color").toUInt());
}

void TfmAddStamp::SetPanelColor(QPushButton *Panel, TColor Color)
{
    Panel->setProperty("Color", uint(Color));
    Panel->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #808080; min-height: 18px; }")
                             .arg(TColorToQColor(Color).name()));
}

void TfmAddStamp::PickPanelColor(QPushButton *Panel)
{
    TColor Chosen = PanelColor(Panel);
    const bool Picked = PickColor(PanelColor(Panel), Chosen) && Chosen != PanelColor(Panel);
    if (Picked)
        SetPanelColor(Panel, Chosen);
    if (Panel == PanelShadowColor || Panel == PanelBorderColor)
        EffectChanged();
    else if (Picked)
        TextControlsChanged();
}

// ---- watermark and doodle pages ----

void TfmAddStamp::StampListClick(int Index)
{
    if (Index < 0 || Index >= Composer.StampList.size())
        return;
    Composer.StampIndex = Index;
    {
        const QSignalBlocker B(lbStamp);
        lbStamp->setCurrentRow(Index);
    }
    const QString F = Composer.StampList[Index];
    TakeLook();
    Composer.AddPictureLayer(F, StampMaskFileName(F));
    EnableLayerControls();
}

void TfmAddStamp::BtnSelectStampClick()
{
    const QString F = StampSelectOnePicture ? StampSelectOnePicture() : QString();
    if (F.isEmpty()) {
        ImageView->setFocus();
        return;
    }
    if (!Composer.IsDoodleMode()) {
        Composer.StampIndex = AddToStampList(Composer.StampList, F);
        while (Composer.StampList.size() > StampListMax)
            Composer.StampList.removeLast();
        FillStampList();
    }
    TakeLook();
    Composer.AddPictureLayer(F, StampMaskFileName(F));
    if (!Composer.IsDoodleMode())
        PageControl1->setCurrentWidget(TabStamp);
    EnableLayerControls();
}

void TfmAddStamp::BtnCutStampClick()
{
    const QString F = StampSelectOnePicture ? StampSelectOnePicture() : QString();
    QString Cut;
    if (!F.isEmpty() && ViewHost)
        Cut = ViewHost->CutStamp(F, Composer.IsDoodleMode() ? 1 : 0);
    if (Cut.isEmpty()) {
        ImageView->setFocus();
        return;
    }
    if (!Composer.IsDoodleMode()) {
        Composer.StampIndex = AddToStampList(Composer.StampList, Cut);
        FillStampList();
    }
    TakeLook();
    Composer.AddPictureLayer(Cut, QString());
    EnableLayerControls();
}

void TfmAddStamp::BtnClearListClick()
{
    Composer.StampList.clear();
    Composer.StampIndex = -1;
    FillStampList();
}

void TfmAddStamp::DoodleClassChange(int Index)
{
    lvDoodle->clear();
    DoodleFiles.clear();
    if (Index < 0)
        return;
    FDoodleClass = Index;
    QDir Dir(ProgramFolder() + QStringLiteral("doodle/") + cbDoodleClass->itemText(Index));
    for (const QString &Name : Dir.entryList(QDir::Files, QDir::Name)) {
        const QString F = Dir.filePath(Name);
        new QListWidgetItem(Thumbnail(F, 50), QString(), lvDoodle);
        DoodleFiles << F;
    }
    if (lvDoodle->count() > 0) {
        const QSignalBlocker B(lvDoodle);
        lvDoodle->setCurrentRow(0);
    }
    sbStatus->setText(QStringLiteral("共 %1 个").arg(lvDoodle->count()));
}

void TfmAddStamp::AddDoodle(const QString &File)
{
    const QFileInfo Info(File);
    const QString Mask = Info.absolutePath() + QStringLiteral("/picMask/") + Info.completeBaseName() + ".jpg";
    TakeLook();
    Composer.AddPictureLayer(File, Mask);
    EnableLayerControls();
}

void TfmAddStamp::DoodleClick(int Index)
{
    if (Index >= 0 && Index < DoodleFiles.size())
        AddDoodle(DoodleFiles[Index]);
}

bool TfmAddStamp::DoodleStoreServes()
{
    // The store's page of make-up (71) or fun doodles (7); the error page when offline.
    if (StoreAddress.isEmpty()) {
        StoreAddress = MaterialStoreHost() +
                       QStringLiteral("/PluginOnline/SoftList.asp?t=%1&").arg(Mode == 2 ? 71 : 7) +
                       MaterialStoreLoginQuery();
        if (!FStoreOnline)
            FStoreOnline = MaterialStoreOnline();
        StorePage = FStoreOnline ? StoreAddress : ProgramFolder() + QStringLiteral("dll/ErrVer.htm");
    }
    return FStoreOnline;
}

void TfmAddStamp::ShowDoodleSource(bool Local, bool ByUser)
{
    if (ByUser)
        FDoodleLocal = Local;
    btnLocalDoodle->setChecked(Local);
    btnOnlineDoodle->setChecked(!Local);
    btnCutDoodle->setEnabled(Local);
    PageDoodle->setCurrentIndex(Local ? 0 : 1);
    if (Local || Browser)
        return;
    DoodleStoreServes();
    Browser = CreateStorePlace(TabOnlineDoodle);
    TabOnlineDoodle->layout()->addWidget(Browser);
    // The store's page; without a store address the page says what to set.
    OpenStorePage(Browser, StoreAddress,
                  [this](const QString &Page, const QString &Target) { return BrowserBeforeNavigate(Page, Target); });
}

bool TfmAddStamp::BrowserBeforeNavigate(const QString &PageAddress, const QString &Target)
{
    if (FStoreBusy)
        return true;
    return RunStorePageCommand(PageAddress, Target, [this](const TOvixURLCommand &Command) {
        FStoreBusy = true;
        if (Command.Command == 100) {
            QString File;
            if (DownloadStoreMaterial(Command, Caption(), File) && QFileInfo(File).isFile())
                AddDoodle(File);
        } else if (Command.Command == 101) {
            sbStatus->setText(
                QStringLiteral("%1（共 %2 个）").arg(AnsiToWide(Command.Params[0]), AnsiToWide(Command.Params[1])));
        } else if (Command.Command == 199) {
            OpenStorePlace(Browser, StoreAddress,
                           [this](const QString &Page, const QString &Link) { return BrowserBeforeNavigate(Page, Link); });
        }
        FStoreBusy = false;
    });
}

// ---- tool bar and menus ----

void TfmAddStamp::DeleteLayerClick()
{
    const int I = Layers.Current();
    if (I > 0) {
        if (&Layers.Layer(I) == FFillingLayer)
            FFillingLayer = nullptr;
        Layers.Remove(I);
        // The new current layer is the one now on top.
        if (Layers.Count() > 1)
            Layers.SetCurrent(Layers.Count() - 1);
        ImageView->LayerMouse = Layers.CurrentStamp() != nullptr;
        EnableLayerControls();
        Composer.ShowLayer();
    }
    ImageView->setFocus();
}

void TfmAddStamp::CopyLayerClick()
{
    if (!Layers.CurrentStamp())
        return;
    const int From = Layers.Current();
    const int I = Layers.Add();
    const TStampLayer &C = Layers.Layer(From);
    TStampLayer &L = Layers.Layer(I);
    L.Bitmap.Assign(C.Bitmap);
    L.PosX = CopiedLayerX(C.PosX, C.DisplayWidth(), Layers.PictureSize().width());
    L.PosY = C.PosY;
    L.Width = C.Width;
    L.Height = C.Height;
    L.Rotation = C.Rotation;
    L.CenterX = C.CenterX;
    L.CenterY = C.CenterY;
    L.Transparency = C.Transparency;
    L.Operation = C.Operation;
    L.ResampleFilter = C.ResampleFilter;
    L.Clipped = C.Clipped;
    L.Visible = C.Visible;
    L.Kind = C.Kind;
    L.Source = C.Source;
    L.MaskOrDescriptor = C.MaskOrDescriptor;
    L.LastWidth = C.LastWidth;
    L.LastHeight = C.LastHeight;
    L.Effect = C.Effect;
    L.Flip = C.Flip;
    L.ShadowRadius = C.ShadowRadius;
    L.ShadowX = C.ShadowX;
    L.ShadowY = C.ShadowY;
    L.BorderWidth = C.BorderWidth;
    L.ShadowColor = C.ShadowColor;
    L.BorderColor = C.BorderColor;
    L.RenderSize = C.RenderSize;
    L.Touched = true;
    Layers.Changed();
}

QSize TfmAddStamp::ViewSize() const
{
    return ImageView->size();
}

void TfmAddStamp::ZoomClick(int Tag)
{
    const int New = StampZoomStep(Layers.Zoom, Tag, Layers.PictureSize(), ViewSize());
    if (New != Layers.Zoom)
        ImageView->SetZoom(New);
}

void TfmAddStamp::ActualSizeClick()
{
    ImageView->SetZoom(100);
}

void TfmAddStamp::BestFitClick()
{
    const QSize P = Layers.PictureSize(), V = ViewSize();
    if (P.width() < V.width() && P.height() < V.height())
        ImageView->SetZoom(100);
    else
        ImageView->Fit();
}

void TfmAddStamp::ResetRatioClick()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L || L->Bitmap.Width() <= 0)
        return;
    const int H = int(std::nearbyint(double(L->Bitmap.Height()) * L->DisplayWidth() / L->Bitmap.Width()));
    if (H != L->DisplayHeight()) {
        L->Width = L->DisplayWidth();
        L->Height = H;
        Layers.Changed();
    }
    ImageView->OnLayerChange();
}

void TfmAddStamp::OriginalSizeClick()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    L->Width = L->Bitmap.Width();
    L->Height = L->Bitmap.Height();
    Layers.Changed();
    ImageView->OnLayerChange();
}

void TfmAddStamp::BaseSizeClick()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    const QSize P = Layers.PictureSize();
    L->Width = P.width();
    L->Height = P.height();
    L->PosX = L->PosY = 0;
    L->Touched = true;
    Layers.Changed();
    ImageView->OnLayerChange();
}

void TfmAddStamp::PlaceClick(int Where)
{
    Composer.PlaceLayer(Where);
}

void TfmAddStamp::BtnOKClick()
{
    Composer.TextPageShown = TextPageActive();
    if (!Composer.BtnOKClick(*FResult)) {
        // Placeholders may have been dropped: the box fills only one still there.
        bool Kept = false;
        for (int I = 1; I < Layers.Count(); ++I)
            Kept = Kept || &Layers.Layer(I) == FFillingLayer;
        if (!Kept)
            FFillingLayer = nullptr;
        return;
    }
    SetModalResult(mrOk);
}

void TfmAddStamp::CloseWithTag(int Tag)
{
    SetTag(Tag);
    SetModalResult(mrCancel);
}

void TfmAddStamp::FormCloseQuery(bool &CanClose)
{
    ImageView->setFocus();
    CanClose = ModalResult() == mrOk || Layers.Count() <= 1 ||
               ConfirmOkCancel(QStringLiteral("图片已经修改，是否取消修改退出？")) != QMessageBox::Cancel;
}

// ---- entry ----

bool ShowAddStampDialog(TBitmap &Picture, const QString &FileName, int Mode, int, int *ClosedBy,
                        TStampViewHost *ViewHost)
{
    TfmAddStamp Form;
    Form.ViewHost = ViewHost;
    Form.Setup(Picture, FileName, Mode);
    // Maximised; without a window manager the screen's free area.
    if (QScreen *Screen = QGuiApplication::primaryScreen())
        Form.setGeometry(Screen->availableGeometry());
    Form.setWindowState(Qt::WindowMaximized);
    const bool Ok = Form.ShowModal() == mrOk;
    if (ViewHost)
        ViewHost->ShowViewWindow();
    if (Ok) {
        {
            TmhQuickIni Ini(IniFileName());
            Form.WriteSettings(Ini);
        }
        Picture.Assign(Form.Result());
    }
    if (ClosedBy)
        *ClosedBy = Ok ? 0 : Form.Tag();
    return Ok;
}

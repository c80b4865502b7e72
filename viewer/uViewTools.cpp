// The view window's tool menus and buttons (effect tools by number, ratio
// crop and border, one-click colour, batch, portal pages), the right-hand
// panel's collapse and page buttons, the View, Edit and Slide menu
// preparation and the compare mode beside the edited picture.
#include "viewer/uView.h"

#include "animation/ui/uAlbumExe.h"
#include "animation/ui/uGifSlide.h"
#include "batch/ui/uBatchOperate.h"
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "controls/VirtualExplorerTree.h"
#include "viewer/uViewHost.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZyWaitWindow.h"
#include "platform/forms/Named.h"
#include "platform/rtl/StringList.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterLevels.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

struct TTagEffect {
    int Tag, Effect;
};
// Tag of an effect tool to the effect number of the effect library.
constexpr TTagEffect ToolEffects[] = {
    {0, 20},    {1, 21},    {2, 23},     {3, 24},    {4, 25},    {5, 26},    {6, 28},    {7, 223},   {8, 224},
    {9, 221},   {10, 222},  {11, 312},   {12, 29},   {13, 80},   {14, 81},   {15, 82},   {16, 83},   {17, 84},
    {18, 85},   {19, 86},   {21, 0},     {22, 301},  {23, 308},  {24, 307},  {25, 309},  {26, 306},  {27, 310},
    {28, 311},  {29, 303},  {30, 304},   {31, 305},  {32, 225},  {33, 313},  {40, 4},    {41, 5},    {42, 2},
    {43, 3},    {44, 10},   {45, 15},    {46, 11},   {47, 16},   {48, 12},   {49, 13},   {50, 14},   {51, 45},
    {52, 48},   {53, 18},   {54, 19},    {55, 37},   {56, 113},  {57, 115},  {58, 49},   {59, 110},  {60, 116},
    {61, 33},   {62, 250},  {63, 251},   {64, 232},  {65, 233},  {66, 234},  {67, 71},   {68, 46},   {69, 53},
    {81, 30},   {82, 31},   {83, 32},    {84, 42},   {85, 44},   {86, 70},   {88, 202},  {89, 441},  {90, 49},
    {91, 36},   {101, 87},  {102, 88},   {103, 114}, {161, 161}, {162, 162}, {1171, 1171}};

struct TRatioItem {
    const char *Caption, *Ratio;
};
constexpr TRatioItem CropRatios[] = {
    {"1：1 比例裁剪", "1:1"},          {"3：2 比例裁剪", "3:2"},          {"4：3 比例裁剪", "4:3"},
    {"16：9 比例裁剪", "16:9"},        {nullptr, nullptr},                {"1R/1寸照片裁剪", "35:25"},
    {"2R/2寸照片裁剪", "53:35"},       {"3R/5寸照片裁剪", "127:89"},      {"4R/6寸照片裁剪", "152:102"},
    {"5R/7寸照片裁剪", "178:127"},     {"6R/8寸照片裁剪", "203:152"},     {"8R/10寸照片裁剪", "254:203"}};
constexpr TRatioItem IdentityRatios[] = {
    {"2代身份证", "26:32"}, {"驾驶执照", "22:32"}, {"护照/港澳通行证", "33:48"}};
constexpr TRatioItem AvatarSizes[] = {
    {"QQ 头像 50*50", "50:50"},         {"MSN头像 96*96", "96:96"},         {"论坛头像 120*120", "120:120"},
    {"论坛头像 150*150", "150:150"},    {"51网头像　 130*130", "130:130"},  {"开心网头像 120*120", "120:120"},
    {"校内网头像 200*200", "200:200"},  {"海内网头像 200*200", "200:200"},  {"天涯网头像 128*128", "128:128"},
    {"百度空间　 110*107", "110:107"},  {"我爱打折网 89*91", "89:91"}};
constexpr TRatioItem BorderRatios[] = {
    {"4：3 比例扩边", "4:3"},           {"3：2 比例扩边", "3:2"},          {"1：1 比例扩边", "1:1"},
    {"16：9 比例扩边", "16:9"},         {nullptr, nullptr},                {"1R/1寸照片扩边", "35:25"},
    {"2R/2寸照片扩边", "53:35"},        {"3R/5寸照片扩边", "127:89"},      {"4R/6寸照片扩边", "152:102"},
    {"5R/7寸照片扩边", "178:127"},      {"6R/8寸照片扩边", "203:152"},     {"8R/10寸照片扩边", "254:203"},
    {nullptr, nullptr},                 {"2代身份证", "26:32"},            {"护照/港澳通行证", "33:48"},
    {"驾驶执照", "22:32"}};

struct TToolButton {
    const char *Caption;
    int Tag;
    const char *Name = nullptr;
};
// The effect tools of the repair page and of the style page.
constexpr TToolButton RepairTools[] = {
    {"自动白平衡", 8},
    {"白平衡点点通", 32, "spBtn517"},
    {"自动降噪", 15, "spBtn514"},
    {"精细锐化", 43, "spBtn515"},
    {"高斯模糊", 46, "spBtn516"},
    {"去雾镜", 13, "spBtn518"},
    {"曝光修复", 14, "spBtn519"},
    {"Gamma修正", 28, "SpeedButton99"},
    {"色彩平衡", 26, "SpeedButton98"},
    {"通道混合", 27, "SpeedButton97"},
    {"色阶", 24, "SpeedButton96"},
    {"色调饱和度", 22, "SpeedButton95"},
    {"曲线调节", 25, "SpeedButton100"},
    {"直方图", 31, "SpeedButton20"},
    {"均衡化", 30},
    {"阈值", 29, "SpeedButton101"},
    {"补光", 17},
    {"减光", 18}};
constexpr TToolButton StyleTools[] = {
    {"光晕", 56, "BtnLensFlare"},   {"水滴", 57, "btnRainDrop"},  {"柔光镜", 55, "spBtn472"},
    {"IE黑白魔图", 88, "SpeedButton51"}, {"色调变换", 69, "spBtn471"}, {"运动模糊", 47, "spBtn416"},
    {"抖动贴图", 61, "spBtn415"},   {"镜像", 68, "spBtn413"},     {"抽丝", 86, "spBtn412"},
    {"雨丝效果", 50, "spBtn419"},   {"雨滴效果", 54, "spBtn420"}, {"油画", 58, "BtnOilPaint"},
    {"玻璃砖", 59, "BtnBLG"},       {"立体派", 60, "BtnLTP"}};
// The one-click pop-up's effects.
constexpr TToolButton AutoEditItems[] = {
    {"自动补光", 0},   {"自动色阶", 23},   {"自动曝光", 33},  {"自动去雾", 16}, {"自动白平衡", 7},
    {"色调均化", 30},  {nullptr, 0},       {"经典怀旧", 4},   {"黑白照片", 19}, {"反转负冲", 11},
    {"反转片", 1171},  {"人像美容", 12},   {"增强效果一", 9}, {"增强效果二", 10}, {nullptr, 0},
    {"变形校正(&M)", 103, "NLensDistortion"}};

// Calls Handler on a widget's resize.
class TResizeWatch : public QObject {
public:
    TResizeWatch(QObject *Parent, std::function<void()> Handler) : QObject(Parent), FHandler(std::move(Handler)) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Resize)
            FHandler();
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FHandler;
};

} // namespace

int EffectForToolTag(int Tag)
{
    for (const TTagEffect &Item : ToolEffects)
        if (Item.Tag == Tag)
            return Item.Effect;
    return -1;
}

QSize RatioFromHint(const QString &Hint)
{
    const int At = int(Hint.indexOf(QLatin1Char(':')));
    if (At < 0)
        return QSize();
    bool OkW = false, OkH = false;
    int W = Hint.left(At).trimmed().toInt(&OkW);
    int H = Hint.mid(At + 1, 6).trimmed().toInt(&OkH);
    return QSize(OkW ? W : 10000, OkH ? H : 10000);
}

bool CropToRatioItem(TBitmap &Picture, const QString &Hint, int Tag)
{
    QSize Ratio = RatioFromHint(Hint);
    if (!Ratio.isValid())
        Ratio = QSize(Picture.Width(), Picture.Height());
    if (!CropToAspectRatio(Picture, Ratio.width(), Ratio.height(), Tag == 0))
        return false;
    if (Tag == 1) {
        int Width = 0, Height = 0;
        if (FitGraphicSize(Picture, Ratio.width(), Ratio.height(), Width, Height) &&
            (Width != Picture.Width() || Height != Picture.Height()))
            ResizeGraphic(Picture, Width, Height, 0);
    }
    return true;
}

void TfmView::CreateToolCommands()
{
    using K = QKeySequence;
    auto Item = [this](QMenu *Menu, const char *Name, const QString &Caption, int Tag) {
        QAction *Action = Menu ? Menu->addAction(Caption) : new QAction(Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        ::SetTag(Action, Tag);
        return Action;
    };
    auto EffectItem = [this](QMenu *Menu, const char *Caption, int Tag) {
        QAction *Action = Menu->addAction(QString::fromUtf8(Caption));
        ::SetTag(Action, Tag);
        connect(Action, &QAction::triggered, this, [this, Action] { mxOutlookBarProHeaders1Buttons0Click(Action); });
        return Action;
    };

    // ---- ratio crop and ratio border ----
    PopFastSetRatioWH = Named(new QMenu(this), "PopFastSetRatioWH");
    PopupAutoExtend = Named(new QMenu(this), "PopupAutoExtend");
    auto RatioItems = [this](QMenu *Menu, auto &Items, int Tag, bool Border) {
        for (const TRatioItem &R : Items) {
            if (!R.Caption) {
                Menu->addSeparator();
                continue;
            }
            QAction *Action = Menu->addAction(QString::fromUtf8(R.Caption));
            Action->setProperty("Hint", QString::fromLatin1(R.Ratio));
            ::SetTag(Action, Tag);
            connect(Action, &QAction::triggered, this, [this, Action, Border] {
                if (Border)
                    NAutoExtendClick(Action);
                else
                    N321Click(Action);
            });
        }
    };
    auto FillCropMenu = [&](QMenu *Menu) {
        RatioItems(Menu, CropRatios, 0, false);
        Menu->addSeparator();
        RatioItems(Menu->addMenu(QStringLiteral("证件照裁剪")), IdentityRatios, 0, false);
        RatioItems(Menu->addMenu(QStringLiteral("头像裁剪")), AvatarSizes, 1, false);
    };
    FillCropMenu(PopFastSetRatioWH);
    // The cut-out editor, offered unless the caller hid it for this opening.
    QAction *CutSeparator = PopFastSetRatioWH->addSeparator();
    QAction *CutOut = PopFastSetRatioWH->addAction(QStringLiteral("抠图/去背景"));
    connect(CutOut, &QAction::triggered, this, [this] { MenuRecompositClick(); });
    connect(PopFastSetRatioWH, &QMenu::aboutToShow, this, [this, CutSeparator, CutOut] {
        const bool Show = GetTag(PopFastSetRatioWH) == 0;
        CutSeparator->setVisible(Show);
        CutOut->setVisible(Show);
        ::SetTag(PopFastSetRatioWH, 0);
    });
    RatioItems(PopupAutoExtend, BorderRatios, 0, true);
    if (auto *CropButton = qobject_cast<QToolButton *>(bsSkinToolBar1->widgetForAction(tBtnCrop))) {
        CropButton->setMenu(PopFastSetRatioWH);
        CropButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Copies of both sets in the Adjust menu.
    MenuAdjust->addSeparator();
    FillCropMenu(Named(MenuAdjust->addMenu(QStringLiteral("自动裁剪")), "N321"));
    RatioItems(Named(MenuAdjust->addMenu(QStringLiteral("自动扩边")), "NAutoExtend"), BorderRatios, 0, true);

    // ---- left tool bar ----
    PopupAutoEdit = Named(new QMenu(this), "PopupAutoEdit");
    tBtnAutoEdit = Item(PopupAutoEdit, "tBtnAutoEdit", QStringLiteral("智能色彩"), 0);
    connect(tBtnAutoEdit, &QAction::triggered, this, [this] { tBtnAutoEditClick(); });
    PopupAutoEdit->addSeparator();
    for (const TToolButton &T : AutoEditItems) {
        if (T.Caption)
            EffectItem(PopupAutoEdit, T.Caption, T.Tag)->setObjectName(QString::fromLatin1(T.Name ? T.Name : ""));
        else
            PopupAutoEdit->addSeparator();
    }
    PopGif = Named(new QMenu(this), "PopGif");
    QAction *SlideGif = Item(PopGif, "NSlideGif", QStringLiteral("幻灯动画"), 0);
    connect(SlideGif, &QAction::triggered, this, [this] { MenuSlideGifClick(); });
    PopGif->addSeparator();
    const std::tuple<const char *, const char *, void (TfmView::*)()> GifTools[] = {
        {"NGifDoodle", "动画涂鸦", &TfmView::MenuGifDoodleClick},
        {"NGifWord", "动效文字", &TfmView::MenuGifWordClick},
        {"NGifAbnormalityPop", "非主流闪图", &TfmView::NGifAbnormalityClick}};
    for (const auto &[Name, Caption, Handler] : GifTools) {
        QAction *Tool = Item(PopGif, Name, QString::fromUtf8(Caption), 0);
        connect(Tool, &QAction::triggered, this, [this, Handler = Handler] { (this->*Handler)(); });
    }
    QAction *MenuSlideGif = Named(new QAction(QStringLiteral("幻灯动画"), this), "MenuSlideGif");
    MenuDazzle->insertAction(MenuGifWord, MenuSlideGif);
    connect(MenuSlideGif, &QAction::triggered, this, [this] { MenuSlideGifClick(); });

    // The pop-up buttons open their menus at the button's right edge.
    auto PopupAtRight = [this](const char *Name, QMenu *Menu) {
        QAction *Button = findChild<QAction *>(QString::fromLatin1(Name));
        if (!Button)
            return;
        connect(Button, &QAction::triggered, this, [this, Button, Menu] {
            QWidget *Widget = CoolBarLeft->widgetForAction(Button);
            const QPoint At = Widget ? Widget->mapToGlobal(QPoint(Widget->width(), 0)) : QCursor::pos();
            Menu->popup(At);
        });
    };
    PopupAtRight("tBtnGif", PopGif);
    PopupAtRight("tBtnOneClick", PopupAutoEdit);
    for (const auto &[Name, Tag] : {std::pair{"tBtnLighten", 17}, std::pair{"tBtnDarken", 18}})
        if (QAction *Button = findChild<QAction *>(QString::fromLatin1(Name))) {
            ::SetTag(Button, Tag);
            connect(Button, &QAction::triggered, this, [this, Button] { mxOutlookBarProHeaders1Buttons0Click(Button); });
        }

    // ---- effect tools on the repair and style pages ----
    auto ToolGrid = [this](int Page, const auto &Tools) {
        QWidget *PageWidget = NotebookProperty->widget(Page);
        auto *Column = qobject_cast<QVBoxLayout *>(PageWidget->layout());
        if (!Column)
            return;
        auto *Box = new QWidget(PageWidget);
        Box->setObjectName(QStringLiteral("PanelTools%1").arg(Page));
        auto *Grid = new QGridLayout(Box);
        Grid->setContentsMargins(0, 0, 0, 2);
        Grid->setSpacing(1);
        int Index = 0;
        for (const TToolButton &T : Tools) {
            auto *Button = new QToolButton(Box);
            Button->setText(QString::fromUtf8(T.Caption));
            Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            Button->setAutoRaise(true);
            ::SetTag(Button, T.Tag);
            if (T.Name)
                Button->setObjectName(QString::fromLatin1(T.Name));
            connect(Button, &QToolButton::clicked, this, [this, Button] { mxOutlookBarProHeaders1Buttons0Click(Button); });
            Grid->addWidget(Button, Index / 3, Index % 3);
            ++Index;
        }
        Column->insertWidget(0, Box);
    };
    AddPageBuilder(1, [ToolGrid] { ToolGrid(1, RepairTools); });
    AddPageBuilder(5, [ToolGrid] { ToolGrid(5, StyleTools); });

    // ---- tool menu ----
    MenuTool->addSeparator();
    QAction *MenuBatch = Item(MenuTool, "MenuBatch", QStringLiteral("批量处理"), 0);
    MenuBatch->setShortcut(K(Qt::CTRL | Qt::Key_B));
    addAction(MenuBatch);
    connect(MenuBatch, &QAction::triggered, this, [this] { tBtnBatchClick(0); });
    MenuConvertToTxt = Item(MenuTool, "MenuConvertToTxt", QStringLiteral("字符素描"), 0);
    connect(MenuConvertToTxt, &QAction::triggered, this, [this] { MenuConvertToTxtClick(); });
    QAction *PopGifItem = MenuTool->addMenu(PopGif);
    PopGifItem->setText(QStringLiteral("动画"));
    MenuTool->addSeparator();
    MenuCompareMode = Item(nullptr, "MenuCompareMode", QStringLiteral("对比模式"), 0);
    MenuCompareMode->setCheckable(true);
    NCompareMode = Item(nullptr, "NCompareMode", QStringLiteral("对比模式"), 0);
    NCompareMode->setCheckable(true);
    // The handler toggles the check itself: the item's own toggle is undone first.
    for (QAction *A : {MenuCompareMode, NCompareMode})
        connect(A, &QAction::triggered, this, [this, A](bool Checked) {
            A->setChecked(!Checked);
            MenuCompareModeClick(MenuCompareMode);
        });
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(NCompareMode);

    // ---- slide menu and the slide button's menu: the album programs, the screen saver ----
    for (QMenu *Menu : {MenuSlide, PopSlidePlay}) {
        const QString Suffix = Menu == MenuSlide ? QString() : QStringLiteral("1");
        QAction *AlbumSeparator = Menu->addSeparator();
        AlbumSeparator->setObjectName(QStringLiteral("NAlbumSeparator") + Suffix);
        for (const auto &[Name, Caption, Tag] : {std::tuple{"MenuCreateExe", "合成相册程序", 0},
                                                 std::tuple{"MenuCreateScr", "合成相册屏保", 1},
                                                 std::tuple{"MenuCreateVideo", "合成视频相册", 2}}) {
            const QByteArray Named = (QString::fromLatin1(Name) + Suffix).toLatin1();
            QAction *A = Item(Menu, Named.constData(), QString::fromUtf8(Caption), Tag);
            connect(A, &QAction::triggered, this, [this, A] { MenuCreateExeClick(A); });
        }
        Menu->addSeparator()->setObjectName(QStringLiteral("NSaverSeparator") + Suffix);
        const QByteArray SaverName = (QStringLiteral("MenuConfigSaver") + Suffix).toLatin1();
        QAction *Saver = Item(Menu, SaverName.constData(), QStringLiteral("Ovix屏保设置"), 0);
        connect(Saver, &QAction::triggered, this, [] { DllConfigScreenSaver(); });
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { MenuSlideClick(Menu); });
    }

    // ---- view menu ----
    MenuView->addSeparator();
    MenuNavHide = Item(MenuView, "MenuNavHide", QStringLiteral("右侧工具栏"), 0);
    MenuNavHide->setCheckable(true);
    connect(MenuNavHide, &QAction::triggered, this, [this] { bxBtnNavHideClick(MenuNavHide); });
    QAction *EXIF1 = Item(MenuView, "EXIF1", QStringLiteral("EXIF"), 0);
    connect(EXIF1, &QAction::triggered, this, [this] { bxBtnFuncClick(bsBtn[0]); });
    MenuView->addAction(MenuCompareMode);
    MenuCycView = Item(MenuView, "MenuCycView", QStringLiteral("循环浏览"), 0);
    MenuCycView->setCheckable(true);
    connect(MenuCycView, &QAction::triggered, this, [](bool On) { BrowseOptions.Cycview = On; });
    for (QAction *A : {MenuFitScreen, MenuOrigin, MenuFitMax, MenuFitW, MenuFitH, MenuZoomIn, NFit_1, NFit_4,
                       NFit_5, NFitW1, NFitH1})
        A->setCheckable(true);
    connect(MenuView, &QMenu::aboutToShow, this, [this] { MenuViewClick(); });
    connect(PopView, &QMenu::aboutToShow, this, [this] { MenuViewClick(); });
    // Edit commands: cut, copy, fill and delete need a still picture; paste a
    // single frame and a picture on the clipboard; the selection commands a
    // single frame and the selection tool.
    auto EnableEditItems = [this](QAction *Cut, QAction *Copy, QAction *Paste, QAction *Fill, QAction *Delete,
                                  const QList<QAction *> &Selection) {
        const bool Still = HasStillPicture();
        const bool Single = MyViewContent.ViewInfo.FrameCount == 1 && Image1->Picture().Graphic() &&
                            !Image1->Picture().Graphic()->Empty();
        for (QAction *A : {Cut, Copy, Fill, Delete})
            A->setEnabled(Still);
        Paste->setEnabled(Single && ClipboardHasPicture());
        for (QAction *A : Selection)
            A->setEnabled(Single && OvixConfig.SelMode == 1);
    };
    connect(MenuEdit, &QMenu::aboutToShow, this, [this, EnableEditItems] {
        MenuUndo->setEnabled(HasUndoSteps(UndoList));
        MenuRestore->setEnabled(MenuUndo->isEnabled());
        MenuRedo->setEnabled(HasRedoSteps(UndoList));
        EnableEditItems(MenuImageCut, MenuImageCopy, MenuImagePaste, MenuImageFill, MenuImageDelete,
                        {MenuSelAll, MenuSelFrmNormal, MenuSelFrmSize});
        MenuSelTool->setChecked(OvixConfig.SelMode == 1);
        MenuScrollTool->setChecked(OvixConfig.SelMode != 1);
    });
    // The picture pop-up's own edit submenu.
    QMenu *N136 = Named(new QMenu(QStringLiteral("编辑"), this), "N136");
    PopupMenu1->insertMenu(NUndo, N136);
    QAction *PopCut = N136->addAction(QStringLiteral("剪切"));
    QAction *PopCopy = N136->addAction(QStringLiteral("复制"));
    QAction *PopPaste = N136->addAction(QStringLiteral("粘贴"));
    QAction *PopFill = N136->addAction(QStringLiteral("填充"));
    QAction *PopDelete = N136->addAction(QStringLiteral("删除"));
    N136->addSeparator();
    QAction *PopSelAll = N136->addAction(QStringLiteral("全选"));
    const std::pair<QAction *, std::function<void()>> PopEdits[] = {
        {PopCut, [this] { MenuImageCutClick(); }},
        {PopCopy, [this] { MenuImageCopyClick(); }},
        {PopPaste, [this] { MenuImagePasteClick(); }},
        {PopFill, [this] { MenuImageDeleteClick(MenuImageFill); }},
        {PopDelete, [this] { MenuImageDeleteClick(MenuImageDelete); }},
        {PopSelAll, [this] { MenuSelAllClick(); }}};
    const char *const PopNames[] = {"NPopCut", "NPopCopy", "NPopPaste", "NPopFill", "NPopDelete", "NPopSelAll"};
    for (int I = 0; I < 6; ++I) {
        PopEdits[I].first->setObjectName(QString::fromLatin1(PopNames[I]));
        connect(PopEdits[I].first, &QAction::triggered, this, PopEdits[I].second);
    }
    connect(N136, &QMenu::aboutToShow, this, [=] {
        EnableEditItems(PopCut, PopCopy, PopPaste, PopFill, PopDelete, {PopSelAll});
    });

    // ---- help menu: portal pages, update, about ----
    auto PortalItem = [this](QAction *Action, int Tag) {
        ::SetTag(Action, Tag);
        Action->setEnabled(true);
        connect(Action, &QAction::triggered, this, [this, Action] { MenuCommendClick(Action); });
    };
    PortalItem(MenuMorePSFilter, 14);
    PortalItem(N87, 15);
    for (const auto &[Name, Caption, Tag] :
         {std::tuple{"MenuHelpUse", "使用帮助", 15}, std::tuple{"MenuHelpOnline", "在线帮助", 6},
          std::tuple{"MenuStudy", "学习", 6}, std::tuple{"MenuFeedback", "意见反馈", 8},
          std::tuple{"MenuHome", "官网", 4}, std::tuple{"MenuTaobao", "淘宝相册", 19},
          std::tuple{"MenuGetSkin", "获取皮肤", 104}})
        PortalItem(Item(MenuHelp, Name, QString::fromUtf8(Caption), Tag), Tag);
    MenuHelp->addSeparator();
    QAction *Update = Item(MenuHelp, "MenuUpdate", QStringLiteral("智能升级"), 0);
    connect(Update, &QAction::triggered, this, [this] { MenuUpdateClick(); });

    // ---- right-hand panel ----
    bxBtnNavHide = Named(new QToolButton(PanelNav), "bxBtnNavHide");
    bxBtnNavHide->setText(QStringLiteral("X"));
    bxBtnNavHide->setToolTip(QStringLiteral("关闭右侧工具栏"));
    bxBtnNavHide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ::SetTag(bxBtnNavHide, -1);
    if (auto *NavColumn = qobject_cast<QVBoxLayout *>(PanelNav->layout()))
        NavColumn->insertWidget(0, bxBtnNavHide);
    connect(bxBtnNavHide, &QToolButton::clicked, this, [this] { bxBtnNavHideClick(bxBtnNavHide); });
    for (QToolButton *Button : bsBtn) {
        disconnect(Button, &QToolButton::clicked, this, nullptr);
        connect(Button, &QToolButton::clicked, this, [this, Button] { bxBtnFuncClick(Button); });
    }

    // ---- compare panel ----
    if (QLayout *OriLayout = PanelOri->layout())
        OriLayout->removeWidget(ImageOri);
    // The stored picture on the same ground as the edited one.
    QPalette OriPalette = PanelOri->palette();
    OriPalette.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    PanelOri->setPalette(OriPalette);
    PanelOri->setAutoFillBackground(true);
    ImageOri->SetStretch(true);
    ImageOri->SetProportional(false);
    ImageOri->SetCenter(false);
    PanelView->installEventFilter(new TResizeWatch(this, [this] {
        if (MenuCompareMode->isChecked())
            PanelOri->setFixedWidth(PanelView->width() / 2 + 1);
    }));
    PanelOri->installEventFilter(new TResizeWatch(this, [this] { LayoutComparePicture(); }));
}

void TfmView::mxOutlookBarProHeaders1Buttons0Click(QObject *Sender)
{
    const int Effect = EffectForToolTag(GetTag(Sender));
    QAction *Item = MenuAdjust->menuAction();
    Item->setProperty("Hint", Effect < 0 ? QString() : QStringLiteral("Effect/OvixEff.so,%1").arg(Effect));
    // Guarded against re-entry by the effect run itself.
    if (!Item->property("Hint").toString().isEmpty())
        RunEffectMenuItem(Item);
}

void TfmView::N321Click(QObject *Sender)
{
    const QString Hint = Sender ? Sender->property("Hint").toString() : QString();
    const int Tag = GetTag(Sender);
    ReshapeStillPicture([&Hint, Tag](TBitmap &Picture) { return CropToRatioItem(Picture, Hint, Tag); });
}

void TfmView::NAutoExtendClick(QObject *Sender)
{
    const QSize Hinted = RatioFromHint(Sender ? Sender->property("Hint").toString() : QString());
    ReshapeStillPicture([Hinted](TBitmap &Picture) {
        const QSize Ratio = Hinted.isValid() ? Hinted : QSize(Picture.Width(), Picture.Height());
        return ExtendToAspectRatio(Picture, Ratio.width(), Ratio.height());
    });
}

void TfmView::tBtnAutoEditClick()
{
    EditStillPicture([this](TBitmap &Picture) {
        ShowWaitMessageIfLarge(Picture, WideToAnsi(QStringLiteral("正在进行“一键智能色彩”处理，请稍候...")), 500000);
        AutoRepairPhoto(Picture);
        PushUndoStep(UndoList, Picture, 0);
        Image1->InvalidateCache();
        RefreshZyImage(*Image1);
        HideWaitMessage();
    });
}

void TfmView::tBtnBatchClick(int Task)
{
    if (!Host)
        return;
    QString Folder = MainPage() == 0 ? Host->TreeFolder() : OvixConfig.BrowseFolder;
    QStringList Files;
    const QString Shown = MyViewContent.ViewInfo.FileName;
    if (!Shown.isEmpty() && IsPictureFile(WideToAnsiPath(Shown)))
        Files << Shown;
    ShowBatchOperateDialog(this, Host->ListColor(), Folder, Task, Files);
    show();
}

void TfmView::bxBtnNavHideClick(QObject *Sender)
{
    const bool Open = GetTag(bxBtnNavHide) == -1;
    if (Sender && Open) {
        // The open width comes back when the panel opens again.
        bxBtnNavHide->setProperty("OpenWidth", PanelProperty->width());
        ::SetTag(bxBtnNavHide, -2);
        bxBtnNavHide->setText(QStringLiteral("<<"));
        bxBtnNavHide->setToolTip(QStringLiteral("显示右侧工具栏"));
        NotebookProperty->hide();
        PanelProperty->setFixedWidth(PanelNav->width());
        PanelAdR->setFixedHeight(0);
        bsSkinurlTextAd->setFixedHeight(0);
        return;
    }
    const bool WasCollapsed = !Open;
    ::SetTag(bxBtnNavHide, -1);
    bxBtnNavHide->setText(QStringLiteral("X"));
    bxBtnNavHide->setToolTip(QStringLiteral("关闭右侧工具栏"));
    NotebookProperty->show();
    const int Width = bxBtnNavHide->property("OpenWidth").toInt();
    PanelProperty->setFixedWidth(Width > PanelNav->width() ? Width : 300);
    bsSkinurlTextAd->setFixedHeight(21);
    AdFrameRightResize();
    if (Sender == bxBtnNavHide || (WasCollapsed && Sender == nullptr))
        RzPageControl1Change();
}

void TfmView::bxBtnFuncClick(QObject *Sender)
{
    auto *Button = qobject_cast<QToolButton *>(Sender);
    if (!Button)
        return;
    bxBtnNavHideClick(nullptr);
    const int Page = GetTag(Button);
    if (NotebookProperty->currentIndex() == Page) {
        Button->setChecked(true);
        RzPageControl1Change();
        return;
    }
    Button->setChecked(true);
    NotebookProperty->setCurrentIndex(Page);
    RzPageControl1Change();
    if (Page == 0)
        NotebookPropertyPageChanged();
}

void TfmView::MenuCompareModeClick(QObject *Sender)
{
    const bool PictureShown = !Image1->isHidden() || !ImageGif->isHidden();
    if (Sender) {
        const bool On = !MenuCompareMode->isChecked();
        MenuCompareMode->setChecked(On);
        NCompareMode->setChecked(On);
        if (On)
            PanelOri->setFixedWidth(PanelView->width() / 2 + 1);
        PanelOri->setVisible(On && PictureShown);
        if (!On)
            CompareFile.clear();
    }
    if (!MenuCompareMode->isChecked())
        return;
    const QString File = MyViewContent.ViewInfo.FileName;
    if (File != CompareFile) {
        CompareFile = File;
        if (!FrameFlash1->isHidden()) {
            PanelOri->hide();
        } else {
            PanelOri->show();
            const QRect Screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                  : QRect(0, 0, 1024, 768);
            const int BoxW = std::max(1, Screen.width() / 2), BoxH = std::max(1, Screen.height() - 100);
            TBitmap &Ori = ImageOri->Picture().Bitmap();
            TBitmap Stored;
            const TGraphic *Shown = Image1->Picture().Graphic();
            bool Have = false;
            if (HasUndoSteps(UndoList)) {
                // The file as stored, not the edited state.
                int Frame = 0, Frames = 0, W = 0, H = 0;
                Have = !File.isEmpty() && LoadThumbnailPicture(Stored, File, BoxW, BoxH, Frame, Frames, W, H);
            } else if (Shown && !Shown->Empty()) {
                Stored.Assign(*Shown);
                Have = true;
            }
            int Width = 0, Height = 0;
            if (Have && FitGraphicSize(Stored, BoxW, BoxH, Width, Height) && Width > 0 && Height > 0) {
                Stored.SetPixelFormat(pf24bit);
                SafeSmoothResize(Stored, Ori, Width, Height, 0);
            } else {
                ImageOri->Clear();
            }
            ImageOri->InvalidateCache();
        }
    }
    LayoutComparePicture();
}

void TfmView::LayoutComparePicture()
{
    const TGraphic *Graphic = ImageOri->Picture().Graphic();
    if (!Graphic || Graphic->Empty()) {
        ImageOri->setGeometry(0, 0, 0, 0);
        return;
    }
    int Width = 0, Height = 0;
    if (!FitGraphicSize(*Graphic, std::max(1, PanelOri->width() - 2), std::max(1, PanelOri->height()), Width, Height))
        return;
    ImageOri->setGeometry((PanelOri->width() - Width) / 2, (PanelOri->height() - Height) / 2, Width, Height);
    ImageOri->update();
}

void TfmView::ScrollBoxViewResize()
{
    const QRect Shown = ShownRect();
    const QSize Box = ViewBoxSize();
    const int Mode = MyViewContent.SizeMode;
    const bool Uncovered = Shown.left() > 0 || Shown.top() > 0 || Shown.x() + Shown.width() < Box.width() ||
                           Shown.y() + Shown.height() < Box.height();
    ApplyZoom(Mode, false, !FrameFlash1->isHidden() || Mode == 0 || Mode == 2 || Uncovered, false, QString());
}

void TfmView::MenuViewClick()
{
    MenuNavHide->setChecked(GetTag(bxBtnNavHide) == -1);
    MenuCycView->setChecked(BrowseOptions.Cycview);
    const int Mode = MyViewContent.SizeMode;
    const std::pair<QAction *, QAction *> Modes[] = {
        {MenuFitScreen, NFit_1}, {MenuOrigin, NFit_4}, {MenuFitMax, NFit_5}, {MenuFitW, NFitW1}, {MenuFitH, NFitH1}};
    for (int I = 0; I < 5; ++I) {
        Modes[I].first->setChecked(Mode == I);
        Modes[I].second->setChecked(Mode == I);
    }
    MenuZoomIn->setChecked(Mode == 5 && !NFit_2->isChecked() && !NFit_3->isChecked());
}

void TfmView::MenuSlideClick(QMenu *Menu)
{
    // Album programs and album screen savers need the outside album program; videos do not.
    const bool Album = AlbumBuilderPresent();
    const bool Saver = ScreenSaverPresent();
    for (QAction *A : Menu->actions()) {
        const QString Name = A->objectName();
        if (Name.startsWith(QLatin1String("MenuCreateExe")) || Name.startsWith(QLatin1String("MenuCreateScr")))
            A->setVisible(Album);
        else if (Name.startsWith(QLatin1String("NSaverSeparator")) || Name.startsWith(QLatin1String("MenuConfigSaver")))
            A->setVisible(Saver);
    }
}

void TfmView::MenuCommendClick(QObject *Sender)
{
    OpenSoftSignPage(GetTag(Sender));
}

void TfmView::MenuConvertToTxtClick()
{
    const TGraphic *Graphic = Image1->Picture().Graphic();
    if (Graphic && !Graphic->Empty())
        DllShowBmpToTxt(&Image1->Picture().Bitmap());
}

void TfmView::MenuCreateExeClick(QObject *Sender)
{
    const QString Name = MyViewContent.ViewInfo.FileName;
    if (!Name.isEmpty())
        ShowAlbumExeDialog(GetTag(Sender), Name);
}

void TfmView::MenuSlideGifClick()
{
    const QString Name = MyViewContent.ViewInfo.FileName;
    if (!Name.isEmpty())
        ShowGifSlideDialog(QStringList{Name});
}

void TfmView::MenuUpdateClick()
{
    ExecuteFileW(ProgramFolderPath() + QStringLiteral("OvixMan"), QStringLiteral("open"), QStringLiteral("0"),
                 QString(), 1);
}

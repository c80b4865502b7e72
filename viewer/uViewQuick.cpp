// The quick-effect lists of the right-hand panel: one-click effects described
// by "Extend/AutoEffList.ini" (and the user's "Extend/SelfEffList.ini"), each
// item showing its effect on a small tile of the shown picture.
#include "viewer/uView.h"

#include "viewer/tools/uRotate.h"

#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyImageProc.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZyWaitWindow.h"
#include "platform/forms/StartupTrace.h"
#include "platform/forms/TForm.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StringList.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uFilter.h"
#include "processing/effects/uZyCEffect.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct TQuickList {
    int Page, Tab;
    const char *Name, *Section;
    bool WithUser;
};
const TQuickList QuickLists[] = {
    {1, 0, "lvRepair", "Repair", false},   {1, 1, "lvBaseTools", "BaseTools", false},
    {1, 2, "lvAdvTools", "AdvTools", false}, {2, 0, "lvFrame", "Frame", false},
    {3, 0, "lvMeirong", "Meirong", false}, {4, 0, "lvStudio", "Studio", false},
    {4, 1, "lvLomo", "Lomo", false},       {4, 2, "lvShade", "Shade", true},
    {5, 0, "lvSelfStyle", "SelfStyle", false}, {5, 1, "lvTexture", "Texture", true},
    {5, 2, "lvOtherStyle", "OtherStyle", false},
};
const char *const TabCaptions[6][3] = {{},
                                       {"智能修复", "基本修正", "增强工具"},
                                       {"相框娱乐"},
                                       {"人像美容"},
                                       {"影楼效果", "Lomo", "渐变"},
                                       {"个性风格", "纹理化", "更多"}};

QString ExtendFolder()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Extend/");
}

bool LoadExtendPicture(TBitmap &Bitmap, const QString &Name)
{
    const QString File = ExtendFolder() + Name;
    return QFileInfo::exists(File) && LoadPictureFile(Bitmap, File, 1) && !Bitmap.Empty();
}

// Resamples Source to Width x Height, bilinear.
void ResizeTo(TBitmap &Bitmap, int Width, int Height)
{
    if (Width > 0 && Height > 0)
        ResizeGraphic(Bitmap, Width, Height, 1);
}

// Tool commands that press one of the window's tool buttons or menu items.
struct TToolControl {
    int Code;
    const char *Control;
};
constexpr TToolControl ToolControls[] = {
    // effect tool buttons
    {412, "spBtn412"}, {413, "spBtn413"}, {415, "spBtn415"}, {416, "spBtn416"}, {417, "BtnLensFlare"},
    {419, "spBtn419"}, {420, "spBtn420"}, {421, "btnRainDrop"}, {422, "BtnOilPaint"}, {423, "BtnBLG"},
    {424, "BtnLTP"}, {471, "spBtn471"}, {472, "spBtn472"}, {600, "SpeedButton95"}, {601, "SpeedButton96"},
    {602, "SpeedButton100"}, {603, "SpeedButton98"}, {604, "SpeedButton97"}, {605, "SpeedButton99"},
    {606, "SpeedButton101"}, {607, "SpeedButton20"}, {617, "NLensDistortion"}, {711, "SpeedButton51"},
    {914, "spBtn514"}, {915, "spBtn515"}, {916, "spBtn516"}, {917, "spBtn517"}, {918, "spBtn518"},
    {919, "spBtn519"}, {922, "spBtn514"},
    // menu commands
    {608, "MenuPhotoArray"}, {609, "MenuPrint"}, {610, "N82"}, {611, "N47"}, {612, "MenuBatch"},
    {613, "MenuCaptureScreen"}, {614, "NPluginManage"}, {615, "QQ1"}, {616, "MenuEmail"},
    {700, "MenuAddCard"}, {701, "MenuAddCalendar"}, {702, "N10"}, {703, "MenuAddBigHead"}, {704, "MenuAddEdge"},
    {705, "MenuAddFreeBack"}, {707, "MenuDoodle"}, {708, "MenuDrawPaint"}, {709, "MenuRecord"},
    {710, "MenuConvertToTxt"}, {713, "SpeedButton117"}, {714, "tBtnUpload"}, {715, "MenuSlideGif"},
    {716, "MenuGifDoodle"}, {717, "MenuGifWord"}, {718, "NGifAbnormality"},
    {800, "N132"}, {801, "N99"}, {802, "N63"}, {803, "MenuColoration"}, {804, "N131"}, {805, "MenuDressing"},
    {806, "N4"}, {807, "N81"}, {808, "N93"}, {809, "N95"}, {810, "N98"}, {811, "N88"}, {812, "MenuLabret"},
    {813, "N137"},
    {900, "MenuImageSize"}, {901, "MenuAdjustRGB"}, {902, "MenuRotateRandom"}, {909, "tBtnCrop"},
    {910, "MenuRecomposit"}, {911, "NExtendBorder"}, {912, "tBtnText"}, {913, "tBtnWatermark"},
};

enum : int { ItemNumber = Qt::UserRole, ItemParameter = Qt::UserRole + 1 };

} // namespace

void TfmView::CreateQuickEffectPanels()
{
    QuickEffect = std::make_unique<TZyCEffect>();
    for (int Page = 1; Page <= 5; ++Page)
        AddPageBuilder(Page, [this, Page] { CreateQuickEffectPage(Page); });
    connect(NotebookProperty, &QStackedWidget::currentChanged, this, [this] { RzPageControl1Change(); });
}

void TfmView::CreateQuickEffectPage(int Page)
{
    QWidget *PageWidget = NotebookProperty->widget(Page);
    auto *Column = static_cast<QVBoxLayout *>(PageWidget->layout());
    // The page's stretch gives way to its tab control.
    while (QLayoutItem *Item = Column->takeAt(0)) {
        delete Item->widget();
        delete Item;
    }
    Column->setContentsMargins(2, 2, 2, 2);
    auto *Tabs = new QTabWidget(PageWidget);
    Tabs->setObjectName(QStringLiteral("RzPageControl%1").arg(Page));
    Tabs->setDocumentMode(true);
    RzPageControl[Page] = Tabs;
    Column->addWidget(Tabs);
    for (int Tab = 0; Tab < 3 && TabCaptions[Page][Tab]; ++Tab) {
        auto *List = new QListWidget;
        for (const TQuickList &L : QuickLists)
            if (L.Page == Page && L.Tab == Tab)
                List->setObjectName(QString::fromLatin1(L.Name));
        List->setViewMode(QListView::IconMode);
        List->setMovement(QListView::Static);
        List->setResizeMode(QListView::Adjust);
        List->setWordWrap(true);
        // Clicks only: the keys stay with the picture.
        List->setFocusPolicy(Qt::NoFocus);
        List->setSelectionMode(QAbstractItemView::SingleSelection);
        List->setProperty("Tag", List->objectName() == QStringLiteral("lvTexture") ? 204 : 0);
        List->viewport()->installEventFilter(this);
        Tabs->addTab(List, QString::fromUtf8(TabCaptions[Page][Tab]));
    }
    // The pages whose tab is kept in the settings.
    uint8_t *Stored = Page == 1 ? &BrowseOptions.EffIndex1
                      : Page == 4 ? &BrowseOptions.EffIndex4
                      : Page == 5 ? &BrowseOptions.EffIndex5
                                  : nullptr;
    connect(Tabs, &QTabWidget::currentChanged, this, [this, Stored](int Tab) {
        if (Stored)
            *Stored = uint8_t(Tab);
        RzPageControl1Change();
    });
    // The stored tab, without making the shown list's samples again.
    if (Stored && *Stored != 0) {
        const QSignalBlocker Quiet(Tabs);
        Tabs->setCurrentIndex(std::min<int>(*Stored, 2));
        *Stored = uint8_t(Tabs->currentIndex());
    }
}

QListWidget *TfmView::VisibleQuickList() const
{
    // A page not made yet has no list to show.
    const int Page = NotebookProperty->currentIndex();
    if (Page < 1 || Page > 5 || !RzPageControl[Page])
        return nullptr;
    return qobject_cast<QListWidget *>(RzPageControl[Page]->currentWidget());
}

void TfmView::QuickPanelsAfterNextFrame()
{
    if (QuickPanelsAwaitFrame)
        return;
    QuickPanelsAwaitFrame = true;
    // Queued twice: the frame's paint and flush end first, then what they queued.
    AfterNextPaint(this, [this] {
        QTimer::singleShot(0, this, [this] {
            QuickPanelsAwaitFrame = false;
            if (std::exchange(QuickPanelsAsked, false))
                RzPageControl1Change();
        });
    });
}

void TfmView::RzPageControl1Change()
{
    if (PanelProperty->isHidden() || MyViewContent.FullScreen)
        return;
    if (QuickPanelsAwaitFrame) {
        QuickPanelsAsked = true;
        return;
    }
    BuildPropertyPage(NotebookProperty->currentIndex());
    QListWidget *List = VisibleQuickList();
    if (!List)
        return;
    // An empty list waits for the whole picture on its way rather than show
    // the stand-in's samples until then.
    QuickPanelsAwaitWhole = FFullPending && List->count() == 0;
    if (QuickPanelsAwaitWhole)
        return;
    const int Page = NotebookProperty->currentIndex();
    const int Tab = RzPageControl[Page]->currentIndex();
    const int Key = Page * 10 + Tab;
    const bool Always = Page >= 4 || (Page == 1 && Tab == 0);
    // Samples of an earlier picture (or of the picture before an edit) are made again.
    if (Always || List->count() == 0 || QuickPanelKey != Key || QuickPanelVersion != PictureVersion) {
        for (const TQuickList &L : QuickLists)
            if (L.Page == Page && L.Tab == Tab)
                BuildQuickEffectPanel(QString::fromLatin1(L.Section), List, L.WithUser);
    }
    QuickPanelKey = Page <= 3 ? Key : 0;
    QuickPanelVersion = PictureVersion;
}

void TfmView::QuickListPictureChanged()
{
    ++PictureVersion;
    if (QuickCommandRunning)
        return;
    // The rebuilt list keeps the newest step's tool code (a texture replaces a texture).
    const int LastAction = UndoList.LastAction;
    RzPageControl1Change();
    UndoList.LastAction = LastAction;
}

void TfmView::BuildQuickEffectPanel(const QString &Section, QListWidget *List, bool WithUserList)
{
    QuickEffect = std::make_unique<TZyCEffect>();
    const QString IniName = ExtendFolder() + QStringLiteral("AutoEffList.ini");
    TmhQuickIni Ini(IniName);
    const AnsiString Sect = WideToAnsi(Section);
    const int W = std::clamp(int(Ini.ReadInteger(Sect, "w", 86)), 8, 512);
    const int H = std::clamp(int(Ini.ReadInteger(Sect, "h", 68)), 8, 512);
    const int Cols = std::max(1, int(Ini.ReadInteger(Sect, "cols", 2)));
    const int OffsY = std::max(0, int(Ini.ReadInteger(Sect, "OffsY", 20)));
    const int Fit = Ini.ReadInteger(Sect, "Fit", 0);
    List->setProperty("SampleW", W);
    List->setProperty("SampleH", H);
    List->setProperty("Cols", Cols);
    List->setProperty("OffsY", OffsY);

    TBitmap Tile;
    if (Fit == 0) {
        TBitmap Loaded;
        TBitmap *From = nullptr;
        if (!Image1->isHidden() && HasStillPicture()) {
            From = &Image1->Picture().Bitmap();
        } else {
            const QString Img = AnsiToWide(Ini.ReadString(Sect, "Img", ""));
            if (!Img.isEmpty() && LoadExtendPicture(Loaded, QStringLiteral("DefPic/") + Img))
                From = &Loaded;
        }
        if (!From || From->Empty()) {
            // No picture to show the effects on: no samples of an earlier one either.
            List->clear();
            LayoutQuickEffectList(List, false);
            return;
        }
        // Covering w x h, centred, the overhang cut off.
        const double Scale = std::max(double(W) / From->Width(), double(H) / From->Height());
        const int SW = std::max(1, int(std::lround(From->Width() * Scale)));
        const int SH = std::max(1, int(std::lround(From->Height() * Scale)));
        TBitmap Source;
        // The picture is read where it is: a whole copy of a large one held the
        // window up after every picture, and doubled the memory it takes.
        try {
            SmoothResizeFrom(Source, *From, SW, SH);
        } catch (...) {
        }
        if (Source.Width() != SW || Source.Height() != SH) {
            Source.Assign(*From);
            Source.SetPixelFormat(pf24bit);
            ResizeTo(Source, SW, SH);
        }
        Tile.SetPixelFormat(pf24bit);
        Tile.SetSize(W, H);
        Tile.Canvas().Brush.Color = TColor(List->palette().color(QPalette::Base).rgb() & 0xFFFFFF);
        Tile.Canvas().FillRect(QRect(0, 0, W, H));
        Tile.Canvas().CopyRect(QRect(0, 0, W, H), Source.Canvas(), QRect((SW - W) / 2, (SH - H) / 2, W, H));
    }

    List->clear();
    List->setIconSize(QSize(W, H));
    auto AddItems = [&](TmhQuickIni &From) {
        for (int N = 0;; ++N) {
            const AnsiString Text = From.ReadString(Sect, WideToAnsi(QStringLiteral("Item%1").arg(N)), "");
            TStringList Fields;
            Fields.SetCommaText(Text);
            if (Fields.Count() < 2)
                break;
            const QString Caption = AnsiToWide(Fields[0]);
            const QString Number = AnsiToWide(Fields[1]);
            const QString Parameter = Fields.Count() > 2 ? AnsiToWide(Fields[2]) : QString();
            TBitmap Sample;
            if (Fit == 1) {
                if (!LoadExtendPicture(Sample, QStringLiteral("DefPic/%1/%2").arg(Section, Parameter)))
                    continue;
                Sample.SetPixelFormat(pf24bit);
                ResizeTo(Sample, W, H);
            } else {
                Sample.Assign(Tile);
                bool Ok = false;
                const int Value = Number.toInt(&Ok);
                try {
                    ApplyQuickEffect(Sample, Parameter, Ok ? Value : 0, true);
                } catch (...) {
                }
                Sample.SetPixelFormat(pf24bit);
                if (Sample.Width() != W || Sample.Height() != H)
                    ResizeTo(Sample, W, H);
                TCanvas &C = Sample.Canvas();
                C.Pen.Color = clWhite;
                C.MoveTo(0, 0);
                C.LineTo(W - 2, 0);
                C.LineTo(W - 2, H - 2);
                C.LineTo(0, H - 2);
                C.LineTo(0, 0);
                C.Pen.Color = TColor(0xA2A2A2);
                C.MoveTo(0, H - 1);
                C.LineTo(W - 1, H - 1);
                C.LineTo(W - 1, 0);
            }
            auto *Item = new QListWidgetItem(QIcon(QPixmap::fromImage(Sample.ToQImage())), Caption);
            Item->setData(ItemNumber, Number);
            Item->setData(ItemParameter, Parameter);
            Item->setSizeHint(QSize());
            List->addItem(Item);
        }
    };
    AddItems(Ini);
    const QString UserName = ExtendFolder() + QStringLiteral("SelfEffList.ini");
    if (WithUserList && QFileInfo::exists(UserName)) {
        try {
            TmhQuickIni User(UserName);
            AddItems(User);
        } catch (...) {
        }
    }
    LayoutQuickEffectList(List, false);
}

void TfmView::LayoutQuickEffectList(QListWidget *List, bool ForWidth)
{
    const int W = List->property("SampleW").toInt(), H = List->property("SampleH").toInt();
    if (W <= 0 || H <= 0)
        return;
    int Cols = std::max(1, List->property("Cols").toInt());
    int CellWidth = W + (W > 55 ? 5 : 9);
    if (ForWidth) {
        Cols = std::max(1, (List->width() - 10) / (W + 5));
        CellWidth = W + 5;
    }
    const int CellHeight = H + List->property("OffsY").toInt();
    List->setGridSize(QSize(CellWidth, CellHeight));
    List->setProperty("LayoutCols", Cols);
    List->setMinimumWidth(std::min(Cols * CellWidth + 12, 240));
    UndoList.LastAction = 0;
}

void TfmView::RelayoutQuickEffectList()
{
    if (QListWidget *List = VisibleQuickList())
        LayoutQuickEffectList(List, true);
}

bool TfmView::QuickListEvent(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::MouseButtonPress)
        return false;
    for (int Page = 1; Page <= 5; ++Page) {
        if (!RzPageControl[Page])
            continue;
        for (int Tab = 0; Tab < RzPageControl[Page]->count(); ++Tab) {
            auto *List = qobject_cast<QListWidget *>(RzPageControl[Page]->widget(Tab));
            if (List && List->viewport() == Watched) {
                QListWidgetItem *Item = List->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint());
                lvBaseToolsMouseDown(List, Item);
                return true;
            }
        }
    }
    return false;
}

void TfmView::lvBaseToolsMouseDown(QListWidget *List, QListWidgetItem *Item)
{
    if (!HasStillPicture() || !Item)
        return;
    bool &Running = EffectRunningFlag();
    if (TryBeginEffect(Running))
        return;
    bool Ok = false;
    int Number = Item->data(ItemNumber).toString().trimmed().toInt(&Ok);
    if (!Ok)
        Number = 0;
    const QString Parameter = Item->data(ItemParameter).toString();
    const bool Wait = (Number >= 1 && Number <= 399) || Number == 515 || (Number >= 903 && Number <= 908);
    if (Wait)
        ShowWaitMessage(WideToAnsi(QStringLiteral("正在进行“") + Item->text() + QStringLiteral("”处理，请稍候...")));
    const bool Menu = Number == 920 || Number == 921;
    const int Tag = List->property("Tag").toInt();
    std::unique_ptr<TBitmap> Copy;
    bool Done = false;
    QuickCommandRunning = true;
    try {
        QuickEffect = std::make_unique<TZyCEffect>();
        TBitmap &Picture = Image1->Picture().Bitmap();
        Picture.SetPixelFormat(pf24bit);
        if (Tag == 204 && Number < 400 && UndoList.LastAction == 204)
            UndoStep(UndoList, Picture);
        QRect Area(0, 0, Picture.Width(), Picture.Height());
        if (Number < 400 && HasSelection) {
            GetSelectionRect(Area);
            Copy = std::make_unique<TBitmap>();
            Copy->SetPixelFormat(pf24bit);
            Copy->SetSize(Area.width(), Area.height());
            Copy->Canvas().CopyRect(QRect(0, 0, Area.width(), Area.height()), Picture.Canvas(), Area);
        }
        TBitmap &Work = Copy ? *Copy : Picture;
        if (Number >= 400)
            Done = RunToolCommand(Work, Parameter, Number);
        else {
            ApplyQuickEffect(Work, Parameter, Number, false);
            Done = true;
        }
        if (Done) {
            if (!Menu)
                HideWaitMessage();
            if (Copy)
                Picture.Canvas().CopyRect(Area, Copy->Canvas(), QRect(0, 0, Area.width(), Area.height()));
            Image1->InvalidateCache();
            // A turn changes the size: the status bar shows the new one.
            ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
            PushUndoStep(UndoList, Picture, Tag);
        }
    } catch (...) {
    }
    QuickCommandRunning = false;
    List->clearSelection();
    if (!Menu && Wait)
        HideWaitMessage();
    EndEffectBusy();
    Running = false;
    // The samples show the edited picture (the clicked list may be made anew).
    if (Done) {
        const int LastAction = UndoList.LastAction;
        RzPageControl1Change();
        UndoList.LastAction = LastAction;
    }
}

bool TfmView::ApplyQuickEffect(TBitmap &Bitmap, const QString &Parameter, int Number, bool Sample)
{
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0)
        return false;
    std::unique_ptr<TZyImageProc> LocalProc;
    auto Proc = [&]() -> TZyImageProc & {
        if (ImageProc)
            return *ImageProc;
        if (!LocalProc)
            LocalProc = std::make_unique<TZyImageProc>();
        return *LocalProc;
    };
    TZyCEffect &Effect = *QuickEffect;
    switch (Number) {
    case 100: AutoRepairPhoto(Bitmap); break;
    case 101: AutoFillLight(Bitmap); break;
    case 102: AutoColorLevels(Bitmap, 25); break;
    case 103: AutoColorLevels(Bitmap, -25); break;
    case 104: Proc().AutoSharpen(Bitmap); break;
    case 106: Dehaze(Bitmap, 50); break;
    case 107: Proc().AutoEnhance(Bitmap, 3); break;
    case 110: Proc().AutoEnhance(Bitmap, 1); break;
    case 111: Proc().AutoEnhance(Bitmap, 2); break;
    case 113: Proc().AutoEnhance(Bitmap, 4); break;
    case 108: AutoColorBalance(Bitmap, 100); break;
    case 109: AutoLevels(Bitmap); break;
    case 112: Proc().AutoLevels(Bitmap); break;
    case 114:
        if (W < 800 && H < 800)
            MedianFilter3x3(Bitmap, true);
        else
            MedianFilter5x5(Bitmap, true);
        break;
    case 115:
    case 515:
    case 516: {
        TBitmap Turned;
        Turned.Assign(Bitmap);
        Proc().AutoStraighten(Turned, Number == 516);
        if (Turned.Width() >= W && Turned.Height() >= H)
            Bitmap.Canvas().CopyRect(QRect(0, 0, W, H), Turned.Canvas(),
                                     QRect((Turned.Width() - W) / 2, (Turned.Height() - H) / 2, W, H));
        else
            Bitmap.Assign(Turned);
        break;
    }
    case 116: ApplyThermalColors(Bitmap); break;
    case 117: ApplyReversalFilm(Bitmap, 30, 0, 0, 0, 200); break;
    case 200: MakePencilSketch(Bitmap); break;
    case 201:
    case 422: Effect.OilPaint(Bitmap, std::clamp((W + H) / 320, 4, 12)); break;
    case 202: ThresholdBlackWhite(Bitmap); break;
    case 203: EmbossBitmap(Bitmap, 135, 1, 1); break;
    case 204: EmbossBitmap(Bitmap, 135, 1, 0); break;
    case 205:
        EffectImageCommand.store(&HostImageCommand);
        ApplyRippleInEllipse(Bitmap, 50, 50, 100, 100, 25, true);
        break;
    case 206: {
        const double M = std::max(W / 300, 5) / 3 + 1;
        ApplyWave(Bitmap, nullptr, M, M, M);
        break;
    }
    case 207: ApplySwirl(Bitmap, int(std::nearbyint((W + H) / 11.0))); break;
    case 208: ApplyFrostedGlass(Bitmap, 5, nullptr); break;
    case 209: {
        TBitmap Texture;
        if (!LoadExtendPicture(Texture, QStringLiteral("EffLib/interTexture.gif")))
            return false;
        Texture.SetPixelFormat(pf24bit);
        ApplyInterweave(Bitmap, Texture, 25, 8, clBlack, Random(100), Random(100));
        break;
    }
    case 210: ScatterPuzzle(Bitmap, 65, 30, clBlack); break;
    case 211: {
        const int Cell = std::max(W / 50, 2) + 3;
        Pixelate(Bitmap, Cell, Cell);
        break;
    }
    case 212:
    case 412: ApplyScanLines(Bitmap, 0, 70, 1, 1, 1, clBlack); break;
    case 213:
    case 413: ApplyMirrorRipple(Bitmap, 0, 0, -1, -1, 30); break;
    case 214: ApplyMirrorRipple(Bitmap, 0, 1, -1, -1, 30); break;
    case 215:
    case 415: Proc().BumpMap(Bitmap, -1, -1, 0, TColor(0x0093FF)); break;
    case 216:
    case 416: MotionBlur(Bitmap, 45, std::max(10, W / 30)); break;
    case 217: SpinBlur(Bitmap, 12); break;
    case 218: ZoomBlur(Bitmap, 10); break;
    case 219:
    case 419: AddRainStreaks(Bitmap, 55, 30, 20, false); break;
    case 220:
    case 420: AddRaindrops(Bitmap, 55, 10, 5, 20, 30, 1); break;
    case 221: {
        TBitmap Texture;
        if (!LoadExtendPicture(Texture, QStringLiteral("Texture/") + Parameter))
            return false;
        Texture.SetPixelFormat(pf24bit);
        const int BoxHeight = ViewBoxSize().height();
        if (!Sample && BoxHeight > 0 && H > BoxHeight) {
            const int TW = std::min(int(std::lround(double(Texture.Width()) * H / BoxHeight)), 5 * Texture.Width());
            const int TH = std::max(1, int(std::lround(double(Texture.Height()) * TW / Texture.Width())));
            ResizeTo(Texture, TW, TH);
        } else if (Texture.Width() > 2 * W || Texture.Height() > 2 * H) {
            const double F = std::min(2.0 * W / Texture.Width(), 2.0 * H / Texture.Height());
            ResizeTo(Texture, std::max(1, int(std::lround(Texture.Width() * F))),
                     std::max(1, int(std::lround(Texture.Height() * F))));
        }
        OverlayTiledTexture(Bitmap, Texture);
        break;
    }
    case 222: AddMonoNoise(Bitmap, 80); break;
    case 223:
    case 266: AddColorNoise(Bitmap, 80); break;
    case 224: ApplyElevationMap(Bitmap, 10); break;
    case 225: JitterRowsHorizontally(Bitmap, int(std::nearbyint(std::max(W, 600) / 200.0))); break;
    case 226: JitterColumnsVertically(Bitmap, int(std::nearbyint(std::max(H, 600) / 200.0))); break;
    case 227: ApplyFishEye(Bitmap, 1.0); break;
    case 228:
    case 229: {
        TBitmap Shade;
        if (!LoadExtendPicture(Shade, QStringLiteral("Shade/") + Parameter))
            return false;
        Shade.SetPixelFormat(pf24bit);
        if (Number == 229)
            ConvertToGrayscale(Bitmap, 0);
        OverlayBitmapStretched(Bitmap, Shade);
        break;
    }
    case 250: ColdToneEffect(Bitmap); break;
    case 251: OldPhotoEffect(Bitmap); break;
    case 252: BlueToneEffect(Bitmap); break;
    case 253: ApplyPurplePhoto(Bitmap); break;
    case 254: ApplyColorOverlayTone(Bitmap, 119, 60, 100); break;
    case 255: ApplyColorOverlayTone(Bitmap, 24, 85, 126); break;
    case 256: ApplyColorOverlayTone(Bitmap, 46, 129, 87); break;
    case 257: ApplyColorOverlayTone(Bitmap, 98, 46, 128); break;
    case 258: ApplyColorOverlayTone(Bitmap, 103, 118, 77); break;
    case 259: ApplySoftLightTone(Bitmap, 99, 130, 91); break;
    case 260: SepiaToneEffect(Bitmap); break;
    case 261: BeautifyPortrait(Bitmap, 5, -10); break;
    case 262: ApplyGhostEffect(Bitmap); break;
    case 263:
    case 273: {
        TBitmap Mask;
        if (!LoadExtendPicture(Mask, Number == 263 ? QStringLiteral("DefPic/Lomo.jpg")
                                                   : QStringLiteral("DefPic/YellowLomo.jpg")))
            return false;
        Mask.SetPixelFormat(pf24bit);
        ResizeTo(Mask, W, H);
        if (Number == 263)
            ApplyLomoVignette(Bitmap, Mask);
        else
            ApplyYellowLomoVignette(Bitmap, Mask);
        break;
    }
    case 264: ConvertToGrayscale(Bitmap, 0); break;
    case 265: InvertBitmapArea(Bitmap); break;
    case 267: ApplySolarize(Bitmap); break;
    case 268: SquareChannels(Bitmap); break;
    case 269: SubtractOtherChannels(Bitmap); break;
    case 270: CrossMultiplyChannels(Bitmap); break;
    case 271:
    case 471: {
        const int Angle = 60 + Random(120);
        ShiftHue(Bitmap, Random(2) == 0 ? Angle : -Angle);
        break;
    }
    case 272:
    case 472: ApplySoftFocus(Bitmap, 10, 30, 100); break;
    case 274: ApplyAgedMonoTone(Bitmap); break;
    case 275: SwapRedGreen(Bitmap); break;
    case 276: SwapRedBlue(Bitmap); break;
    case 277: SwapBlueGreen(Bitmap); break;
    case 278: ApplySoftGlow(Bitmap, 8, 1); break;
    case 279: ApplyGlassSphere(Bitmap, W / 2, H / 2, 1.5); break;
    case 300:
    case 423: Effect.GlassTiles(Bitmap, std::max(5, H / 16), 45, std::min(H / 256, 10) + 3); break;
    case 301: Effect.Dilate(Bitmap, std::min(H / 512, 10) + 2); break;
    case 302: Effect.Erode(Bitmap, std::min(H / 512, 10) + 2); break;
    case 303:
    case 424: Effect.Cubism(Bitmap, W < 100 ? 3 : W / 50 + 1, 2.5); break;
    case 417: {
        const int M = std::min(W, H);
        Effect.LensFlare(Bitmap, QPoint(W - M / 4, M / 4), 13);
        break;
    }
    case 421: Effect.WaterDrops(Bitmap, 20, 0, false, 20); break;
    default:
        break;
    }
    return true;
}

bool TfmView::RunToolCommand(TBitmap &Bitmap, const QString &Parameter, int Number)
{
    Q_UNUSED(Parameter);
    std::unique_ptr<TZyImageProc> LocalProc;
    TZyImageProc *Proc = ImageProc;
    if (!Proc) {
        LocalProc = std::make_unique<TZyImageProc>();
        Proc = LocalProc.get();
    }
    switch (Number) {
    case 515:
    case 516:
    case 908:
        if (Proc->AutoStraighten(Bitmap, Number == 516) == 1)
            return true;
        HideWaitMessage();
        ShowInfoBox(QStringLiteral("该图不需要进行旋转操作！"));
        return false;
    // The exact turns and flips keep a 32-bit picture's alpha.
    case 903:
    case 904:
    case 905:
    case 906:
    case 907: {
        static const int Kinds[] = {1, 3, 2, 4, 5};
        const int Kind = Kinds[Number - 903];
        if (!RotatePicture(QString(), Bitmap, 0, Kind))
            return false;
        UndoList.Turn = AddPictureTurn(UndoList.Turn, Kind);
        return true;
    }
    case 920:
        ::SetTag(PopFastSetRatioWH, 1);
        PopFastSetRatioWH->popup(QCursor::pos());
        return false;
    case 921:
        PopupAutoExtend->popup(QCursor::pos());
        return false;
    default:
        break;
    }
    HideWaitMessage();
    if (QObject *Control = ToolCommandControl(Number)) {
        PressToolControl(Control);
    } else if (Number == 805) {
        // "彩妆": the stamp window's make-up mode has no control of its own here.
        QTimer::singleShot(0, this, [this] { MenuStampClick(2); });
    }
    return false;
}

QObject *TfmView::ToolCommandControl(int Number)
{
    // The pages' tool buttons among them.
    EnsurePropertyPages();
    for (const TToolControl &T : ToolControls) {
        if (T.Code != Number)
            continue;
        const QString Name = QString::fromLatin1(T.Control);
        if (auto *Action = findChild<QAction *>(Name))
            return Action;
        return findChild<QAbstractButton *>(Name);
    }
    return nullptr;
}

void TfmView::PressToolControl(QObject *Control)
{
    if (OnPressToolControl) {
        OnPressToolControl(Control);
        return;
    }
    // After the click's own effect guard is released: the control's tool
    // takes the guard itself. The tools check the picture themselves, so a
    // menu item's enabled state (set when its menu last opened) is not asked.
    QTimer::singleShot(0, this, [Target = QPointer<QObject>(Control)] {
        if (auto *Action = qobject_cast<QAction *>(Target.data()))
            emit Action->triggered(Action->isChecked());
        else if (auto *Button = qobject_cast<QAbstractButton *>(Target.data()))
            emit Button->clicked(Button->isChecked());
    });
}

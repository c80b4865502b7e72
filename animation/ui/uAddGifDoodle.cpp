#include "animation/ui/uAddGifDoodle.h"

#include "animation/uGif.h"
#include "animation/uGifDoodleCompose.h"
#include "animation/ui/uGifWindow.h"
#include "animation/ui/uStorePage.h"
#include "animation/ui/uGifSetSize.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uGifWord.h"
#include "animation/ui/uPreviewPic.h"
#include "core/mhQuickIni.h"
#include "core/uServiceConfig.h"
#include "online/uServiceConfig.h"
#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uShellFolderTree.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZySkin.h"
#include "online/uCopyToQQ.h"
#include "decorate/uFrameCatalogue.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"
#include "platform/classes/SmallFile.h"
#include "platform/classes/Streams.h"
#include "platform/files/FileErrors.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/Rounding.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QDir>
#include <cerrno>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char *const Section = "GifDoodle";



constexpr int FileRole = Qt::UserRole + 1;

} // namespace

TfmAddGifDoodle::TfmAddGifDoodle(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmAddGifDoodle"));
    SetCaption(QStringLiteral("动画涂鸦"));
    auto Clock = std::make_shared<QElapsedTimer>();
    Clock->start();
    TickCount = [Clock] { return Clock->elapsed() + 100000; };

    auto *Client = new QWidget(this);
    auto *Root = new QVBoxLayout(Client);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);
    auto Tool = [Client](const char *Name, const QString &Caption, const QString &Hint = QString()) {
        return MakeGifTool(Client, Name, Caption, Hint);
    };
    auto Button = [Client](const char *Name, const QString &Caption, const QString &Hint = QString()) {
        auto *B = new QPushButton(Caption, Client);
        B->setObjectName(QLatin1String(Name));
        if (!Hint.isEmpty())
            B->setToolTip(Hint);
        return B;
    };

    auto *Columns = new QHBoxLayout;
    Columns->setSpacing(0);
    // ---- picture ----
    auto *Left = new QVBoxLayout;
    Left->setContentsMargins(4, 4, 4, 4);
    PanelImg = MakeGifPicturePanel(Client, this);
    PanelImg->setFocusPolicy(Qt::ClickFocus);
    ImageView = new QLabel(PanelImg);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setScaledContents(true);
    Left->addWidget(PanelImg, 1);
    auto *Buttons = new QHBoxLayout;
    lblDoodleSize = new QLabel(QStringLiteral("100%"), Client);
    lblDoodleSize->setObjectName(QStringLiteral("lblDoodleSize"));
    lblDoodleSize->setMinimumWidth(40);
    cbDoodleSize = new QSlider(Qt::Horizontal, Client);
    cbDoodleSize->setObjectName(QStringLiteral("cbDoodleSize"));
    cbDoodleSize->setRange(10, 300);
    cbDoodleSize->setSingleStep(30);
    cbDoodleSize->setPageStep(30);
    cbDoodleSize->setValue(100);
    cbDoodleSize->setFixedWidth(180);
    Buttons->addWidget(new QLabel(QStringLiteral("大小"), Client));
    Buttons->addWidget(cbDoodleSize);
    Buttons->addWidget(lblDoodleSize);
    Buttons->addStretch();
    BtnPreview = Button("BtnPreview", QStringLiteral("预览"));
    BtnDelete = Button("BtnDelete", QStringLiteral("删除"), QStringLiteral("删除选中内容"));
    BtnSave = Button("BtnSave", QStringLiteral("保存"));
    BtnClose = Button("BtnClose", QStringLiteral("返回"));
    for (QPushButton *B : {BtnPreview, BtnDelete, BtnSave, BtnClose})
        Buttons->addWidget(B);
    Left->addLayout(Buttons);
    Columns->addLayout(Left, 1);

    // ---- material ----
    auto *Material = new QVBoxLayout;
    Material->setContentsMargins(0, 4, 4, 4);
    auto *Sources = new QHBoxLayout;
    tBtnLocal = Tool("tBtnLocal", QStringLiteral("本地素材"), QStringLiteral("使用本地动画素材"));
    tBtnOnline = Tool("tBtnOnline", QStringLiteral("在线素材"), QStringLiteral("使用在线动画素材"));
    for (QToolButton *B : {tBtnLocal, tBtnOnline}) {
        B->setCheckable(true);
        B->setAutoExclusive(true);
        Sources->addWidget(B);
    }
    Sources->addStretch();
    Material->addLayout(Sources);
    PanelLocal = new QWidget(Client);
    PanelLocal->setObjectName(QStringLiteral("PanelLocal"));
    auto *LocalLayout = new QVBoxLayout(PanelLocal);
    LocalLayout->setContentsMargins(0, 0, 0, 0);
    VET = new TShellFolderTree(PanelLocal);
    VET->setObjectName(QStringLiteral("VET"));
    // The stickers' own folder: the shipped ones and those installed from the store.
    QDir().mkpath(LocalMaterialFolder());
    VET->SetRootCustom(LocalMaterialFolder());
    LocalLayout->addWidget(VET, 1);
    MyFileLB = new QListWidget(PanelLocal);
    MyFileLB->setObjectName(QStringLiteral("MyFileLB"));
    MyFileLB->setViewMode(QListView::IconMode);
    MyFileLB->setIconSize(QSize(72, 54));
    MyFileLB->setGridSize(QSize(84, 66));
    MyFileLB->setResizeMode(QListView::Adjust);
    MyFileLB->setMovement(QListView::Static);
    MyFileLB->setStyleSheet(QStringLiteral("QListWidget::item { border: 1px dotted rgb(224, 224, 224); }"));
    LocalLayout->addWidget(MyFileLB, 2);
    Material->addWidget(PanelLocal, 1);
    Browser = CreateStorePlace(Client);
    Material->addWidget(Browser, 1);
    auto *MaterialBox = new QWidget(Client);
    MaterialBox->setFixedWidth(320);
    MaterialBox->setLayout(Material);
    Columns->addWidget(MaterialBox);
    Root->addLayout(Columns, 1);

    // ---- status bar ----
    QHBoxLayout *Row = nullptr;
    QWidget *Status = MakeGifStatusBar(Client, Row);
    stPanel2 = new QLabel(Status);
    stPanel2->setObjectName(QStringLiteral("stPanel2"));
    Row->addWidget(stPanel2);
    tBtnCrop = Tool("tBtnCrop", QStringLiteral("裁剪"), QStringLiteral("按标准尺寸自动裁剪"));
    tBtnBest = Tool("tBtnBest", QStringLiteral("最佳"), QStringLiteral("最佳动画大小，不超过520*520"));
    tBtnSetSize = Tool("tBtnSetSize", QStringLiteral("调整大小"), QStringLiteral("调整动画大小"));
    tBtnMax = Tool("tBtnMax", QStringLiteral("最大"), QStringLiteral("最大动画大小，不超过1200*1200"));
    for (QToolButton *B : {tBtnCrop, tBtnBest, tBtnSetSize, tBtnMax})
        Row->addWidget(B);
    stPanel1 = new QLabel(Status);
    stPanel1->setObjectName(QStringLiteral("stPanel1"));
    stPanel1->setMinimumWidth(240);
    Row->addWidget(stPanel1, 1);
    tBtnPlace = Tool("tBtnPlace", QStringLiteral("定位"), QStringLiteral("快速定位"));
    tBtnQQ = Tool("tBtnQQ", QStringLiteral("QQ分享"), QStringLiteral("分享到QQ"));
    Row->addWidget(tBtnPlace);
    Row->addWidget(tBtnQQ);
    Gauge = new QProgressBar(Status);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setTextVisible(false);
    Gauge->hide();
    Row->addWidget(Gauge, 1);
    Root->addWidget(Status);

    BtnCancel = Button("BtnCancel", QStringLiteral("取消"));
    BtnCancel->setFixedSize(0, 0);
    SetCancelButton(BtnCancel);
    setCentralWidget(Client);

    PopAutoCrop = MakeGifCropMenu(this, [this](int W, int H) { CropToSize(W, H); });
    PopPlace = new QMenu(this);
    PopPlace->setObjectName(QStringLiteral("PopPlace"));
    int Where = 0;
    for (const char *Caption : {"居中", "左上角", "左下角", "右上角", "右下角"}) {
        QAction *Item = PopPlace->addAction(QString::fromUtf8(Caption));
        connect(Item, &QAction::triggered, this, [this, Where] { PlaceSticker(Where); });
        ++Where;
    }

    connect(tBtnLocal, &QToolButton::clicked, this, [this] {
        FLocalChosen = true;
        ShowMaterialSource(true);
    });
    connect(tBtnOnline, &QToolButton::clicked, this, [this] {
        FLocalChosen = false;
        ShowMaterialSource(false);
    });
    VET->OnChange = [this](TShellFolderTree *) { FillMaterialList(VET->SelectedPath()); };
    connect(MyFileLB, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { AddSticker(Item->data(FileRole).toString()); });
    connect(BtnPreview, &QPushButton::clicked, this, [this] { ComposeClick(-1); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { ComposeClick(0); });
    connect(tBtnQQ, &QToolButton::clicked, this, [this] { ComposeClick(2); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { DeleteSticker(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(tBtnBest, &QToolButton::clicked, this, [this] { MakeBasePicture(520); });
    connect(tBtnMax, &QToolButton::clicked, this, [this] { MakeBasePicture(1200); });
    connect(tBtnSetSize, &QToolButton::clicked, this, [this] { SetSizeClick(); });
    connect(tBtnCrop, &QToolButton::clicked, this,
            [this, Status] { PopAutoCrop->popup(Status->mapToGlobal(QPoint(tBtnCrop->x(), 0))); });
    connect(tBtnPlace, &QToolButton::clicked, this,
            [this, Status] { PopPlace->popup(Status->mapToGlobal(QPoint(tBtnPlace->x(), 0))); });
    connect(cbDoodleSize, &QSlider::valueChanged, this,
            [this](int Value) { lblDoodleSize->setText(QStringLiteral("%1%").arg(Value)); });
    connect(cbDoodleSize, &QSlider::sliderReleased, this, [this] { DoodleSizeChanged(); });
    connect(cbDoodleSize, &QSlider::actionTriggered, this, [this](int Action) {
        if (Action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, [this] { DoodleSizeChanged(); }, Qt::QueuedConnection);
    });
    resize(960, 620);
}

TfmAddGifDoodle::~TfmAddGifDoodle()
{
    for (TDoodleStickerView &S : Stickers)
        S.Control->StopAnimation();
}

// ---- settings and material ----

void TfmAddGifDoodle::ReadSettings()
{
    TmhQuickIni Ini(ProgramFolderWithSlash() + QStringLiteral("Ovix2.ini"));
    FLocalChosen = Ini.ReadBool(Section, "Local", false);
    // Without a configured store the window opens on the local stickers; the
    // remembered choice stays for when one is set.
    const bool Local = FLocalChosen || !OnlineServiceConfigured(TOnlineService::osStore);
    (Local ? tBtnLocal : tBtnOnline)->setChecked(true);
    // The folder of the last time, else the first kind of sticker (the list follows the tree).
    const QString Dir = AnsiToWide(Ini.ReadString(Section, "Dir", ""));
    if (Dir.isEmpty() || !VET->SelectPath(Dir)) {
        const QString Root = LocalMaterialFolder();
        const QStringList Kinds = QDir(Root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        VET->SelectPath(Kinds.isEmpty() ? Root : Root + QLatin1Char('/') + Kinds.first());
    }
    ShowMaterialSource(Local);
}

QString TfmAddGifDoodle::LocalMaterialFolder()
{
    return ProgramFolderWithSlash() + QStringLiteral("gif/Effect");
}

void TfmAddGifDoodle::WriteSettings()
{
    TmhQuickIni Ini(ProgramFolderWithSlash() + QStringLiteral("Ovix2.ini"));
    Ini.WriteBool(Section, "Local", FLocalChosen);
    Ini.WriteString(Section, "Dir", WideToAnsiPath(VET->SelectedPath()));
}

void TfmAddGifDoodle::ShowMaterialSource(bool Local)
{
    (Local ? tBtnLocal : tBtnOnline)->setChecked(true);
    PanelLocal->setVisible(Local);
    Browser->setVisible(!Local);
    if (Local)
        stPanel2->clear();
    else
        OpenStorePage();
    UpdateHint();
}

void TfmAddGifDoodle::FillMaterialList(const QString &Folder)
{
    MyFileLB->clear();
    if (Folder.isEmpty())
        return;
    const QFileInfoList Files = QDir(Folder).entryInfoList({QStringLiteral("*.gif"), QStringLiteral("*.GIF")},
                                                         QDir::Files, QDir::Name);
    for (const QFileInfo &Info : Files) {
        const QString File = Info.absoluteFilePath();
        if (GetGifFrameCount(File) <= 1)
            continue;
        TBitmap Thumb;
        QIcon Icon;
        if (LoadPictureForBox(File, Thumb, 72, 54) && !Thumb.Empty()) {
            FitBitmapToBox(Thumb, 72, 54, clWhite, true);
            Icon = QIcon(QPixmap::fromImage(Thumb.ToQImage()));
        }
        auto *Item = new QListWidgetItem(Icon, QString(), MyFileLB);
        Item->setToolTip(Info.fileName());
        Item->setData(FileRole, File);
    }
}

void TfmAddGifDoodle::UpdateHint()
{
    ImageView->setToolTip(QStringLiteral("移动动效：鼠标左键按住动效移动\n") + stPanel2->text());
}

// ---- picture size ----

double TfmAddGifDoodle::DisplayScale() const
{
    return ImageView->width() > 0 ? double(BasePicture.Width()) / ImageView->width() : 1.0;
}

void TfmAddGifDoodle::MakeBasePicture(int Box)
{
    int W = 0, H = 0;
    if (SourcePicture.Empty() || !FitGraphicSize(SourcePicture, Box, Box, W, H) || W < 1 || H < 1)
        return;
    TBitmap Source;
    Source.Assign(SourcePicture);
    Source.SetPixelFormat(pf24bit);
    SafeSmoothResize(Source, BasePicture, W, H, 1);
    BasePicture.SetPixelFormat(pf24bit);
    LayoutImageView();
    ShowStatus();
    ShowSelectedSize();
}

void TfmAddGifDoodle::CropToSize(int Width, int Height)
{
    if (Width <= 0 || Height <= 0 || BasePicture.Empty())
        return;
    if (!CropToAspectRatio(BasePicture, Width, Height, false))
        return;
    int W = 0, H = 0;
    if (FitGraphicSize(BasePicture, Width, Height, W, H))
        ResizeGraphic(BasePicture, W, H, 1);
    BasePicture.SetPixelFormat(pf24bit);
    LayoutImageView();
    ShowStatus();
    ShowSelectedSize();
}

void TfmAddGifDoodle::SetSizeClick()
{
    const int Max = std::min(std::max(SourcePicture.Width(), SourcePicture.Height()), 1200);
    const int Value = std::max(BasePicture.Width(), BasePicture.Height());
    const QPoint At = stPanel1->mapToGlobal(QPoint(0, 0));
    const int D = ShowGifSetSize(Max, Value, At.x() - 40, At.y() - 65);
    if (D != 0 && D != Value)
        MakeBasePicture(D);
}

void TfmAddGifDoodle::LayoutImageView()
{
    if (BasePicture.Empty())
        return;
    int W = BasePicture.Width(), H = BasePicture.Height();
    const int Bw = std::max(PanelImg->width() - 4, 1), Bh = std::max(PanelImg->height() - 4, 1);
    if (W > Bw || H > Bh)
        FitGraphicSize(BasePicture, Bw, Bh, W, H);
    ImageView->setGeometry((PanelImg->width() - W) / 2, (PanelImg->height() - H) / 2, std::max(W, 1), std::max(H, 1));
    ImageView->setPixmap(QPixmap::fromImage(BasePicture.ToQImage()));
    ImageView->lower();
}

// ---- stickers ----

int TfmAddGifDoodle::IndexOf(const QObject *Control) const
{
    for (size_t I = 0; I < Stickers.size(); ++I)
        if (Stickers[I].Control == Control)
            return int(I);
    return -1;
}

QRect TfmAddGifDoodle::StickerPlace(const TDoodleStickerView &S) const
{
    const double R = DisplayScale();
    const QPoint At = S.Control->pos() - ImageView->pos();
    return QRect(RoundEven(At.x() * R), RoundEven(At.y() * R), RoundEven(S.Control->width() * R),
                 RoundEven(S.Control->height() * R));
}

void TfmAddGifDoodle::ShowStatus()
{
    stPanel1->setText(QStringLiteral("添加动效：%1个，合成动画：%2*%3")
                          .arg(Stickers.size())
                          .arg(BasePicture.Width())
                          .arg(BasePicture.Height()));
}

void TfmAddGifDoodle::ShowSelectedSize()
{
    if (Selected < 0 || Selected >= int(Stickers.size()) || ImageView->width() < 1)
        return;
    const TDoodleStickerView &S = Stickers[size_t(Selected)];
    const int GifWidth = std::max(S.Gif->ScreenWidth(), 1);
    const int Value = RoundEven(double(BasePicture.Width()) * S.Control->width() * 100.0 /
                                (double(GifWidth) * ImageView->width()));
    const QSignalBlocker Quiet(cbDoodleSize);
    cbDoodleSize->setValue(Value);
    lblDoodleSize->setText(QStringLiteral("%1%").arg(cbDoodleSize->value()));
}

namespace {
// A sticker is a small animation; more than this is not one.
constexpr int64_t StickerFileLimit = 64 * 1024 * 1024;
} // namespace

bool TfmAddGifDoodle::AddSticker(const QString &File)
{
    const qint64 Now = TickCount();
    if (Now - LastAddTime < 1000)
        return false;
    // The sticker is read once: both pictures come from its bytes. A pipe or an
    // empty file under its name is said; a missing one adds nothing.
    QByteArray Bytes;
    if (const int Error = ReadSmallFile(File, StickerFileLimit, Bytes)) {
        if (Error != ENOENT)
            ShowInfoBox(QStringLiteral("无法读取动效图片：%1").arg(FileReadErrorText(Error)));
        return false;
    }
    auto Gif = std::make_shared<TAnimGifImage>();
    auto Shown = std::make_unique<TGifPicture>();
    try {
        TCustomMemoryStream GifBytes(Bytes.constData(), Bytes.size());
        Gif->LoadFromStream(GifBytes);
        TCustomMemoryStream ShownBytes(Bytes.constData(), Bytes.size());
        Shown->LoadFromStream(ShownBytes);
        if (Gif->FrameCount() < 1 || Gif->ScreenWidth() < 1 || Shown->Empty())
            return false;
    } catch (...) {
        return false;
    }
    // A click on another material replaces the newest sticker while it is
    // untouched.
    if (!Moved && Selected >= 0 && Selected == int(Stickers.size()) - 1 && cbDoodleSize->value() == 100) {
        delete Stickers.back().Control;
        Stickers.pop_back();
        Selected = -1;
    }
    for (TDoodleStickerView &S : Stickers)
        S.Control->StopAnimation();
    auto *Control = new TGifView(PanelImg);
    Control->setObjectName(QStringLiteral("Gif_%1").arg(++StickerNumber));
    const double R = DisplayScale();
    Control->resize(std::max(1, RoundEven(Gif->ScreenWidth() / R)), std::max(1, RoundEven(Gif->ScreenHeight() / R)));
    Control->SetGif(std::move(Shown));
    Control->SetCornerTransparent(Gif->Transparent());
    Control->setCursor(Qt::SizeAllCursor);
    Control->setToolTip(QStringLiteral("鼠标左键拖动调整位置"));
    Control->installEventFilter(this);
    TDoodleStickerView S;
    S.Control = Control;
    S.Path = File;
    for (int I = 0; I < Gif->FrameCount(); ++I)
        S.Delays.push_back(Gif->FrameAt(I)->Delay);
    S.Gif = std::move(Gif);
    Stickers.push_back(std::move(S));
    Selected = int(Stickers.size()) - 1;
    {
        const QSignalBlocker Quiet(cbDoodleSize);
        cbDoodleSize->setValue(100);
        lblDoodleSize->setText(QStringLiteral("100%"));
    }
    Control->move((PanelImg->width() - Control->width()) / 2, (PanelImg->height() - Control->height()) / 2);
    Control->show();
    Control->raise();
    Control->StartAnimation();
    EvenOutStickerDelays();
    ShowStatus();
    LastAddTime = Now;
    Moved = false;
    return true;
}

void TfmAddGifDoodle::DeleteSticker()
{
    if (Selected < 0 || Selected >= int(Stickers.size()))
        return;
    Moved = true;
    const size_t Index = size_t(Selected);
    delete Stickers[Index].Control;
    Stickers.erase(Stickers.begin() + std::ptrdiff_t(Index));
    Selected = -1;
    EvenOutStickerDelays();
    ShowStatus();
    if (!Stickers.empty()) {
        Selected = int(std::min(Index, Stickers.size() - 1));
        Stickers[size_t(Selected)].Control->StartAnimation();
        ShowSelectedSize();
    }
}

void TfmAddGifDoodle::EvenOutStickerDelays()
{
    if (Stickers.size() < 2)
        return;
    std::vector<std::vector<int>> Delays;
    for (const TDoodleStickerView &S : Stickers)
        Delays.push_back(S.Delays);
    EvenOutDelays(Delays);
    for (size_t I = 0; I < Stickers.size(); ++I) {
        TDoodleStickerView &S = Stickers[I];
        S.Delays = Delays[I];
        // The controls play in step with what will be composed.
        if (TGifPicture *Shown = S.Control->Gif())
            for (int F = 0; F < Shown->Frames().ItemCount() && F < int(S.Delays.size()); ++F)
                if (TGIFGraphicControlExtension *Ext = Shown->FrameAt(F)->ControlBlock())
                    Ext->SetDelayTime(uint16_t(std::clamp(S.Delays[size_t(F)] / 10, 0, 65535)));
    }
}

void TfmAddGifDoodle::SelectSticker(int Index)
{
    if (Index == Selected || Index < 0 || Index >= int(Stickers.size()))
        return;
    if (Selected >= 0 && Selected < int(Stickers.size()))
        Stickers[size_t(Selected)].Control->StopAnimation();
    Selected = Index;
    Stickers[size_t(Index)].Control->StartAnimation();
}

void TfmAddGifDoodle::PlaceSticker(int Where)
{
    if (Selected < 0 || Selected >= int(Stickers.size()))
        return;
    QWidget *C = Stickers[size_t(Selected)].Control;
    const QRect R = ImageView->geometry();
    const int W = C->width(), H = C->height();
    switch (Where) {
    case 1: C->move(R.left(), R.top()); break;
    case 2: C->move(R.left(), R.top() + R.height() - H); break;
    case 3: C->move(R.left() + R.width() - W, R.top()); break;
    case 4: C->move(R.left() + R.width() - W, R.top() + R.height() - H); break;
    default: C->move(R.left() + (R.width() - W) / 2, R.top() + (R.height() - H) / 2); break;
    }
    Moved = true;
}

void TfmAddGifDoodle::DoodleSizeChanged()
{
    if (Selected < 0 || Selected >= int(Stickers.size()) || BasePicture.Width() < 1)
        return;
    TDoodleStickerView &S = Stickers[size_t(Selected)];
    const double Factor = double(ImageView->width()) / BasePicture.Width() * cbDoodleSize->value() / 100.0;
    S.Control->resize(std::max(1, RoundEven(S.Gif->ScreenWidth() * Factor)),
                      std::max(1, RoundEven(S.Gif->ScreenHeight() * Factor)));
}

bool TfmAddGifDoodle::eventFilter(QObject *Watched, QEvent *Event)
{
    const int Index = IndexOf(Watched);
    const QEvent::Type Type = Event->type();
    if (Index >= 0 && (Type == QEvent::MouseButtonPress || Type == QEvent::MouseMove ||
                       Type == QEvent::MouseButtonRelease)) {
        auto *Mouse = static_cast<QMouseEvent *>(Event);
        QWidget *C = Stickers[size_t(Index)].Control;
        switch (Type) {
        case QEvent::MouseButtonPress:
            if (Mouse->button() != Qt::LeftButton)
                break;
            SelectSticker(Index);
            FDragOffset = C->pos() - C->parentWidget()->mapFromGlobal(Mouse->globalPosition().toPoint());
            ShowSelectedSize();
            PanelImg->setFocus();
            FDragging = true;
            return true;
        case QEvent::MouseMove:
            if (FDragging && (Mouse->buttons() & Qt::LeftButton)) {
                C->move(C->parentWidget()->mapFromGlobal(Mouse->globalPosition().toPoint()) + FDragOffset);
                Moved = true;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (FDragging && Mouse->button() == Qt::LeftButton) {
                C->move(C->parentWidget()->mapFromGlobal(Mouse->globalPosition().toPoint()) + FDragOffset);
                FDragging = false;
                return true;
            }
            break;
        default: break;
        }
    } else if (Watched == PanelImg && Event->type() == QEvent::Resize) {
        LayoutImageView();
    }
    return TForm::eventFilter(Watched, Event);
}

// ---- composition ----

void TfmAddGifDoodle::ComposeClick(int Tag)
{
    if (Stickers.empty()) {
        ShowEffectMessage(QStringLiteral("请至少选择一个动效图片！"));
        return;
    }
    QString Target;
    if (Tag == 0) {
        int Quality = 0;
        bool KeepExif = false;
        if (ShowSavePictureDialog(nullptr, QString(), QStringLiteral("保存GIF动画..."), QStringLiteral("GIF动画|*.gif"),
                                  QString(), false, false, 0, Target, Quality, KeepExif) != spSaveAs ||
            Target.isEmpty() || !ConfirmOverwrite(Target))
            return;
    } else {
        Target = WorkFolderWithSlash() + QStringLiteral("p2qq.gif");
    }
    std::vector<int> Counts;
    for (const TDoodleStickerView &S : Stickers)
        Counts.push_back(S.Gif->FrameCount());
    const int F = DoodleFrameCount(Counts);
    if (F > 100 && ConfirmOkCancel(QStringLiteral("最终合成动画的帧数太多，是否继续？")) != QMessageBox::Ok)
        return;
    TGifView *Current = Selected >= 0 && Selected < int(Stickers.size()) ? Stickers[size_t(Selected)].Control : nullptr;
    if (Current)
        Current->StopAnimation();
    Gauge->setMaximum(F < INT_MAX - 3 ? F + 3 : INT_MAX);
    Gauge->setValue(0);
    Gauge->show();
    Gauge->setValue(2);
    std::vector<TDoodleSticker> Parts;
    for (const TDoodleStickerView &S : Stickers)
        Parts.push_back({S.Path, StickerPlace(S), S.Delays});
    bool Ok = false;
    QString WriteFailure;  // the stickers composed, the file was not written
    try {
        auto Gif = NewQuantizedGif();
        TDoodleComposition Composition;
        Composition.Quantize = GifFrameQuantizer;
        Composition.OnProgress = [this](int Position) { Gauge->setValue(Position); };
        Ok = Composition.Compose(BasePicture, Parts, F, *Gif);
        if (Ok) {
            Gauge->setValue(Gauge->maximum() - 1);
            errno = 0;
            Ok = Gif->SaveToWideFile(Target);
            if (!Ok)
                WriteFailure = errno != 0 ? FileErrorText(errno) : TargetFolderFailure(Target);
        }
    } catch (...) {
        Ok = false;
    }
    Gauge->setValue(Gauge->maximum());
    if (!WriteFailure.isEmpty())
        ShowEffectMessage(QStringLiteral("无法保存到“%1”：%2").arg(Target, WriteFailure));
    else if (!Ok)
        ShowEffectMessage(QStringLiteral("保存动画GIF时出现错误，请检查动效图片并重试！"));
    else if (Tag == 2)
        CopyFileToQQ(Target);
    else
        ShowPreviewPic(Target, nullptr);
    if (Current)
        Current->StartAnimation();
    Gauge->hide();
}

// ---- store page ----

void TfmAddGifDoodle::OpenStorePage()
{
    OpenStoreList(Browser, 9, StoreAddress, PageAddress,
                  [this](const QString &Page, const QString &Target) { return BrowserBeforeNavigate2(Page, Target); });
}

bool TfmAddGifDoodle::BrowserBeforeNavigate2(const QString &Page, const QString &Target)
{
    if (FDownloading || Browser->isHidden())
        return true;
    return RunStorePageCommand(Page, Target, [this](const TOvixURLCommand &Command) {
        const auto &P = Command.Params;
        if (Command.Command == 100) {
            FDownloading = true;
            QString File;
            const bool Ok = DownloadStoreMaterial(Command, QStringLiteral("动效"), File);
            FDownloading = false;
            if (Ok)
                AddSticker(File);
        } else if (Command.Command == 101) {
            stPanel2->setText(QStringLiteral("%1：%2 个动效").arg(AnsiToWide(P[0]), AnsiToWide(P[1])));
            UpdateHint();
        } else if (Command.Command == 199) {
            OpenStorePage();
        }
    });
}

// ---------------------------------------------------------------- entry

void ShowAddGifDoodleDialog(const TBitmap &Picture)
{
    if (Picture.Empty())
        return;
    GifFrameQuantizer = [](TBitmap &Frame) { ExternalColorQuantize(&Frame); };
    TfmAddGifDoodle Form;
    Form.ReadSettings();
    Form.SourcePicture.Assign(Picture);
    Form.SourcePicture.SetPixelFormat(pf24bit);
    Form.MakeBasePicture(520);
    CentreGifWindow(Form);
    Form.ShowModal();
    Form.WriteSettings();
}

#include "viewer/uCropDialogs.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/graphics/Bitmap.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString CropIniFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
}

int LeadingNumber(const QString &Text, bool &Ok)
{
    static const QRegularExpression Number(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch M = Number.match(Text);
    Ok = M.hasMatch();
    return Ok ? M.captured(1).toInt() : 0;
}

const char *const RatioPresets[][2] = {
    {"原图比例", ""},          {"-", ""},           {"1：1", "1:1"},
    {"3：2", "3:2"},           {"4：3", "4:3"},     {"16：9", "16:9"},
    {"-", ""},                 {"1R/1寸照片", "35:25"}, {"2R/2寸照片", "53:35"},
    {"3R/5寸照片", "127:89"},  {"4R/6寸照片", "152:102"}, {"5R/7寸照片", "178:127"},
    {"6R/8寸照片", "203:152"}, {"8R/10寸照片", "254:203"}, {"-", ""},
    {"2代身份证", "26:32"},    {"护照/港澳通行证", "33:48"}, {"驾驶执照", "22:32"}};

const char *const WebSizes[][2] = {
    {"QQ 头像 50*50", "50*50"},         {"MSN头像 96*96", "96*96"},         {"论坛头像 120*120", "120*120"},
    {"论坛头像 150*150", "150*150"},    {"51网头像　 130*130", "130*130"},  {"开心网头像 120*120", "120*120"},
    {"校内网头像 200*200", "200*200"},  {"海内网头像 200*200", "200*200"},  {"天涯网头像 128*120", "128*128"},
    {"百度空间　 110*107", "110*107"},  {"我爱打折网 89*91", "89*91"}};

const char *const FixSizes[] = {"128 * 128", "320 * 240", "640 * 480", "800 * 600", "-",
                                "1024 * 768", "1280 * 800", "1280 * 960", "1280 * 1024", "1440 * 900",
                                "1600 * 1200", "-", "2048 * 1536", "2560 * 1920"};

} // namespace

// ---- settings ----

void ClampCropSettings(TCropSettings &S, int PictureWidth, int PictureHeight)
{
    S.RatioW = std::max(1, std::min(S.RatioW, PictureWidth));
    S.RatioH = std::max(1, std::min(S.RatioH, PictureHeight));
    S.FixW = std::max(1, std::min(S.FixW, PictureWidth));
    S.FixH = std::max(1, std::min(S.FixH, PictureHeight));
    if (S.RectType < 0 || S.RectType > 2)
        S.RectType = 0;
}

TCropSettings LoadCropSettings(const QString &IniFile, int PictureWidth, int PictureHeight)
{
    TmhQuickIni Ini(IniFile);
    TCropSettings S;
    S.RectType = Ini.ReadInteger("Crop", "RectType", 0);
    S.RatioW = Ini.ReadInteger("Crop", "RatioW", 4);
    S.RatioH = Ini.ReadInteger("Crop", "RatioH", 3);
    S.FixW = Ini.ReadInteger("Crop", "FixW", 800);
    S.FixH = Ini.ReadInteger("Crop", "FixH", 600);
    ClampCropSettings(S, PictureWidth, PictureHeight);
    return S;
}

void SaveCropSettings(const QString &IniFile, const TCropSettings &S)
{
    TmhQuickIni Ini(IniFile);
    Ini.WriteInteger("Crop", "RectType", S.RectType);
    Ini.WriteInteger("Crop", "RatioW", S.RatioW);
    Ini.WriteInteger("Crop", "RatioH", S.RatioH);
    Ini.WriteInteger("Crop", "FixW", S.FixW);
    Ini.WriteInteger("Crop", "FixH", S.FixH);
}

QSize ParsePresetSize(const QString &Text, QSize Default)
{
    const int Star = int(Text.indexOf(QLatin1Char('*')));
    if (Star < 0)
        return Default;
    // The last number before the star.
    static const QRegularExpression Before(QStringLiteral("(\\d+)\\s*$"));
    const QRegularExpressionMatch M = Before.match(Text.left(Star));
    bool Ok = false;
    const int H = LeadingNumber(Text.mid(Star + 1, 6), Ok);
    return QSize(M.hasMatch() ? M.captured(1).toInt() : Default.width(), Ok ? H : Default.height());
}

QSize ToOrientation(QSize Pair, int PictureWidth, int PictureHeight)
{
    const bool PairLandscape = Pair.width() > Pair.height();
    const bool PictureLandscape = PictureWidth > PictureHeight;
    return PairLandscape == PictureLandscape ? Pair : Pair.transposed();
}

// ---- the crop view ----

TCropView::TCropView(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("PixKitView1"));
    setMinimumSize(320, 240);
    setMouseTracking(true);
}

void TCropView::SetImage(const QImage &Image)
{
    FImage = Image;
    FSel = QRect();
    update();
}

void TCropView::SetSelection(const QRect &Rect)
{
    FSel = Rect.intersected(FImage.rect());
    update();
}

void TCropView::ClearSelection()
{
    FSel = QRect();
    update();
}

void TCropView::SetZoom(int Percent)
{
    FZoom = Percent;
    update();
}

double TCropView::Scale() const
{
    if (FImage.isNull())
        return 1.0;
    if (FZoom > 0)
        return FZoom / 100.0;
    return std::min(double(width()) / FImage.width(), double(height()) / FImage.height());
}

QRect TCropView::ImageRect() const
{
    const double S = Scale();
    const QSize Size(int(FImage.width() * S), int(FImage.height() * S));
    return QRect(QPoint((width() - Size.width()) / 2, (height() - Size.height()) / 2), Size);
}

QPoint TCropView::ToImage(QPoint Pos) const
{
    const QRect R = ImageRect();
    const double S = Scale();
    return QPoint(std::clamp(int((Pos.x() - R.left()) / S), 0, FImage.width()),
                  std::clamp(int((Pos.y() - R.top()) / S), 0, FImage.height()));
}

void TCropView::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    // Chessboard behind the picture.
    for (int Y = 0; Y < height(); Y += 8)
        for (int X = 0; X < width(); X += 8)
            P.fillRect(X, Y, 8, 8, ((X + Y) / 8) % 2 ? QColor(204, 204, 204) : Qt::white);
    if (FImage.isNull())
        return;
    const QRect R = ImageRect();
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    P.drawImage(R, FImage);
    if (FSel.isEmpty())
        return;
    const double S = Scale();
    const QRect Sel(R.left() + int(FSel.left() * S), R.top() + int(FSel.top() * S), int(FSel.width() * S),
                    int(FSel.height() * S));
    // The outside is dimmed.
    QRegion Outside(R);
    Outside -= QRegion(Sel);
    for (const QRect &Part : Outside)
        P.fillRect(Part, QColor(0, 0, 0, 110));
    P.setPen(QPen(Qt::white, 1, Qt::DashLine));
    P.drawRect(Sel.adjusted(0, 0, -1, -1));
}

void TCropView::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint At = ToImage(Event->position().toPoint());
    FAnchor = At;
    FDrag = FSel.contains(At) ? 2 : 1;
}

void TCropView::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint At = ToImage(Event->position().toPoint());
    if (FDrag == 1) {
        int W = std::abs(At.x() - FAnchor.x()), H = std::abs(At.y() - FAnchor.y());
        if (FAspect > 0) {
            const int ByW = int(std::lround(W * FAspect));
            if (ByW <= H || W == 0)
                H = ByW;
            else
                W = int(std::lround(H / FAspect));
        }
        const int L = At.x() < FAnchor.x() ? FAnchor.x() - W : FAnchor.x();
        const int T = At.y() < FAnchor.y() ? FAnchor.y() - H : FAnchor.y();
        SetSelection(QRect(L, T, W, H));
    } else if (FDrag == 2) {
        QRect R = FSel;
        R.translate(At - FAnchor);
        R.moveLeft(std::clamp(R.left(), 0, FImage.width() - R.width()));
        R.moveTop(std::clamp(R.top(), 0, FImage.height() - R.height()));
        FAnchor = At;
        FSel = R;
        update();
    }
}

void TCropView::mouseReleaseEvent(QMouseEvent *)
{
    FDrag = 0;
}

void TCropView::mouseDoubleClickEvent(QMouseEvent *)
{
    if (HasSelection() && OnDoubleClick)
        OnDoubleClick();
}

// ---- the crop dialog ----

TfmCrop::TfmCrop(const QImage &Picture, const TCropSettings &Start, QWidget *Parent)
    : TForm(Parent), Settings(Start)
{
    setObjectName(QStringLiteral("fmCrop"));
    SetCaption(QStringLiteral("裁剪"));
    resize(760, 560);
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Column = new QVBoxLayout(Central);

    auto *Tools = new QHBoxLayout;
    auto Tool = [this, Tools](const char *Name, const char *Caption) {
        auto *B = new QToolButton(this);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(QString::fromUtf8(Caption));
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        Tools->addWidget(B);
        return B;
    };
    tBtnType1 = Tool("tBtnType1", "任意尺寸");
    tBtnType2 = Tool("tBtnType2", "按比例");
    tBtnType3 = Tool("tBtnType3", "固定尺寸");
    for (QToolButton *B : {tBtnType1, tBtnType2, tBtnType3}) {
        B->setCheckable(true);
        B->setAutoExclusive(true);
    }
    Tools->addSpacing(16);
    tBtnZoomIn = Tool("tBtnZoomIn", "放大");
    tBtnZoomOut = Tool("tBtnZoomOut", "缩小");
    cbbZoom = new QComboBox(this);
    cbbZoom->setObjectName(QStringLiteral("cbbZoom"));
    cbbZoom->addItem(QStringLiteral("最佳显示"));
    for (const char *Item : {"10", "20", "30", "50", "80", "100", "150", "200", "300", "400", "500", "800", "1000"})
        cbbZoom->addItem(QString::fromLatin1(Item));
    cbbZoom->hide();
    // The zoom-out button's arrow offers every zoom of the list.
    PopupZoom = new QMenu(this);
    PopupZoom->setObjectName(QStringLiteral("PopupZoom"));
    auto *ZoomGroup = new QActionGroup(PopupZoom);
    for (int I = 0; I < cbbZoom->count(); ++I) {
        QAction *Item = PopupZoom->addAction(I == 0 ? QStringLiteral("适应屏幕") : cbbZoom->itemText(I) + QLatin1Char('%'));
        Item->setCheckable(true);
        ZoomGroup->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, I] { NFitClick(I); });
    }
    PopupZoom->actions().first()->setChecked(true);
    tBtnZoomOut->setMenu(PopupZoom);
    tBtnZoomOut->setPopupMode(QToolButton::MenuButtonPopup);
    Tools->addStretch(1);
    Column->addLayout(Tools);

    PixKitView1 = new TCropView(this);
    PixKitView1->SetImage(Picture);
    PixKitView1->OnDoubleClick = [this] { tBtnOKClick(); };
    Column->addWidget(PixKitView1, 1);

    auto *Row = new QHBoxLayout;
    PanelType = new QLabel(this);
    PanelType->setObjectName(QStringLiteral("PanelType"));
    PanelType->setMinimumWidth(90);
    Row->addWidget(PanelType);
    Panel2 = new QWidget(this);
    auto *Row2 = new QHBoxLayout(Panel2);
    Row2->setContentsMargins(0, 0, 0, 0);
    Label3 = new QLabel(Panel2);
    SpinW = new QSpinBox(Panel2);
    SpinW->setObjectName(QStringLiteral("SpinW"));
    Label6 = new QLabel(Panel2);
    SpinH = new QSpinBox(Panel2);
    SpinH->setObjectName(QStringLiteral("SpinH"));
    for (QSpinBox *Spin : {SpinW, SpinH})
        Spin->setRange(1, 9999);
    BtnExchWH = new QPushButton(QStringLiteral("互换宽高"), Panel2);
    BtnFastSet = new QPushButton(QStringLiteral("更多尺寸"), Panel2);
    for (QWidget *W : std::initializer_list<QWidget *>{Label3, SpinW, Label6, SpinH, BtnExchWH, BtnFastSet})
        Row2->addWidget(W);
    Row->addWidget(Panel2);
    Panel3 = new QLabel(QStringLiteral("当前图片分辨率：%1 * %2").arg(Picture.width()).arg(Picture.height()), this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Row->addWidget(Panel3);
    Row->addStretch(1);
    tBtnOK = new QPushButton(QStringLiteral("确定"), this);
    tBtnCancel = new QPushButton(QStringLiteral("取消"), this);
    tBtnOK->setDefault(true);
    SetCancelButton(tBtnCancel);
    Row->addWidget(tBtnOK);
    Row->addWidget(tBtnCancel);
    Column->addLayout(Row);

    PopFastSetRatioWH = new QMenu(this);
    for (const auto &Item : RatioPresets) {
        if (Item[0][0] == '-') {
            PopFastSetRatioWH->addSeparator();
            continue;
        }
        QAction *A = PopFastSetRatioWH->addAction(QString::fromUtf8(Item[0]));
        const QString Hint = QString::fromUtf8(Item[1]);
        connect(A, &QAction::triggered, this, [this, Hint] { RatioPresetClick(Hint); });
    }
    PopFastSetFixWH = new QMenu(this);
    QMenu *Web = PopFastSetFixWH->addMenu(QStringLiteral("网络图像"));
    for (const auto &Item : WebSizes) {
        QAction *A = Web->addAction(QString::fromUtf8(Item[0]));
        const QString Hint = QString::fromUtf8(Item[1]);
        connect(A, &QAction::triggered, this, [this, Hint] { FixPresetClick(Hint); });
    }
    PopFastSetFixWH->addSeparator();
    for (const char *Item : FixSizes) {
        if (Item[0] == '-') {
            PopFastSetFixWH->addSeparator();
            continue;
        }
        QAction *A = PopFastSetFixWH->addAction(QString::fromLatin1(Item));
        const QString Text = QString::fromLatin1(Item);
        connect(A, &QAction::triggered, this, [this, Text] { FixPresetClick(Text); });
    }
    connect(PopFastSetFixWH, &QMenu::aboutToShow, this, [this] { PopFastSetFixWHPopup(); });

    connect(tBtnType1, &QToolButton::clicked, this, [this] { tBtnType1Click(0); });
    connect(tBtnType2, &QToolButton::clicked, this, [this] { tBtnType1Click(1); });
    connect(tBtnType3, &QToolButton::clicked, this, [this] { tBtnType1Click(2); });
    connect(tBtnZoomIn, &QToolButton::clicked, this, [this] { ZoomStep(1); });
    connect(tBtnZoomOut, &QToolButton::clicked, this, [this] { ZoomStep(-1); });
    connect(cbbZoom, &QComboBox::currentIndexChanged, this, [this] { cbbZoomChange(); });
    connect(SpinW, &QSpinBox::valueChanged, this, [this] { SpinWChange(SpinW); });
    connect(SpinH, &QSpinBox::valueChanged, this, [this] { SpinWChange(SpinH); });
    connect(BtnExchWH, &QPushButton::clicked, this, [this] { BtnExchWHClick(); });
    connect(BtnFastSet, &QPushButton::clicked, this, [this] {
        QMenu *Menu = FType == 1 ? PopFastSetRatioWH : FType == 2 ? PopFastSetFixWH : nullptr;
        if (Menu)
            Menu->popup(BtnFastSet->mapToGlobal(QPoint(0, BtnFastSet->height())));
    });
    connect(tBtnOK, &QPushButton::clicked, this, [this] { tBtnOKClick(); });
    connect(tBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    tBtnType1Click(Settings.RectType);
}

void TfmCrop::tBtnType1Click(int Tag)
{
    FType = std::clamp(Tag, 0, 2);
    (FType == 0 ? tBtnType1 : FType == 1 ? tBtnType2 : tBtnType3)->setChecked(true);
    Panel2->setVisible(FType != 0);
    Panel3->setVisible(FType == 0);
    FEvents = false;
    const QImage &Picture = PixKitView1->Image();
    if (FType == 1) {
        PanelType->setText(QStringLiteral("指定比例裁剪"));
        Label3->setText(QStringLiteral("宽高比"));
        Label6->setText(QStringLiteral("："));
        SpinW->setMaximum(9999);
        SpinH->setMaximum(9999);
        SpinW->setValue(Settings.RatioW);
        SpinH->setValue(Settings.RatioH);
    } else if (FType == 2) {
        PanelType->setText(QStringLiteral("固定尺寸裁剪"));
        Label3->setText(QStringLiteral("分辨率"));
        Label6->setText(QStringLiteral("Ｘ"));
        SpinW->setMaximum(std::max(1, Picture.width()));
        SpinH->setMaximum(std::max(1, Picture.height()));
        SpinW->setValue(Settings.FixW);
        SpinH->setValue(Settings.FixH);
    } else {
        PanelType->setText(QStringLiteral("任意尺寸裁剪"));
        PixKitView1->SetAspect(-1);
    }
    FEvents = true;
    SpinWChange(nullptr);
}

void TfmCrop::SpinWChange(QObject *Sender)
{
    if (!FEvents)
        return;
    const QImage &Picture = PixKitView1->Image();
    const int PW = Picture.width(), PH = Picture.height();
    if (FType == 0) {
        if (!PixKitView1->HasSelection())
            PixKitView1->SetSelection(QRect(PW / 8, PH / 8, PW * 3 / 4, PH * 3 / 4));
        return;
    }
    const double Aspect = double(SpinH->value()) / SpinW->value();
    PixKitView1->SetAspect(Aspect);
    int &StoredW = FType == 1 ? Settings.RatioW : Settings.FixW;
    int &StoredH = FType == 1 ? Settings.RatioH : Settings.FixH;
    if (Sender && Sender != tBtnType1 && StoredW == SpinW->value() && StoredH == SpinH->value() &&
        PixKitView1->HasSelection())
        return;
    StoredW = SpinW->value();
    StoredH = SpinH->value();
    if (!PixKitView1->HasSelection() || !Sender) {
        int W = FType == 2 ? std::min(Settings.FixW, PW) : PW * 3 / 4;
        int H = FType == 2 ? std::min(Settings.FixH, PH) : PH * 3 / 4;
        if (W == 0)
            return;
        if (double(H) / W > Aspect)
            H = int(std::lround(W * Aspect));
        else
            W = int(std::lround(H / Aspect));
        PixKitView1->SetSelection(QRect((PW - W) / 2, (PH - H) / 2, W, H));
        return;
    }
    QRect R = PixKitView1->Selection();
    if (FType == 2 && R.width() < Settings.FixW)
        R.setWidth(std::min(Settings.FixW, PW - 1 - R.left()));
    R.setHeight(int(std::lround(R.width() * Aspect)));
    PixKitView1->SetSelection(R);
}

void TfmCrop::tBtnOKClick()
{
    if (!PixKitView1->HasSelection()) {
        ShowInfoBox(QStringLiteral("请先选择裁剪区域！"));
        return;
    }
    // The crop is 24-bit: a transparent picture is laid over white first.
    TBitmap Cropped;
    Cropped.FromQImage(PixKitView1->Image().copy(PixKitView1->Selection()));
    BlendOverWhite(Cropped);
    Cropped.SetPixelFormat(pf24bit);
    if (FType == 2 && QSize(Cropped.Width(), Cropped.Height()) != QSize(SpinW->value(), SpinH->value()))
        ResizeGraphic(Cropped, SpinW->value(), SpinH->value(), 11);
    Result = Cropped.ToQImage().convertToFormat(QImage::Format_BGR888);
    Settings.RectType = FType;
    SetModalResult(mrOk);
    close();
}

void TfmCrop::BtnExchWHClick()
{
    FEvents = false;
    const int W = SpinW->value(), H = SpinH->value();
    SpinW->setValue(std::min(H, SpinW->maximum()));
    SpinH->setValue(std::min(W, SpinH->maximum()));
    FEvents = true;
    PixKitView1->ClearSelection();
    SpinWChange(BtnExchWH);
}

void TfmCrop::NFitClick(int Index)
{
    if (Index < 0 || Index >= cbbZoom->count())
        return;
    if (cbbZoom->currentIndex() == Index)
        cbbZoomChange();
    else
        cbbZoom->setCurrentIndex(Index);  // applies it
}

void TfmCrop::cbbZoomChange()
{
    const int Index = cbbZoom->currentIndex();
    const QList<QAction *> Items = PopupZoom->actions();
    if (Index >= 0 && Index < Items.size())
        Items[Index]->setChecked(true);
    const QImage &Picture = PixKitView1->Image();
    if (Index <= 0) {
        const bool Smaller = Picture.width() < PixKitView1->width() && Picture.height() < PixKitView1->height();
        PixKitView1->SetZoom(Smaller ? 100 : 0);
        return;
    }
    bool Ok = false;
    const int Percent = cbbZoom->currentText().toInt(&Ok);
    PixKitView1->SetZoom(Ok ? Percent : 100);
}

void TfmCrop::ZoomStep(int Step)
{
    int Index = cbbZoom->currentIndex();
    if (Index <= 0) {
        const int Current = int(std::lround(PixKitView1->Scale() * 100));
        Index = Step > 0 ? cbbZoom->count() - 1 : 1;
        for (int I = 1; I < cbbZoom->count(); ++I) {
            const int V = cbbZoom->itemText(I).toInt();
            if (V == Current) {
                Index = I + Step;
                break;
            }
            if (V > Current) {
                Index = Step > 0 ? I : I - 1;
                break;
            }
        }
    } else {
        Index += Step;
    }
    cbbZoom->setCurrentIndex(std::clamp(Index, 1, cbbZoom->count() - 1));
}

void TfmCrop::FixPresetClick(const QString &Text)
{
    const QImage &Picture = PixKitView1->Image();
    const QSize Size = ToOrientation(ParsePresetSize(Text, QSize(800, 600)), Picture.width(), Picture.height());
    Settings.FixW = Size.width();
    Settings.FixH = Size.height();
    PixKitView1->ClearSelection();
    tBtnType1Click(2);
}

void TfmCrop::RatioPresetClick(const QString &Hint)
{
    const QImage &Picture = PixKitView1->Image();
    if (Hint.isEmpty()) {
        Settings.RatioW = Picture.width();
        Settings.RatioH = Picture.height();
    } else {
        const int Colon = int(Hint.indexOf(QLatin1Char(':')));
        bool OkW = false, OkH = false;
        const int W = LeadingNumber(Hint.left(Colon), OkW);
        const int H = LeadingNumber(Hint.mid(Colon + 1, 6), OkH);
        const QSize Pair = ToOrientation(QSize(OkW ? W : 4, OkH ? H : 3), Picture.width(), Picture.height());
        Settings.RatioW = Pair.width();
        Settings.RatioH = Pair.height();
    }
    PixKitView1->ClearSelection();
    tBtnType1Click(1);
}

bool TfmCrop::PopFastSetFixWHPopup()
{
    const QImage &Picture = PixKitView1->Image();
    const QList<QAction *> Items = PopFastSetFixWH->actions();
    bool AnyShown = false, ShownAfter = false;
    // From the last item up to the third: the sub-menu and its separator stay.
    for (int I = int(Items.size()) - 1; I >= 2; --I) {
        QAction *A = Items[I];
        if (A->isSeparator()) {
            A->setVisible(ShownAfter);
            ShownAfter = false;
            continue;
        }
        const QSize Size = ToOrientation(ParsePresetSize(A->text(), QSize(10000, 10000)), Picture.width(),
                                         Picture.height());
        const bool Fits = Size.width() <= Picture.width() && Size.height() <= Picture.height();
        A->setVisible(Fits);
        ShownAfter = ShownAfter || Fits;
        AnyShown = AnyShown || Fits;
    }
    if (!AnyShown)
        ShowInfoBox(QStringLiteral("图片太小，没有可供选择的尺寸，请自行输入！"));
    return AnyShown;
}

bool ShowCropDialog(TBitmap &Graphic)
{
    try {
        const QString Ini = CropIniFile();
        const TCropSettings Settings = LoadCropSettings(Ini, Graphic.Width(), Graphic.Height());
        TfmCrop Dialog(Graphic.ToQImage(), Settings);
        ApplySkin(&Dialog, true);
        if (Dialog.ShowModal() != mrOk || Dialog.Result.isNull())
            return false;
        Graphic.FromQImage(Dialog.Result);
        SaveCropSettings(Ini, Dialog.Settings);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- selection-size dialog ----

namespace {

struct TSelSizeMemory {
    int Kind = 2;
    int Width = -1, Height = -1;
    double RatioW = 4, RatioH = 3;
};
TSelSizeMemory SelSizeMemory;

const char *const FixedSizes[] = {"320*240", "640*480", "800*600", "1024*768", "1280*800", "1280*960",
                                  "1280*1024", "1440*900", "1600*1200", "2048*1536", "2560*1920", "3872*2592"};
const char *const FixedScales[] = {
    "普屏 - 4 : 3", "宽屏 - 16 : 9", "1R  - 1.5 * 2.5", "2R  - 2.5 * 3.5", "3R  - 3.5 * 5", "3D  - 3.75 * 5",
    "4R  - 4 * 6",  "4D  - 4.5 * 6", "5R  - 5 * 7",     "6R  - 6 * 8",     "8R  - 8 * 10",  "12\" - 10 * 12",
    "14\" - 12 * 14", "16\" - 12 * 16", "18\" - 14 * 18", "20\" - 16 * 20", "24\" - 20 * 24", "30\" - 24 * 30",
    "32\" - 24 * 32", "36\" - 24 * 36"};

// Digits, "." and the editing keys only.
class TNumberFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const QString Text = static_cast<QKeyEvent *>(Event)->text();
            if (!Text.isEmpty() && Text[0].isPrint() && !Text[0].isDigit() && Text[0] != QLatin1Char('.'))
                return true;
        }
        return QObject::eventFilter(Watched, Event);
    }
};

} // namespace

void ResetSelectionSizeMemory()
{
    SelSizeMemory = TSelSizeMemory();
}

TfmSetSelSize::TfmSetSelSize(int Width, int Height, QWidget *Parent) : TForm(Parent), FWidth(Width), FHeight(Height)
{
    setObjectName(QStringLiteral("fmSetSelSize"));
    SetCaption(QStringLiteral(" %1 - %2*%3 ").arg(QStringLiteral("选取框设置")).arg(Width).arg(Height));
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Column = new QVBoxLayout(Central);
    rbSize = new QRadioButton(QStringLiteral("按分辨率大小设置"), Central);
    rbScale = new QRadioButton(QStringLiteral("按宽高比例设置"), Central);
    rbSize->setObjectName(QStringLiteral("rbSize"));
    rbScale->setObjectName(QStringLiteral("rbScale"));
    rbSize->setChecked(true);
    auto *Radios = new QHBoxLayout;
    Radios->addWidget(rbSize);
    Radios->addWidget(rbScale);
    Column->addLayout(Radios);

    PageControl = new QStackedWidget(Central);
    auto *Filter = new TNumberFilter(this);
    auto *SizePage = new QWidget;
    SizePage->setWindowTitle(QStringLiteral("分辨率"));
    auto *SizeGrid = new QVBoxLayout(SizePage);
    auto *SizeRow = new QHBoxLayout;
    SpinWidth = new QSpinBox(SizePage);
    SpinHeight = new QSpinBox(SizePage);
    for (QSpinBox *Spin : {SpinWidth, SpinHeight}) {
        Spin->setRange(1, 9999);
        Spin->setSingleStep(5);
        Spin->setValue(100);
        Spin->installEventFilter(Filter);
    }
    SpinWidth->setMaximum(std::max(1, Width));
    SpinHeight->setMaximum(std::max(1, Height));
    SizeRow->addWidget(new QLabel(QStringLiteral("宽度"), SizePage));
    SizeRow->addWidget(SpinWidth);
    SizeRow->addWidget(new QLabel(QStringLiteral("高度"), SizePage));
    SizeRow->addWidget(SpinHeight);
    SizeGrid->addLayout(SizeRow);
    cbFixedSize = new QComboBox(SizePage);
    for (const char *Item : FixedSizes)
        cbFixedSize->addItem(QString::fromLatin1(Item));
    cbFixedSize->setCurrentIndex(3);
    auto *SizePresetRow = new QHBoxLayout;
    SizePresetRow->addWidget(new QLabel(QStringLiteral("常用尺寸"), SizePage));
    SizePresetRow->addWidget(cbFixedSize, 1);
    SizeGrid->addLayout(SizePresetRow);
    PageControl->addWidget(SizePage);

    auto *ScalePage = new QWidget;
    ScalePage->setWindowTitle(QStringLiteral("比例"));
    auto *ScaleGrid = new QVBoxLayout(ScalePage);
    auto *ScaleRow = new QHBoxLayout;
    SpinScaleW = new QDoubleSpinBox(ScalePage);
    SpinScaleH = new QDoubleSpinBox(ScalePage);
    for (QDoubleSpinBox *Spin : {SpinScaleW, SpinScaleH}) {
        Spin->setRange(1, 100);
        Spin->setSingleStep(0.05);
        Spin->setDecimals(2);
        Spin->installEventFilter(Filter);
    }
    SpinScaleW->setValue(4);
    SpinScaleH->setValue(3);
    ScaleRow->addWidget(new QLabel(QStringLiteral("宽"), ScalePage));
    ScaleRow->addWidget(SpinScaleW);
    ScaleRow->addWidget(new QLabel(QStringLiteral("高"), ScalePage));
    ScaleRow->addWidget(SpinScaleH);
    ScaleGrid->addLayout(ScaleRow);
    cbFixedScale = new QComboBox(ScalePage);
    for (const char *Item : FixedScales)
        cbFixedScale->addItem(QString::fromUtf8(Item));
    auto *ScalePresetRow = new QHBoxLayout;
    ScalePresetRow->addWidget(new QLabel(QStringLiteral("常用比例"), ScalePage));
    ScalePresetRow->addWidget(cbFixedScale, 1);
    ScaleGrid->addLayout(ScalePresetRow);
    ScaleGrid->addWidget(new QLabel(QStringLiteral("常用比例包含常用的电脑显示比例和\r\n冲印尺寸比例"), ScalePage));
    PageControl->addWidget(ScalePage);
    Column->addWidget(PageControl);

    auto *Buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("互换高宽"), Central);
    BtnOK = new QPushButton(QStringLiteral("确定(&O)"), Central);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), Central);
    BtnOK->setDefault(true);
    SetCancelButton(BtnCancel);
    Buttons->addWidget(Button1);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    Column->addLayout(Buttons);

    connect(rbSize, &QRadioButton::toggled, this, [this] { rbSizeClick(); });
    connect(cbFixedSize, &QComboBox::activated, this, [this] { cbFixedSizeSelect(cbFixedSize); });
    connect(cbFixedScale, &QComboBox::activated, this, [this] { cbFixedSizeSelect(cbFixedScale); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        SetModalResult(mrOk);
        close();
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    FormActivate();
}

void TfmSetSelSize::SetValues(int W, int H, double RatioW, double RatioH)
{
    if (rbSize->isChecked()) {
        if (W > SpinWidth->maximum() || H > SpinHeight->maximum())
            return;
        SpinWidth->setValue(W);
        SpinHeight->setValue(H);
        if (RatioW > 0) {
            SpinScaleW->setValue(RatioW);
            SpinScaleH->setValue(RatioH);
        }
    } else {
        if (RatioW > SpinScaleW->maximum() || RatioH > SpinScaleH->maximum())
            return;
        SpinScaleW->setValue(RatioW);
        SpinScaleH->setValue(RatioH);
        if (W > 0) {
            SpinWidth->setValue(W);
            SpinHeight->setValue(H);
        }
    }
}

void TfmSetSelSize::rbSizeClick()
{
    PageControl->setCurrentIndex(rbSize->isChecked() ? 0 : 1);
}

void TfmSetSelSize::cbFixedSizeSelect(QComboBox *Box)
{
    const bool Landscape = FWidth >= FHeight;
    if (Box == cbFixedSize && rbSize->isChecked()) {
        const QSize Size = ParsePresetSize(Box->currentText(), QSize(SpinWidth->value(), SpinHeight->value()));
        const QSize Oriented = Landscape ? Size : Size.transposed();
        SpinWidth->setValue(Oriented.width());
        SpinHeight->setValue(Oriented.height());
    } else if (Box == cbFixedScale && rbScale->isChecked()) {
        const QString Text = Box->currentText().mid(Box->currentText().indexOf(QLatin1Char('-')) + 1);
        const bool Colon = Text.contains(QLatin1Char(':'));
        const QStringList Parts = Text.split(Colon ? QLatin1Char(':') : QLatin1Char('*'));
        if (Parts.size() != 2)
            return;
        double A = Parts[0].trimmed().toDouble(), B = Parts[1].trimmed().toDouble();
        if (!Colon && A < B)
            std::swap(A, B);  // short * long: the width takes the larger side
        if (!Landscape)
            std::swap(A, B);
        SpinScaleW->setValue(A);
        SpinScaleH->setValue(B);
    }
}

void TfmSetSelSize::Button1Click()
{
    if (rbSize->isChecked()) {
        const int W = SpinWidth->value(), H = SpinHeight->value();
        SpinWidth->setValue(std::min(H, SpinWidth->maximum()));
        SpinHeight->setValue(std::min(W, SpinHeight->maximum()));
    } else {
        const double W = SpinScaleW->value();
        SpinScaleW->setValue(SpinScaleH->value());
        SpinScaleH->setValue(W);
    }
}

void TfmSetSelSize::FormActivate()
{
    const QString Selected = cbFixedSize->currentText();
    const int Long = std::max(FWidth, FHeight), Short = std::min(FWidth, FHeight);
    for (int I = cbFixedSize->count() - 1; I >= 1; --I) {
        const QSize Size = ParsePresetSize(cbFixedSize->itemText(I), QSize(0, 0));
        if (Size.width() <= Long && Size.height() <= Short)
            break;
        cbFixedSize->removeItem(I);
    }
    const int Index = cbFixedSize->findText(Selected);
    cbFixedSize->setCurrentIndex(Index >= 0 ? Index : 0);
}

bool ShowSelectionSizeDialog(int &Kind, int &Width, int &Height)
{
    if (Width <= 0 || Height <= 0)
        return false;
    TfmSetSelSize Dialog(Width, Height);
    ApplySkin(&Dialog, true);
    (SelSizeMemory.Kind == 2 ? Dialog.rbSize : Dialog.rbScale)->setChecked(true);
    if (SelSizeMemory.Width < 0) {
        const bool Tall = Height > Width;
        Dialog.SetValues(Width / 2, Height / 2, Tall ? 3 : 4, Tall ? 4 : 3);
    } else {
        Dialog.SetValues(SelSizeMemory.Width, SelSizeMemory.Height, SelSizeMemory.RatioW, SelSizeMemory.RatioH);
    }
    Dialog.rbSizeClick();
    if (Dialog.ShowModal() != mrOk)
        return false;
    Kind = Dialog.rbSize->isChecked() ? 2 : 1;
    if (Kind == 2) {
        Width = Dialog.SpinWidth->value() * 100;
        Height = Dialog.SpinHeight->value() * 100;
    } else {
        Width = int(std::lround(Dialog.SpinScaleW->value() * 100));
        Height = int(std::lround(Dialog.SpinScaleH->value() * 100));
    }
    SelSizeMemory.Kind = Kind;
    SelSizeMemory.Width = Dialog.SpinWidth->value();
    SelSizeMemory.Height = Dialog.SpinHeight->value();
    SelSizeMemory.RatioW = Dialog.SpinScaleW->value();
    SelSizeMemory.RatioH = Dialog.SpinScaleH->value();
    return true;
}

#include "animation/ui/uGifWord.h"

#include "animation/uGif.h"
#include "animation/uGifDoodleCompose.h"
#include "animation/ui/uGifWindow.h"
#include "animation/ui/uStorePage.h"
#include "animation/ui/uGifSetSize.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uPreviewPic.h"
#include "core/mhQuickIni.h"
#include "core/uServiceConfig.h"
#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageSave.h"
#include "platform/files/TempFiles.h"
#include "core/uZyWideLib.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZySkin.h"
#include "online/uCopyToQQ.h"
#include "decorate/uFrameCatalogue.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/StringList.h"
#include "processing/effects/uEffFilter.h"
#include "platform/graphics/FontNames.h"
#include "decorate/uStampLayer.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cmath>
#include <numeric>

namespace {

const char *const WordSection = "GifWord";

int IntOr(const QString &Text, int Default)
{
    bool Ok = false;
    const int Value = Text.trimmed().toInt(&Ok);
    return Ok ? Value : Default;
}

QString FontColorStyle(TColor Color)
{
    return QStringLiteral("background-color: %1; border: 1px solid gray;").arg(TColorToQColor(Color).name());
}

QString Ansi(const AnsiString &Text) { return AnsiToWide(Text); }

// Copies Source's pixels that fall inside Dest when Source is placed at (X, Y).
void CopyInto(TBitmap &Dest, const TBitmap &Source, int X, int Y)
{
    const QRect Area = QRect(X, Y, Source.Width(), Source.Height()).intersected(QRect(0, 0, Dest.Width(), Dest.Height()));
    for (int Row = Area.top(); Row <= Area.bottom(); ++Row)
        std::copy_n(Source.ScanLine(Row - Y) + (Area.left() - X) * 3, Area.width() * 3,
                    Dest.ScanLine(Row) + Area.left() * 3);
}

void WhiteBitmap(TBitmap &Bitmap, int Width, int Height)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(std::max(Width, 1), std::max(Height, 1));
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
        std::fill_n(Bitmap.ScanLine(Y), Bitmap.Width() * 3, uint8_t(255));
}

const char *const CropCaptions[] = {
    "论坛头像 120*120", "论坛头像 150*150", "动效签名 380*160", "动效签名 400*250", "-",
    "51网头像　 130*130", "开心网头像 120*120", "校内网头像 200*200", "海内网头像 200*200", "天涯网头像 128*128",
    "百度空间　 110*107", "我爱打折网 89*91", "-", "横幅动画 728*90", "横幅动画 468*60",
    "横幅动画 234*60", "垂直动画 120*600", "垂直动画 160*600", "垂直动画 120*240"};

} // namespace

// ---------------------------------------------------------------- presets

TGifWordPreset ParseGifWordPreset(const QString &Line)
{
    QString Text = Line;
    Text.replace(QStringLiteral("\r"), QStringLiteral("#13"));
    Text.replace(QStringLiteral("\n"), QStringLiteral("#10"));
    TWideStringList Items;
    Items.SetCommaText(Text);
    TGifWordPreset P;
    P.Type = IntOr(Items.Values(QStringLiteral("Type")), -1);
    P.Words = Items.Values(QStringLiteral("w"));
    P.Words.replace(QStringLiteral("#13"), QStringLiteral("\r"));
    P.Words.replace(QStringLiteral("#10"), QStringLiteral("\n"));
    P.File = Items.Values(QStringLiteral("File"));
    P.Shadow = Items.Values(QStringLiteral("Shadow")) == QLatin1String("1");
    P.ShadowX = IntOr(Items.Values(QStringLiteral("sx")), 0);
    P.ShadowY = IntOr(Items.Values(QStringLiteral("sy")), 0);
    P.FX = IntOr(Items.Values(QStringLiteral("FX")), 0);
    P.Delay = IntOr(Items.Values(QStringLiteral("Delay")), 0);
    P.ColorsInOrder = IntOr(Items.Values(QStringLiteral("ClrOrd")), 0) == 1;
    P.Colors = Items.Values(QStringLiteral("Colors"));
    P.JumpSize = IntOr(Items.Values(QStringLiteral("JumpSize")), 0);
    P.Frames = IntOr(Items.Values(QStringLiteral("Frames")), 0);
    P.Style = IntOr(Items.Values(QStringLiteral("Style")), 0);
    P.Shape = IntOr(Items.Values(QStringLiteral("Shape")), 0);
    return P;
}

int GifWordFrameCount(const std::vector<int> &Counts)
{
    // The whole multiple: stopping early would make the objects jump where the animation loops.
    return DoodleFrameCount(Counts);
}

QString GifWordTexturePath(const QString &Folder, const QString &Address)
{
    static const QRegularExpression Safe(QStringLiteral("^[A-Za-z0-9_.\\-]+$"));
    const QString Tail = ExtractUrlTail(Address);
    if (!Safe.match(Tail).hasMatch() || Tail.contains(QStringLiteral("..")) || Tail == QLatin1String("."))
        return QString();
    return WideAddTrailingBackslash(Folder) + QStringLiteral("103/") + Tail;
}

bool ParseCropCaption(const QString &Caption, int &Width, int &Height)
{
    const qsizetype Blank = Caption.indexOf(QLatin1Char(' '));
    if (Blank < 0)
        return false;
    const QStringList Parts = Caption.mid(Blank + 1).split(QLatin1Char('*'));
    if (Parts.size() != 2)
        return false;
    Width = IntOr(Parts[0], 0);
    Height = IntOr(Parts[1], 0);
    return true;
}

void FillCropMenu(QMenu *Menu, const std::function<void(int Width, int Height)> &OnSize)
{
    for (const char *Caption : CropCaptions) {
        if (QLatin1String(Caption) == QLatin1String("-")) {
            Menu->addSeparator();
            continue;
        }
        QAction *Item = Menu->addAction(QString::fromUtf8(Caption));
        QObject::connect(Item, &QAction::triggered, Menu, [Item, OnSize] {
            int W = 0, H = 0;
            if (ParseCropCaption(Item->text(), W, H))
                OnSize(W, H);
        });
    }
}

// ---------------------------------------------------------------- window

TfmGifWord::TfmGifWord(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmGifWord"));
    SetCaption(QStringLiteral("动效文字"));
    auto Clock = std::make_shared<QElapsedTimer>();
    Clock->start();
    // Offset so that the first add is never within a second of "0".
    TickCount = [Clock] { return Clock->elapsed() + 100000; };
    MaterialFolder = ProgramFolderWithSlash() + QStringLiteral("PluginOnline");
    PreviewFile = MaterialFolder + QStringLiteral("/103/outfile.gif");
    QDir().mkpath(MaterialFolder + QStringLiteral("/103"));

    auto *Client = new QWidget(this);
    auto *Root = new QVBoxLayout(Client);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);
    auto *Columns = new QHBoxLayout;
    Columns->setSpacing(0);
    auto *Left = new QVBoxLayout;
    Left->setContentsMargins(4, 4, 4, 4);

    auto Tool = [Client](const char *Name, const QString &Caption, const QString &Hint = QString()) {
        return MakeGifTool(Client, Name, Caption, Hint);
    };

    // ---- tool bar ----
    auto *ToolBar = new QHBoxLayout;
    ToolBar->addWidget(new QLabel(QStringLiteral("字体"), Client));
    cbFontName = new QComboBox(Client);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    cbFontName->setMinimumWidth(120);
    cbFontName->setMaximumWidth(150);
    ToolBar->addWidget(cbFontName);
    cbFontSize = new QComboBox(Client);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    cbFontSize->setEditable(true);
    for (int Size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 100, 120, 150, 200})
        cbFontSize->addItem(QString::number(Size));
    cbFontSize->setFixedWidth(60);
    cbFontSize->lineEdit()->installEventFilter(this);
    ToolBar->addWidget(cbFontSize);
    PanelFontColor = new QLabel(Client);
    PanelFontColor->setObjectName(QStringLiteral("PanelFontColor"));
    PanelFontColor->setToolTip(QStringLiteral("设置字体颜色"));
    PanelFontColor->setFixedSize(22, 22);
    PanelFontColor->installEventFilter(this);
    ToolBar->addWidget(PanelFontColor);
    tBtnBold = Tool("tBtnBold", QStringLiteral("粗体"));
    tBtnItalic = Tool("tBtnItalic", QStringLiteral("斜体"));
    tBtnUnderLine = Tool("tBtnUnderLine", QStringLiteral("下划线"));
    tBtnStrikeOut = Tool("tBtnStrikeOut", QStringLiteral("删除线"));
    for (QToolButton *B : {tBtnBold, tBtnItalic, tBtnUnderLine, tBtnStrikeOut}) {
        B->setCheckable(true);
        ::SetTag(B, 0);
        ToolBar->addWidget(B);
        connect(B, &QToolButton::clicked, this, [this, B] { StyleButtonClick(B); });
    }
    tBtnAlignLeft = Tool("tBtnAlignLeft", QStringLiteral("左"), QStringLiteral("水平向左对齐"));
    tBtnAlignCenter = Tool("tBtnAlignCenter", QStringLiteral("中"), QStringLiteral("水平居中对齐"));
    tBtnAlignRight = Tool("tBtnAlignRight", QStringLiteral("右"), QStringLiteral("水平向右对齐"));
    tBtnAlignVLeft = Tool("tBtnAlignVLeft", QStringLiteral("竖左"), QStringLiteral("垂直左起排列"));
    tBtnAlignVRight = Tool("tBtnAlignVRight", QStringLiteral("竖右"), QStringLiteral("垂直右起排列"));
    int Code = 0;
    for (QToolButton *B : {tBtnAlignLeft, tBtnAlignCenter, tBtnAlignRight, tBtnAlignVLeft, tBtnAlignVRight}) {
        B->setCheckable(true);
        ::SetTag(B, Code++);
        ToolBar->addWidget(B);
        connect(B, &QToolButton::clicked, this, [this, B] { AlignButtonClick(B); });
    }
    tBtnAlignLeft->setChecked(true);
    ToolBar->addStretch();
    Left->addLayout(ToolBar);

    // ---- picture ----
    PanelImg = MakeGifPicturePanel(Client, this);
    PanelImg->setFocusPolicy(Qt::ClickFocus);
    ImageView = new QLabel(PanelImg);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setScaledContents(true);
    ImageView->setToolTip(QStringLiteral("按鼠标左键移动文字"));
    Left->addWidget(PanelImg, 1);

    auto *Buttons = new QHBoxLayout;
    BtnPreview = new QPushButton(QStringLiteral("预览"), Client);
    BtnPreview->setObjectName(QStringLiteral("BtnPreview"));
    BtnDelete = new QPushButton(QStringLiteral("删除"), Client);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnDelete->setToolTip(QStringLiteral("删除选中内容"));
    BtnSave = new QPushButton(QStringLiteral("保存"), Client);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnClose = new QPushButton(QStringLiteral("返回"), Client);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    ::SetTag(BtnPreview, -1);
    ::SetTag(BtnSave, 0);
    Buttons->addStretch();
    for (QPushButton *B : {BtnPreview, BtnDelete, BtnSave, BtnClose})
        Buttons->addWidget(B);
    Left->addLayout(Buttons);
    Columns->addLayout(Left, 1);

    // ---- store page ----
    PanelBrowser = new QWidget(Client);
    PanelBrowser->setObjectName(QStringLiteral("PanelBrowser"));
    PanelBrowser->setFixedWidth(320);
    Browser = CreateStorePlace(PanelBrowser);
    PanelBrowser->installEventFilter(this);
    Columns->addWidget(PanelBrowser);
    Root->addLayout(Columns, 1);

    // ---- status bar ----
    QHBoxLayout *StatusRow = nullptr;
    QWidget *Status = MakeGifStatusBar(Client, StatusRow);
    tBtnQQ = Tool("tBtnQQ", QStringLiteral("QQ分享"), QStringLiteral("分享到QQ"));
    ::SetTag(tBtnQQ, 2);
    tBtnPlace = Tool("tBtnPlace", QStringLiteral("定位"), QStringLiteral("快速定位当前动效文字"));
    tBtnMax = Tool("tBtnMax", QStringLiteral("最大"), QStringLiteral("最大动画大小，不超过1200*1200"));
    tBtnBest = Tool("tBtnBest", QStringLiteral("最佳"), QStringLiteral("最佳动画大小，不超过520*520"));
    tBtnSetSize = Tool("tBtnSetSize", QStringLiteral("调整大小"), QStringLiteral("调整动画大小"));
    tBtnCrop = Tool("tBtnCrop", QStringLiteral("裁剪"), QStringLiteral("按标准尺寸自动裁剪"));
    for (QToolButton *B : {tBtnQQ, tBtnPlace, tBtnMax, tBtnBest, tBtnSetSize, tBtnCrop})
        StatusRow->addWidget(B);
    Panel_1 = new QLabel(Status);
    Panel_1->setObjectName(QStringLiteral("Panel_1"));
    Panel_1->setMinimumWidth(150);
    StatusRow->addWidget(Panel_1);
    PanelMessage = new QLabel(QStringLiteral("预览时边缘可能存在瑕疵(用阴影比较明显)，正式保存后即可去除"), Status);
    PanelMessage->setObjectName(QStringLiteral("PanelMessage"));
    StatusRow->addWidget(PanelMessage, 1);
    Gauge = new QProgressBar(Status);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->hide();
    StatusRow->addWidget(Gauge, 1);
    Root->addWidget(Status);

    BtnCancel = new QPushButton(Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setFixedSize(0, 0);
    SetCancelButton(BtnCancel);
    setCentralWidget(Client);

    // ---- menus ----
    PopAutoCrop = MakeGifCropMenu(this, [this](int W, int H) { CropToSize(W, H); });
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    int Where = 0;
    for (const char *Caption : {"居中", "左上角", "左下角", "右上角", "右下角"}) {
        QAction *Item = PopupMenu1->addAction(QString::fromUtf8(Caption));
        ::SetTag(Item, Where);
        connect(Item, &QAction::triggered, this, [this, Where] { PlaceCurrentObject(Where); });
        ++Where;
    }

    // ---- handlers ----
    for (QPushButton *B : {BtnPreview, BtnSave})
        connect(B, &QPushButton::clicked, this, [this, B] { SaveAnimation(GetTag(B)); });
    connect(tBtnQQ, &QToolButton::clicked, this, [this] { SaveAnimation(2); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { DeleteObject(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(tBtnMax, &QToolButton::clicked, this, [this] { FitPicture(1200, 1200); });
    connect(tBtnBest, &QToolButton::clicked, this, [this] { FitPicture(520, 520); });
    connect(tBtnSetSize, &QToolButton::clicked, this, [this] { SetSizeClick(); });
    auto PopAtStatus = [this](QMenu *Menu) {
        QWidget *Status = tBtnCrop->parentWidget();
        Menu->popup(Status->mapToGlobal(QPoint(Status->width(), 0)));
    };
    connect(tBtnCrop, &QToolButton::clicked, this, [this, PopAtStatus] { PopAtStatus(PopAutoCrop); });
    connect(tBtnPlace, &QToolButton::clicked, this, [this, PopAtStatus] { PopAtStatus(PopupMenu1); });
    connect(cbFontName, &QComboBox::currentIndexChanged, this, [this] {
        if (!FStyleGuard)
            RerenderCurrentObject();
    });
    connect(cbFontSize, &QComboBox::currentTextChanged, this, [this] { FontSizeChange(); });

    SetFontColor(clBlack);
    resize(900, 535);
    if (QLayout *L = Client->layout())
        L->activate();
}

TfmGifWord::~TfmGifWord()
{
    StopAllObjects();
    GifFinalMode = false;
}

// ---- settings and font ----

void TfmGifWord::FillFontList()
{
    FStyleGuard = true;
    cbFontName->clear();
    cbFontName->addItems(FilterScreenFonts(ScreenFontNames()));
    FStyleGuard = false;
}

void TfmGifWord::ReadSettings()
{
    TmhQuickIni Ini(ProgramFolderWithSlash() + QStringLiteral("Ovix2.ini"));
    FStyleGuard = true;
    const int Default = std::max(0, cbFontName->findText(QStringLiteral("宋体")));
    const int Index = Ini.ReadInteger(WordSection, "FontName", Default);
    cbFontName->setCurrentIndex(Index >= 0 && Index < cbFontName->count() ? Index : Default);
    cbFontSize->setEditText(Ansi(Ini.ReadString(WordSection, "FontSize", "36")));
    SetFontColor(StringToColor(Ini.ReadString(WordSection, "FontColor", "clBlack")));
    const std::pair<QToolButton *, const char *> Styles[] = {
        {tBtnBold, "FontBold"}, {tBtnItalic, "FontItalic"}, {tBtnUnderLine, "FontUnderLine"}, {tBtnStrikeOut, "FontStrike"}};
    for (const auto &[Button, Key] : Styles) {
        ::SetTag(Button, 0);
        Button->setChecked(false);
        if (Ini.ReadBool(WordSection, Key, false))
            StyleButtonClick(Button);
    }
    SetAlignCode(Ini.ReadInteger(WordSection, "FontAlign", 0));
    FStyleGuard = false;
}

void TfmGifWord::WriteSettings()
{
    TmhQuickIni Ini(ProgramFolderWithSlash() + QStringLiteral("Ovix2.ini"));
    Ini.WriteInteger(WordSection, "FontName", cbFontName->currentIndex());
    Ini.WriteString(WordSection, "FontSize", WideToAnsi(cbFontSize->currentText()));
    Ini.WriteString(WordSection, "FontColor", ColorToString(FontColor));
    Ini.WriteBool(WordSection, "FontBold", GetTag(tBtnBold) == 1);
    Ini.WriteBool(WordSection, "FontItalic", GetTag(tBtnItalic) == 1);
    Ini.WriteBool(WordSection, "FontUnderLine", GetTag(tBtnUnderLine) == 1);
    Ini.WriteBool(WordSection, "FontStrike", GetTag(tBtnStrikeOut) == 1);
    Ini.WriteInteger(WordSection, "FontAlign", AlignCode());
}

void TfmGifWord::BuildWindowFont(TFont &Font) const
{
    const int Size = std::clamp(IntOr(cbFontSize->currentText(), 36), 8, 300);
    const int Code = 1000 * GetTag(tBtnBold) + 100 * GetTag(tBtnItalic) + 10 * GetTag(tBtnUnderLine) +
                     GetTag(tBtnStrikeOut);
    SetFontByStyleCode(Font, cbFontName->currentText(), Code, QStringLiteral("clBlack"), Size);
}

int TfmGifWord::AlignCode() const
{
    for (QToolButton *B : {tBtnAlignLeft, tBtnAlignCenter, tBtnAlignRight, tBtnAlignVLeft, tBtnAlignVRight})
        if (B->isChecked())
            return GetTag(B);
    return 0;
}

void TfmGifWord::SetAlignCode(int Code)
{
    QToolButton *Buttons[] = {tBtnAlignLeft, tBtnAlignCenter, tBtnAlignRight, tBtnAlignVLeft, tBtnAlignVRight};
    const int Chosen = Code >= 0 && Code <= 4 ? Code : 0;
    for (int I = 0; I < 5; ++I)
        Buttons[I]->setChecked(I == Chosen);
}

void TfmGifWord::SetFontColor(TColor Color)
{
    FontColor = Color;
    PanelFontColor->setStyleSheet(FontColorStyle(Color));
}

void TfmGifWord::StyleButtonClick(QToolButton *Button)
{
    ::SetTag(Button, GetTag(Button) == 1 ? 0 : 1);
    Button->setChecked(GetTag(Button) == 1);
    if (!FStyleGuard)
        RerenderCurrentObject();
}

void TfmGifWord::AlignButtonClick(QToolButton *Button)
{
    SetAlignCode(GetTag(Button));
    if (!FStyleGuard)
        RerenderCurrentObject();
}

void TfmGifWord::FontSizeChange()
{
    if (FStyleGuard)
        return;
    if (IntOr(cbFontSize->currentText(), 0) > 7)
        RerenderCurrentObject();
}

void TfmGifWord::PanelFontColorClick()
{
    TColor Chosen = FontColor;
    if (!PickColor(FontColor, Chosen))
        return;
    SetFontColor(Chosen);
    RerenderCurrentObject();
}

// ---- picture size ----

double TfmGifWord::ViewScale() const
{
    return ViewPicture.Width() > 0 ? double(ImageView->width()) / ViewPicture.Width() : 1.0;
}

void TfmGifWord::FitPicture(int BoxWidth, int BoxHeight)
{
    int W = 0, H = 0;
    if (SourcePicture.Empty() || !FitGraphicSize(SourcePicture, BoxWidth, BoxHeight, W, H) || W < 1 || H < 1)
        return;
    TBitmap Source;
    Source.Assign(SourcePicture);
    SafeSmoothResize(Source, ViewPicture, W, H, 1);
    ViewPicture.SetPixelFormat(pf24bit);
    LayoutImageView();
    UpdateSizePanel();
}

void TfmGifWord::CropToSize(int Width, int Height)
{
    if (Width <= 0 || Height <= 0 || ViewPicture.Empty())
        return;
    if (!CropToAspectRatio(ViewPicture, Width, Height, false))
        return;
    if (ViewPicture.Width() > Width || ViewPicture.Height() > Height) {
        int W = 0, H = 0;
        if (FitGraphicSize(ViewPicture, Width, Height, W, H))
            ResizeGraphic(ViewPicture, W, H, 1);
    }
    ViewPicture.SetPixelFormat(pf24bit);
    LayoutImageView();
    UpdateSizePanel();
}

void TfmGifWord::LayoutImageView()
{
    if (ViewPicture.Empty())
        return;
    int W = 0, H = 0;
    FitGraphicSize(ViewPicture, std::max(PanelImg->width() - 4, 1), std::max(PanelImg->height() - 4, 1), W, H);
    ImageView->setGeometry((PanelImg->width() - W) / 2, (PanelImg->height() - H) / 2, W, H);
    ImageView->setPixmap(QPixmap::fromImage(ViewPicture.ToQImage()));
    ImageView->lower();
}

void TfmGifWord::UpdateSizePanel()
{
    Panel_1->setText(QStringLiteral("动画大小：%1*%2").arg(ViewPicture.Width()).arg(ViewPicture.Height()));
    const double Scale = ViewScale();
    for (const TListGifs &Object : Objects)
        if (TGifPicture *Gif = Object.Control->Gif())
            Object.Control->resize(int(std::nearbyint(Gif->Width() * Scale)), int(std::nearbyint(Gif->Height() * Scale)));
}

void TfmGifWord::SetSizeClick()
{
    const int Max = std::min(std::max(SourcePicture.Width(), SourcePicture.Height()), 1200);
    const int Value = std::max(ViewPicture.Width(), ViewPicture.Height());
    const QPoint At = tBtnSetSize->parentWidget()->mapToGlobal(QPoint(0, 0));
    const int D = ShowGifSetSize(Max, Value, At.x() - 40, At.y() - 65);
    if (D != 0 && D != Value)
        FitPicture(D, D);
}

// ---- objects ----

bool TfmGifWord::RenderPreset(const QString &Line, const TFont &Font, int Align)
{
    const TGifWordPreset P = ParseGifWordPreset(Line);
    auto Gif = NewQuantizedGif();
    bool Ok = false;
    TBitmap Background;
    WhiteBitmap(Background, 1200, 1200);
    switch (P.Type) {
    case 1: {
        TGifPicture Texture;
        Texture.LoadFromFile(TexturePath);
        Ok = MakeTextureTextGif(P.Words, Font, Align, P.ShadowY, P.ShadowX, P.Shadow, clWhite, *Gif, Texture);
        break;
    }
    case 2:
        Ok = MakeFlyInGif(Background, P.Words, Font, -1, P.Delay, P.ShadowY, P.ShadowX, P.Shadow, true, P.Colors,
                          P.ColorsInOrder, P.FX, *Gif);
        break;
    case 3: {
        const TColor C = ColorToRGB(FontColor);
        if (GetRValue(C) > 200 && GetGValue(C) > 200 && GetBValue(C) > 200) {
            Background.Canvas().Brush.Color = RGB(0, 255, 255);
            Background.Canvas().FillRect(QRect(0, 0, Background.Width(), Background.Height()));
        }
        Ok = MakeJumpingGif(Background, P.Words, Font, -1, P.Delay, P.ShadowY, P.ShadowX, P.Shadow, FontColor,
                            P.FX == 1 ? -P.JumpSize : P.JumpSize, *Gif);
        break;
    }
    case 4:
        Ok = MakeColorCycleGif(Background, P.Words, Font, -1, P.Delay, P.ShadowY, P.ShadowX, P.Shadow, P.Colors,
                               P.Frames, *Gif, Align);
        break;
    case 5: {
        TFont Seal;
        SetFontByStyleCode(Seal, cbFontName->currentText(), 1000 * GetTag(tBtnBold) + 100 * GetTag(tBtnItalic),
                           QStringLiteral("clBlack"), 48);
        Ok = MakeSealGif(Background, P.Words, Seal, -1, P.Shape, P.Style, *Gif);
        break;
    }
    default:
        return false;
    }
    return Ok && !Gif->Empty() && Gif->SaveToWideFile(PreviewFile);
}

bool TfmGifWord::AddObjectFromPreset(const QString &Line, bool Forced)
{
    QString Text = Line;
    Text.replace(QStringLiteral("\r"), QStringLiteral("#13"));
    Text.replace(QStringLiteral("\n"), QStringLiteral("#10"));
    if (Text.isEmpty())
        return false;
    const TGifWordPreset P = ParseGifWordPreset(Text);
    if (P.Type < 1 || P.Type > 5)
        return false;
    if (P.Type == 1) {
        const QString Path = GifWordTexturePath(MaterialFolder, P.File);
        if (Path.isEmpty())
            return false;
        if (Forced || Path != TexturePath || !QFileInfo::exists(TexturePath)) {
            TexturePath = Path;
            const QPoint Centre = frameGeometry().center();
            if (RunDownloadDialog(P.File, Path, 0, Centre.y(), Centre.x(), QStringLiteral("正在下载闪闪字素材")) != 1) {
                TexturePath.clear();
                return false;
            }
        }
    }
    // Only adds from the page are held back within a second of the last one;
    // a re-render has already removed its object.
    if (Forced && TickCount() - LastAddTime < 1000)
        return false;
    GifFinalMode = false;
    TFont Font;
    BuildWindowFont(Font);
    try {
        if (!RenderPreset(Text, Font, AlignCode()))
            return false;
    } catch (...) {
        return false;
    }
    // After a save or share, the next effect from the page starts again from the picture.
    if (Forced && FStartAfresh) {
        RemoveAllObjects();
        FStartAfresh = false;
    }
    StopAllObjects();
    auto *Control = new TGifView(PanelImg);
    try {
        auto Gif = std::make_unique<TGifPicture>();
        Gif->LoadFromFile(PreviewFile);
        if (Gif->Empty())
            throw std::runtime_error("empty");
        const double Scale = ViewScale();
        Control->setObjectName(QStringLiteral("Gif_%1").arg(++ObjectNumber));
        Control->resize(int(std::nearbyint(Gif->Width() * Scale)), int(std::nearbyint(Gif->Height() * Scale)));
        Control->SetGif(std::move(Gif));
    } catch (...) {
        delete Control;
        return false;
    }
    Control->SetCornerTransparent(true);
    Control->setCursor(Qt::SizeAllCursor);
    Control->setToolTip(QStringLiteral("鼠标左键拖动调整位置"));
    ::SetTag(Control, AlignCode());
    Control->installEventFilter(this);
    TListGifs Record;
    Record.Control = Control;
    Record.Preset = Text;
    Record.Font = std::make_unique<TFont>(Font);
    Objects.push_back(std::move(Record));
    CurrentObject = Control;
    Control->move((PanelImg->width() - Control->width()) / 2, (PanelImg->height() - Control->height()) / 2);
    Control->show();
    Control->raise();
    Control->StartAnimation();
    UpdateSizePanel();
    LastAddTime = TickCount();
    return true;
}

TListGifs *TfmGifWord::RecordOf(TGifView *Control)
{
    if (!Control)
        return nullptr;
    for (auto It = Objects.rbegin(); It != Objects.rend(); ++It)
        if (It->Control->objectName() == Control->objectName())
            return &*It;
    return nullptr;
}

void TfmGifWord::RerenderCurrentObject()
{
    TGifView *Old = CurrentObject;
    if (!Old)
        return;
    Old->StopAnimation();
    const QPoint At = Old->pos();
    QString Preset;
    if (TListGifs *Record = RecordOf(Old)) {
        Preset = Record->Preset;
        Objects.erase(Objects.begin() + (Record - Objects.data()));
    }
    CurrentObject = nullptr;
    if (!Preset.isEmpty() && AddObjectFromPreset(Preset, false))
        Objects.back().Control->move(At);
    Old->removeEventFilter(this);
    delete Old;
}

void TfmGifWord::DeleteObject()
{
    TListGifs *Record = RecordOf(CurrentObject);
    if (!Record)
        return;
    const size_t Index = size_t(Record - Objects.data());
    delete Record->Control;
    Objects.erase(Objects.begin() + Index);
    CurrentObject = nullptr;
    UpdateSizePanel();
    if (!Objects.empty()) {
        CurrentObject = Objects[std::min(Index, Objects.size() - 1)].Control;
        CurrentObject->StartAnimation();
    }
}

void TfmGifWord::RemoveAllObjects()
{
    for (TListGifs &Object : Objects)
        delete Object.Control;
    Objects.clear();
    CurrentObject = nullptr;
    UpdateSizePanel();
}

void TfmGifWord::PlaceCurrentObject(int Where)
{
    if (!CurrentObject)
        return;
    const QRect R = ImageView->geometry();
    const int W = CurrentObject->width(), H = CurrentObject->height();
    switch (Where) {
    case 1: CurrentObject->move(R.left(), R.top()); break;
    case 2: CurrentObject->move(R.left(), R.top() + R.height() - H); break;
    case 3: CurrentObject->move(R.left() + R.width() - W, R.top()); break;
    case 4: CurrentObject->move(R.left() + R.width() - W, R.top() + R.height() - H); break;
    default: CurrentObject->move(R.left() + (R.width() - W) / 2, R.top() + (R.height() - H) / 2); break;
    }
}

void TfmGifWord::SelectObject(TGifView *Control)
{
    if (CurrentObject && CurrentObject != Control)
        CurrentObject->StopAnimation();
    CurrentObject = Control;
    Control->StartAnimation();
}

void TfmGifWord::StopAllObjects()
{
    for (const TListGifs &Object : Objects)
        Object.Control->StopAnimation();
}

void TfmGifWord::StartAllObjects()
{
    for (const TListGifs &Object : Objects)
        Object.Control->StartAnimation();
}

bool TfmGifWord::eventFilter(QObject *Watched, QEvent *Event)
{
    if (auto *Control = dynamic_cast<TGifView *>(Watched); Control && RecordOf(Control)) {
        if (Event->type() == QEvent::MouseButtonPress) {
            auto *Mouse = static_cast<QMouseEvent *>(Event);
            if (Mouse->button() == Qt::LeftButton) {
                SelectObject(Control);
                FLastCursor = Mouse->globalPosition().toPoint();
                FDragOffset = Control->pos() - FLastCursor;
                PanelImg->setFocus();
                FDragging = true;
                return true;
            }
        } else if (Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonRelease) {
            auto *Mouse = static_cast<QMouseEvent *>(Event);
            const bool Release = Event->type() == QEvent::MouseButtonRelease && Mouse->button() == Qt::LeftButton;
            if (FDragging && CurrentObject && (Release || (Mouse->buttons() & Qt::LeftButton))) {
                FLastCursor = Mouse->globalPosition().toPoint();
                CurrentObject->move(FLastCursor + FDragOffset);
            }
            if (Release)
                FDragging = false;
            return FDragging || Release;
        }
    } else if (Watched == PanelFontColor && Event->type() == QEvent::MouseButtonRelease) {
        PanelFontColorClick();
        return true;
    } else if (Watched == PanelImg && Event->type() == QEvent::Resize) {
        LayoutImageView();
        UpdateSizePanel();
    } else if (Watched == PanelBrowser && Event->type() == QEvent::Resize) {
        Browser->setGeometry(-2, -2, PanelBrowser->width() + 2, PanelBrowser->height() + 2);
    } else if (Watched == cbFontSize->lineEdit() && Event->type() == QEvent::KeyPress) {
        // Digits and Backspace only.
        auto *Key = static_cast<QKeyEvent *>(Event);
        const QString Text = Key->text();
        const bool Digit = Text.size() == 1 && Text[0].isDigit() && Text[0].unicode() < 128;
        const bool Editing = Key->key() == Qt::Key_Backspace || Text.isEmpty() || Key->key() == Qt::Key_Return ||
                             Key->key() == Qt::Key_Enter || Key->key() == Qt::Key_Escape || Key->key() == Qt::Key_Tab;
        if (!Digit && !Editing)
            return true;
    }
    return TForm::eventFilter(Watched, Event);
}

// ---- saving ----

void TfmGifWord::DrawObjectFrame(const TListGifs &Object, int Frame, TBitmap &Composite, const QRect &Rect)
{
    const TGifWordPreset P = ParseGifWordPreset(Object.Preset);
    const TFont &Font = *Object.Font;
    if (P.Type == 1) {
        TexturePath = GifWordTexturePath(MaterialFolder, P.File);
        if (TexturePath.isEmpty() || !QFileInfo::exists(TexturePath))
            return;
        TGifPicture Texture;
        Texture.LoadFromFile(TexturePath);
        TBitmap Mask;
        if (!MakeTextureTextMask(P.Words, Font, GetTag(Object.Control), P.ShadowY, P.ShadowX, P.Shadow, Mask))
            return;
        TGIFSubImage *Sub = Texture.FrameAt(Frame);
        if (!Sub || Sub->IsEmpty())
            return;
        TBitmap Own;
        Sub->AssignTo(Own);
        Own.SetPixelFormat(pf24bit);
        ComposeTextureText(ViewPicture, Composite, Mask, Rect, Own);
        return;
    }
    TBitmap Region;
    WhiteBitmap(Region, Rect.width(), Rect.height());
    CopyInto(Region, ViewPicture, -Rect.left(), -Rect.top());
    auto Unused = NewQuantizedGif();
    bool Ok = false;
    switch (P.Type) {
    case 2:
        Ok = MakeFlyInGif(Region, P.Words, Font, Frame, P.Delay, P.ShadowY, P.ShadowX, P.Shadow, false, P.Colors,
                          P.ColorsInOrder, P.FX, *Unused);
        break;
    case 3:
        Ok = MakeJumpingGif(Region, P.Words, Font, Frame, P.Delay, P.ShadowY, P.ShadowX, P.Shadow, FontColor,
                            P.FX == 1 ? -P.JumpSize : P.JumpSize, *Unused);
        break;
    case 4:
        Ok = MakeColorCycleGif(Region, P.Words, Font, Frame, P.Delay, P.ShadowY, P.ShadowX, P.Shadow, P.Colors,
                               P.Frames, *Unused, GetTag(Object.Control));
        break;
    case 5:
        Ok = MakeSealGif(Region, P.Words, Font, Frame, P.Shape, P.Style, *Unused);
        break;
    default:
        break;
    }
    if (Ok) {
        Region.SetPixelFormat(pf24bit);
        CopyInto(Composite, Region, Rect.left(), Rect.top());
    }
}

bool TfmGifWord::ComposeAnimation(int N, const QString &Target, int QualityLevel, TBitmap *Still,
                                  QString *WriteFailure)
{
    const double K = ImageView->width() > 0 ? double(ViewPicture.Width()) / ImageView->width() : 1.0;
    Gauge->setMaximum(int(std::min<int64_t>(int64_t(N) + 3, INT_MAX)));
    Gauge->setValue(0);
    Gauge->show();
    PanelMessage->hide();
    StopAllObjects();
    GifFinalMode = true;
    Gauge->setValue(2);
    auto Gif = NewQuantizedGif();
    const QPoint ViewAt = ImageView->pos();
    bool Ok = true;
    try {
        for (int S = 0; S < N; ++S) {
            TBitmap Composite;
            WhiteBitmap(Composite, ViewPicture.Width(), ViewPicture.Height());
            int64_t Sum = 0;
            for (const TListGifs &Object : Objects) {
                const QWidget *C = Object.Control;
                const int L = int(std::nearbyint((C->x() - ViewAt.x()) * K));
                const int T = int(std::nearbyint((C->y() - ViewAt.y()) * K));
                const int R = int(std::nearbyint(C->width() * K)) + L + 8;
                const int B = int(std::nearbyint(C->height() * K)) + T + 5;
                TGifPicture *Own = Object.Control->Gif();
                const int Count = Own ? std::max(Own->Frames().ItemCount(), 1) : 1;
                const int F = S % Count;
                if (Own && F < Own->Frames().ItemCount())
                    if (TGIFGraphicControlExtension *Ext = Own->FrameAt(F)->ControlBlock())
                        Sum += int64_t(Ext->GetDelayTime()) * 10;
                DrawObjectFrame(Object, F, Composite, QRect(QPoint(L, T), QPoint(R, B)));
            }
            const int Delay = int((Sum / int64_t(Objects.size())) / 10);
            if (S == 0)
                for (int Y = 0; Y < Composite.Height(); ++Y) {
                    uint8_t *P = Composite.ScanLine(Y);
                    const uint8_t *V = ViewPicture.ScanLine(Y);
                    for (int X = 0; X < Composite.Width() * 3; X += 3)
                        if (P[X] == 255 && P[X + 1] == 255 && P[X + 2] == 255)
                            std::copy_n(V + X, 3, P + X);
                }
            if (N == 1 && Still) {
                Still->Assign(Composite);
            } else if (N == 1) {
                Ok = SavePictureFile(Composite, Target, QualityLevelToSetting(Target, QualityLevel), QString(), 5, 0, 0);
                if (!Ok && WriteFailure)
                    *WriteFailure = LastSaveFailure().isEmpty() ? TargetFolderFailure(Target) : LastSaveFailure();
            } else {
                QPoint White(0, 0);
                bool Found = false;
                for (int Y = 0; Y < Composite.Height() && !Found; ++Y) {
                    const uint8_t *P = Composite.ScanLine(Y);
                    for (int X = 0; X < Composite.Width(); ++X)
                        if (P[X * 3] == 255 && P[X * 3 + 1] == 255 && P[X * 3 + 2] == 255) {
                            White = QPoint(X, Y);
                            Found = true;
                            break;
                        }
                }
                if (GifFrameQuantizer)
                    GifFrameQuantizer(Composite);
                Composite.SetPixelFormat(pf24bit);
                const uint8_t *C = Composite.ScanLine(White.y()) + White.x() * 3;
                const uint8_t Key[3] = {C[0], C[1], C[2]};
                for (int Y = 0; Y < Composite.Height(); ++Y) {
                    uint8_t *P = Composite.ScanLine(Y);
                    for (int X = 0; X < Composite.Width() * 3; X += 3)
                        if (std::abs(P[X] - Key[0]) < 3 && std::abs(P[X + 1] - Key[1]) < 3 &&
                            std::abs(P[X + 2] - Key[2]) < 3)
                            std::copy_n(Key, 3, P + X);
                }
                Ok = AddGifFrameTransparentAt(Composite, *Gif, Delay, S > 0, White, 1);
            }
            if (!Ok)
                break;
            Gauge->setValue(int(std::min<int64_t>(int64_t(S) + 3, Gauge->maximum())));
        }
    } catch (...) {
        Ok = false;
    }
    Gauge->setValue(Gauge->maximum() - 1);
    if (Ok && N > 1) {
        errno = 0;
        Ok = Gif->SaveToWideFile(Target);
        if (!Ok && WriteFailure)
            *WriteFailure = errno != 0 ? FileErrorText(errno) : TargetFolderFailure(Target);
    }
    Gif.reset();
    Gauge->setValue(Gauge->maximum());
    return Ok;
}

void TfmGifWord::SaveAnimation(int Tag)
{
    if (Objects.empty()) {
        ShowInfoBox(QStringLiteral("请至少合成一个对象！"));
        return;
    }
    std::vector<int> Counts;
    for (const TListGifs &Object : Objects)
        Counts.push_back(Object.Control->Gif() ? Object.Control->Gif()->Frames().ItemCount() : 1);
    const int N = GifWordFrameCount(Counts);
    if (N > 100 && ConfirmOkCancel(QStringLiteral("最终合成动画的帧数太多，是否继续？")) != QMessageBox::Ok)
        return;
    const QString Extension = N == 1 ? QStringLiteral(".jpg") : QStringLiteral(".gif");
    QString Target;
    int Level = SaveQualityLevel;
    if (Tag == 0) {
        const bool Still = N == 1;
        bool KeepExif = false;
        if (ShowSavePictureDialog(nullptr, QString(),
                                  Still ? QStringLiteral("保存为JPEG图片...") : QStringLiteral("保存为GIF动画..."),
                                  Still ? QStringLiteral("JPEG图片|*.jpg") : QStringLiteral("GIF动画|*.gif"), QString(),
                                  false, false, 0, Target, Level, KeepExif) != spSaveAs ||
            Target.isEmpty())
            return;
        if (!ConfirmOverwrite(Target))
            return;
    } else {
        Target = WorkFolderWithSlash() + QStringLiteral("p2qq") + Extension;
    }
    // A still picture is shared as every shared picture is: fitted, as "p2qq.jpg".
    TBitmap Still;
    const bool ShareStill = Tag == 2 && N == 1;
    QString WriteFailure;
    const bool Ok = ComposeAnimation(N, Target, Level, ShareStill ? &Still : nullptr, &WriteFailure);
    if (!WriteFailure.isEmpty())
        ShowInfoBox(QStringLiteral("无法保存到“%1”：%2").arg(Target, WriteFailure));
    else if (!Ok)
        ShowInfoBox(QStringLiteral("保存动画GIF时出现错误，请检查动效图片并重试！"));
    StartAllObjects();
    if (Ok && Tag != -1)
        FStartAfresh = true;
    if (Ok) {
        if (ShareStill)
            CopyPictureToQQ(Still);
        else if (Tag == 2)
            CopyFileToQQ(Target);
        else
            ShowPreviewPic(Target, nullptr);
    }
    Gauge->hide();
    PanelMessage->show();
}

// ---- store page ----

QString TfmGifWord::LocalEffectsPage()
{
    return OwnMaterialPage(QStringLiteral("GifWord.htm"));
}

bool TfmGifWord::IsLocalEffectsPage(const QString &PageAddress)
{
    return IsOwnMaterialPage(PageAddress, LocalEffectsPage());
}

void TfmGifWord::OpenStorePage()
{
    StoreAddress = MaterialStoreHost() + QStringLiteral("/PluginOnline/Diy.asp?t=w&") + MaterialStoreLoginQuery();
    // Without the store, the program's own effects page offers a few effects.
    PageAddress = ::OpenStorePage(
        Browser, StoreAddress, [this](const QString &Page, const QString &Target) { return BrowserBeforeNavigate2(Page, Target); },
        OwnMaterialPageAddress(LocalEffectsPage()));
}

bool TfmGifWord::BrowserBeforeNavigate2(const QString &PageAddress, const QString &Target)
{
    if (FRunningScript || Browser->isHidden())
        return true;
    // The program's effects page commands too.
    const auto Run = [this](const TOvixURLCommand &Command) {
        if (Command.Command == 130) {
            // The engine answers only once this command has returned: the
            // preset comes later, and navigations wait for it.
            FRunningScript = true;
            CallStorePageScriptLater(Browser, QStringLiteral("GetOperate"), QString(),
                                     [this](bool Called, const QString &Line) {
                                         FRunningScript = false;
                                         if (Called)
                                             AddObjectFromPreset(Line, true);
                                         else
                                             ShowInfoBox(QStringLiteral("处理错误，请联系我们的客服！"));
                                     });
        } else if (Command.Command == 199) {
            OpenStorePage();
        }
    };
    return RunStorePageCommand(PageAddress, Target, Run, IsLocalEffectsPage(PageAddress));
}

// ---------------------------------------------------------------- entry

bool ShowGifWordDialog(const TBitmap &Graphic)
{
    if (Graphic.Empty())
        return false;
    GifFrameQuantizer = [](TBitmap &Frame) { ExternalColorQuantize(&Frame); };
    TfmGifWord Form;
    Form.FillFontList();
    Form.ReadSettings();
    Form.SourcePicture.Assign(Graphic);
    Form.SourcePicture.SetPixelFormat(pf24bit);
    Form.FitPicture(520, 520);
    Form.OpenStorePage();
    CentreGifWindow(Form);
    Form.ShowModal();
    Form.WriteSettings();
    return false;
}

#include "core/ui/uFileSelect.h"

#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/mhQuickIni.h"
#include "core/ui/uShellFolderTree.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

const QString OpenPictureFilter = QStringLiteral(
    "所有图片|*.*|"
    "Windows位图(*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle|"
    "JPEG图形(*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.thm;*.tbi)|*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.thm;*.tbi|"
    "JPEG 2000(*.jp2;*.jpx;*.jpk;*.j2k;*.jpc;*.j2c)|*.jp2;*.jpx;*.jpk;*.j2k;*.jpc;*.j2c|"
    "CompuServe GIF(*.gif)|*.gif|"
    "TIFF 图形(*.tif;*.tiff;*.fax;*.g3f;*.g3n)|*.tif;*.tiff;*.fax;*.g3f;*.g3n|"
    "Targa 图形(*.tga)|*.tga|"
    "ZSoft PCX图形(*.pcx)|*.pcx|"
    "Zsoft 多页画笔图形(*.dcx)|*.dcx|"
    "Portable网络图形(*.png)|*.png|"
    "Portable位图(*.pbm)|*.pbm|"
    "Portable Graymap(*.pgm)|*.pgm|"
    "Protable Pixmap(*.ppm)|*.ppm|"
    "SGI(*.sgi;*.bw;*.rgb;*.rgba)|*.sgi;*.bw;*.rgb;*.rgba|"
    "SGI Wavefron(*.rla;*.rpf)|*.rla;*.rpf|"
    "Kodak Photo-CD(*.pcd)|*.pcd|"
    "Photoshop(*.psd;*.pdd)|*.psd;*.pdd|"
    "Paintshop Pro图形(*.psp)|*.psp|"
    "Autodesk图形(*.cel; *.pic)|*.cel;*.pic|"
    "Windows图标(*.ico)|*.ico|"
    "增强型 Meta(*.emf)|*.emf|"
    "Meta文件(*.wmf)|*.wmf|"
    "鼠标文件(*.cur)|*.cur|"
    "Wireless BMP(*.wbmp;*.wbm)|*.wbmp;*.wbm|"
    "Dr. Halo图形(*.cut)|*.cut|"
    "Flash(*.swf)|*.swf|"
    "Canon RAW(*.cr2;*.crw)|*.cr2;*.crw|"
    "Kodak RAW(*.dcr;*.kdc)|*.dcr;*.kdc|"
    "Konica Minolta RAW(*.mrw)|*.mrw|"
    "Nikon RAW(*.nef)|*.nef|"
    "Olympus RAW(*.orf)|*.orf|"
    "Pentax RAW(*.pef)|*.pef|"
    "Fujifilm RAW(*.raf)|*.raf|"
    "Sony RAW(*.arw;*.srf)|*.arw;*.srf|"
    "Panasonic RAW(*.rw2;*.raw)|*.rw2;*.raw|"
    "Phase One RAW(*.o32;*.raw)|*.o32;*.raw|"
    "Casio RAW(*.raw;*.bay)|*.raw;*.bay|"
    "SIGMA RAW(*.x3f)|*.x3f|"
    "Epson RAW(*.erf)|*.erf|"
    "Mamiya RAW(*.mef)|*.mef|"
    "其它RAW格式(*.raw;*.dng;*.mos;*.fff;*.cs1)|*.raw;*.dng;*.mos;*.fff;*.cs1");

namespace {

QString DesktopPath()
{
    QString Desktop = AnsiToWide(FolderText(FolderData.DesktopFolder));
    if (!QFileInfo(Desktop).isDir())
        Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(Desktop).isDir() ? Desktop : QDir::homePath();
}

QString ProgramFolder()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder));
}

QToolButton *ToolButton(QWidget *Parent, const char *Name, const QString &Caption, int Tag)
{
    auto *B = new QToolButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Caption);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setAutoRaise(true);
    ::SetTag(B, Tag);
    return B;
}

} // namespace

// ---------------------------------------------------------------- construction

TfmFileSelect::TfmFileSelect(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmFileSelect"));
    SetCaption(QStringLiteral("文件选择"));
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Layout = new QVBoxLayout(Client);

    bsSkinSplitter1 = new QSplitter(Qt::Horizontal, Client);
    bsSkinSplitter1->setObjectName(QStringLiteral("bsSkinSplitter1"));
    bsSkinSplitter1->setChildrenCollapsible(false);

    // Left: roots, folder tree, chosen files.
    auto *Left = new QWidget(bsSkinSplitter1);
    Left->setObjectName(QStringLiteral("PanelLeft"));
    Left->setMinimumWidth(80);
    auto *LeftLayout = new QVBoxLayout(Left);
    LeftLayout->setContentsMargins(0, 0, 0, 0);
    auto *Roots = new QHBoxLayout;
    tBtnDesktop = ToolButton(Left, "tBtnDesktop", QStringLiteral("桌面"), 1);
    tBtnDesktop->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
    tBtnMyComputer = ToolButton(Left, "tBtnMyComputer", QStringLiteral("我的电脑"), 2);
    tBtnMyComputer->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    tBtnNetNeighbor = ToolButton(Left, "tBtnNetNeighbor", QStringLiteral("网上邻居"), 3);
    tBtnNetNeighbor->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    tBtnNetNeighbor->setEnabled(false); // no network neighbourhood here
    for (QToolButton *B : {tBtnDesktop, tBtnMyComputer, tBtnNetNeighbor}) {
        B->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        B->setIconSize(QSize(24, 24));
        Roots->addWidget(B);
        connect(B, &QToolButton::clicked, this, [this, B] { tBtnDesktopClick(GetTag(B)); });
    }
    Roots->addStretch(1);
    LeftLayout->addLayout(Roots);
    SplitterLeft = new QSplitter(Qt::Vertical, Left);
    SplitterLeft->setObjectName(QStringLiteral("SplitterLeft"));
    SplitterLeft->setChildrenCollapsible(false);
    VET = new TShellFolderTree(SplitterLeft);
    VET->setObjectName(QStringLiteral("VET"));
    bsSkinGroupBox1 = new QGroupBox(QStringLiteral("选择文件 - 0 个"), SplitterLeft);
    bsSkinGroupBox1->setObjectName(QStringLiteral("bsSkinGroupBox1"));
    auto *MemoLayout = new QVBoxLayout(bsSkinGroupBox1);
    MemoSelect = new QPlainTextEdit(bsSkinGroupBox1);
    MemoSelect->setObjectName(QStringLiteral("MemoSelect"));
    MemoSelect->setReadOnly(true);
    MemoSelect->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLayout->addWidget(MemoSelect);
    SplitterLeft->addWidget(VET);
    SplitterLeft->addWidget(bsSkinGroupBox1);
    SplitterLeft->setStretchFactor(0, 3);
    SplitterLeft->setStretchFactor(1, 1);
    LeftLayout->addWidget(SplitterLeft, 1);

    // Right: type box, check buttons, view menu, the list.
    auto *Right = new QWidget(bsSkinSplitter1);
    Right->setObjectName(QStringLiteral("PanelRight"));
    auto *RightLayout = new QVBoxLayout(Right);
    RightLayout->setContentsMargins(0, 0, 0, 0);
    auto *Bar = new QHBoxLayout;
    Bar->addWidget(new QLabel(QStringLiteral("文件类型:"), Right));
    cbFilter = new QComboBox(Right);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbFilter->setMinimumContentsLength(24);
    Bar->addWidget(cbFilter, 1);
    tBtnSelAll = ToolButton(Right, "tBtnSelAll", QStringLiteral("全选"), 0);
    tBtnUnselAll = ToolButton(Right, "tBtnUnselAll", QStringLiteral("全不选"), 1);
    tBtnReverseSel = ToolButton(Right, "tBtnReverseSel", QStringLiteral("反选"), 2);
    for (QToolButton *B : {tBtnSelAll, tBtnUnselAll, tBtnReverseSel}) {
        Bar->addWidget(B);
        connect(B, &QToolButton::clicked, this, [this, B] { tBtnSelAllClick(GetTag(B)); });
    }
    ToolButton1 = ToolButton(Right, "ToolButton1", QStringLiteral("查看"), 0);
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PopupView = new QMenu(this);
    PopupView->setObjectName(QStringLiteral("PopupView"));
    NView0 = PopupView->addAction(QStringLiteral("缩略图"));
    NView0->setObjectName(QStringLiteral("NView0"));
    NView4 = PopupView->addAction(QStringLiteral("详细资料"));
    NView4->setObjectName(QStringLiteral("NView4"));
    NView5 = PopupView->addAction(QStringLiteral("简单缩略图"));
    NView5->setObjectName(QStringLiteral("NView5"));
    int Numbers[] = {0, 4, 5};
    int i = 0;
    for (QAction *A : {NView0, NView4, NView5}) {
        const int N = Numbers[i++];
        A->setCheckable(true);
        ::SetTag(A, N);
        connect(A, &QAction::triggered, this, [this, N] { NView0Click(N); });
    }
    Bar->addWidget(ToolButton1);
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    RightLayout->addLayout(Bar);
    MyFileLB = new TVirtualExplorerListviewEx(Right);
    MyFileLB->setObjectName(QStringLiteral("MyFileLB"));
    MyFileLB->SetActive(false);
    MyFileLB->EnumOptions().Folders = false;
    MyFileLB->SetOptions(0);
    RightLayout->addWidget(MyFileLB, 1);
    bsSkinSplitter1->addWidget(Left);
    bsSkinSplitter1->addWidget(Right);
    bsSkinSplitter1->setStretchFactor(1, 1);
    Layout->addWidget(bsSkinSplitter1, 1);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    tBtnOK = new QPushButton(QStringLiteral("确定"), Client);
    tBtnOK->setObjectName(QStringLiteral("tBtnOK"));
    tBtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    Button1 = new QPushButton(QStringLiteral("取消"), Client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->hide();
    Buttons->addWidget(tBtnOK);
    Buttons->addWidget(BtnCancel);
    Layout->addLayout(Buttons);

    connect(tBtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, Button1, &QPushButton::click);
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this] { cbFilterChange(); });
    VET->OnChange = [this](TShellFolderTree *) { VETChange(); };
    VET->OnEditing = [this](TShellFolderTree *, QTreeWidgetItem *Node, bool &Allow) {
        VETEditing(TShellFolderTree::PathOf(Node), Allow);
    };
    MyFileLB->OnInitNode = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *N) { MyFileLBInitNode(N); };
    MyFileLB->OnEnumFolder = [this](TCustomVirtualExplorerListviewEx *, const TNamespace &NS, bool &Allow) {
        MyFileLBEnumFolder(NS, Allow);
    };
    MyFileLB->OnShellExecute = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *N, bool &Allow) {
        MyFileLBShellExecute(N, Allow);
    };
    MyFileLB->OnThumbsDrawBefore = [this](TCustomVirtualExplorerListviewEx *, QPainter *P, int, PThumbnailData,
                                          const QRect &Image, const QRect &Details,
                                          bool &) { MyFileLBThumbsDrawBefore(P, Image, Details); };
    MyFileLB->OnChange = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { MyFileLBChange(); };
    MyFileLB->OnChecked = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { UpdateSelectMemo(); };
    MyFileLB->OnDblClick = [this](TCustomVirtualExplorerListviewEx *) { MyFileLBDblClick(); };
    for (QWidget *W : {static_cast<QWidget *>(MyFileLB->Tree()), static_cast<QWidget *>(MyFileLB->ListView())}) {
        W->installEventFilter(this);
        static_cast<QAbstractScrollArea *>(W)->viewport()->installEventFilter(this);
    }
    FormCreate();
}

TfmFileSelect::~TfmFileSelect()
{
    FormDestroy();
}

bool TfmFileSelect::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease)
        MyFileLBMouseUp();
    else if (Event->type() == QEvent::KeyRelease)
        MyFileLBKeyUp();
    return TForm::eventFilter(Watched, Event);
}

QString TfmFileSelect::SettingsFile() const
{
    return ProgramFolder() + QStringLiteral("Ovix2.ini");
}

void TfmFileSelect::FormCreate()
{
    try {
        int W = 792, H = 543;
        if (QScreen *S = QGuiApplication::primaryScreen(); S && S->geometry().width() > 1000) {
            W = 880;
            H = std::min(660, S->geometry().height() - 60);
        }
        TmhQuickIni Ini(SettingsFile());
        resize(Ini.ReadInteger("FileSel", "Width", W), Ini.ReadInteger("FileSel", "Height", H));
        FWidthL = std::max(80, Ini.ReadInteger("FileSel", "WidthL", 202));
        bsSkinSplitter1->setSizes({FWidthL, std::max(1, width() - FWidthL)});
        FSelFileType = Ini.ReadInteger("FileSel", "SelFileType", 0);
        FSelFileFolder = AnsiToWide(Ini.ReadString("FileSel", "SelFileFolder", AnsiString()));
        FSelFileView = Ini.ReadInteger("FileSel", "SelFileView", 0);
        // Hidden items by the browser's setting.
        VET->SetShowHidden(OvixConfig.BrowHideFile);
        MyFileLB->EnumOptions().HiddenFiles = OvixConfig.BrowHideFile;
        MyFileLB->ThumbsOptions().CacheOptions().SetCentralFolder(AnsiToWide(GetThumbCacheFolder()));
    } catch (...) {
    }
}

void TfmFileSelect::FormDestroy()
{
    try {
        TmhQuickIni Ini(SettingsFile());
        Ini.WriteInteger("FileSel", "Width", width());
        Ini.WriteInteger("FileSel", "Height", height());
        const QList<int> Sizes = bsSkinSplitter1->sizes();
        Ini.WriteInteger("FileSel", "WidthL", std::max(80, Sizes.value(0, FWidthL)));
        Ini.WriteInteger("FileSel", "SelFileType", FSelFileType);
        Ini.WriteString("FileSel", "SelFileFolder", WideToAnsiPath(FSelFileFolder));
        Ini.WriteInteger("FileSel", "SelFileView", FSelFileView);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- set-up and result

void TfmFileSelect::FillFilter(const QString &Filter)
{
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    cbFilter->blockSignals(true);
    cbFilter->clear();
    FMasks.clear();
    const int Pairs = int(Parts.size()) / 2;
    for (int i = 0; i < Pairs; ++i) {
        const QString Masks = Parts[2 * i + 1].toLower();
        // Flash movies are no pictures.
        if (FKind == 2 && i + 1 < Pairs && Masks == QLatin1String("*.swf"))
            continue;
        cbFilter->addItem(Parts[2 * i]);
        FMasks << Masks;
    }
    cbFilter->setCurrentIndex(0);
    cbFilter->blockSignals(false);
}

void TfmFileSelect::Setup(const QString &StartFolder, const QString &Filter, bool MultiSelect, int Kind)
{
    FMultiSelect = MultiSelect;
    FKind = Kind;
    TColor Base, Light, Contrast;
    GetSkinPanelColors(Base, Light, Contrast);
    MyFileLB->SetColor(Base);
    for (QWidget *W : {static_cast<QWidget *>(VET), static_cast<QWidget *>(MemoSelect)}) {
        QPalette P = W->palette();
        P.setColor(QPalette::Base, TColorToQColor(Base));
        P.setColor(QPalette::Text, TColorToQColor(SkinLabelColor));
        W->setPalette(P);
    }
    if (MultiSelect) {
        SetCaption(Caption() + QStringLiteral(" -- 勾选文件为当前选中文件"));
        MyFileLB->SetOptions(toMultiSelect);
    } else {
        for (QToolButton *B : {tBtnSelAll, tBtnUnselAll, tBtnReverseSel})
            B->hide();
        bsSkinGroupBox1->hide();
    }
    FillFilter(Filter);

    if (QScreen *S = QGuiApplication::primaryScreen()) {
        const QRect A = S->availableGeometry();
        move(A.left() + (A.width() - width()) / 2, A.top() + (A.height() - height()) / 2 - 10);
    }
    MyFileLB->ThumbsOptions().SetThumbSize(120);
    NView0Click(FSelFileView);

    QString Folder = StartFolder.isEmpty() ? QString() : QDir::cleanPath(StartFolder);
    if (Folder.isEmpty() && WideDirectoryExists(FSelFileFolder)) {
        tBtnDesktopClick(FSelFileType == 2 ? 2 : 1);
        Folder = FSelFileFolder;
    } else {
        tBtnDesktopClick(1);
        // Nothing remembered yet: the user's pictures, not the program's files.
        if (Folder.isEmpty())
            Folder = QDir::cleanPath(GetSpecialFolderW(CSIDL_MYPICTURES));
    }
    MyFileLB->SetActive(true);
    // Below the desktop the tree shows it there; elsewhere among the drives, so
    // that the tree never names another folder than the list shows.
    if (!VET->SelectPath(Folder) && QFileInfo(Folder).isDir()) {
        VET->SetRootMyComputer();
        VET->SelectPath(Folder);
    }
    if (MyFileLB->RootFolder() != QDir::cleanPath(Folder))
        MyFileLB->BrowseTo(Folder);
    UpdateSelectMemo();
}

bool TfmFileSelect::Finish(int ModalResult, TStringList &Files)
{
    Files.Clear();
    try {
        if (ModalResult == mrOk) {
            if (FMultiSelect) {
                for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
                    TExplorerNode *N = MyFileLB->GetChildByIndex(i);
                    if (N->CheckBox && N->Checked)
                        Files.Add(WideToAnsiPath(N->NS.FullPath));
                }
            } else if (const auto Selected = MyFileLB->SelectedNodes(); !Selected.empty()) {
                Files.Add(WideToAnsiPath(Selected.front()->NS.FullPath));
            }
        }
    } catch (...) {
        Files.Clear();
    }
    // What to open with next time.
    switch (VET->RootKind()) {
    case TShellFolderTree::rkMyComputer:
        FSelFileType = 2;
        break;
    case TShellFolderTree::rkDesktop:
        FSelFileType = 1;
        break;
    default:
        FSelFileType = QDir::cleanPath(VET->CustomRootPath()) ==
                               QDir::cleanPath(AnsiToWide(FolderText(FolderData.CaptureFolder)))
                           ? 5
                           : 4;
        break;
    }
    FSelFileFolder = VET->SelectedPath();
    FSelFileView = ViewNumber();
    return Files.Count() > 0;
}

// ---------------------------------------------------------------- handlers

void TfmFileSelect::BtnOKClick()
{
    if (ChosenLines().isEmpty()) {
        ShowInfoBox(QStringLiteral("请至少选择一个文件！"));
        return;
    }
    SetModalResult(mrOk);
}

void TfmFileSelect::BtnCancelClick()
{
    SetModalResult(mrCancel);
}

void TfmFileSelect::cbFilterChange()
{
    MyFileLB->RebuildRootNamespace();
    UpdateSelectMemo();
}

void TfmFileSelect::MyFileLBInitNode(TExplorerNode *Node)
{
    Node->CheckBox = FMultiSelect && !Node->NS.Folder;
}

void TfmFileSelect::MyFileLBEnumFolder(const TNamespace &NS, bool &Allow)
{
    Allow = false;
    if (NS.Folder)
        return;
    const AnsiString Name = WideToAnsiPath(NS.NameInFolder);
    if ((FKind == 1 && !IsKnownFileType(Name)) || (FKind == 2 && !IsPictureFile(Name)))
        return;
    const int Index = cbFilter->currentIndex();
    if (Index <= 0) {
        Allow = true;
        return;
    }
    const QString Ext = WideExtractFileExt(NS.NameInFolder).toLower();
    Allow = !Ext.isEmpty() && FMasks.value(Index).split(QLatin1Char(';')).contains(QLatin1Char('*') + Ext);
}

void TfmFileSelect::MyFileLBShellExecute(TExplorerNode *, bool &Allow)
{
    Allow = false;
}

void TfmFileSelect::MyFileLBThumbsDrawBefore(QPainter *Canvas, const QRect &ImageRect, const QRect &DetailsRect)
{
    TColor Base, Light, Contrast;
    GetSkinPanelColors(Base, Light, Contrast);
    const QRect Cell = DetailsRect.isEmpty() ? ImageRect : ImageRect.united(DetailsRect);
    Canvas->fillRect(Cell, TColorToQColor(Light));
    Canvas->setPen(QPen(TColorToQColor(Contrast), 1, Qt::DotLine));
    Canvas->drawLine(0, Cell.top(), Cell.right() - 2, Cell.top());
}

void TfmFileSelect::tBtnDesktopClick(int Number)
{
    if (Number == 2) {
        // The list follows: the first volume (the root file system).
        VET->SetRootMyComputer();
        if (VET->topLevelItemCount() > 0) {
            const QString First = TShellFolderTree::PathOf(VET->topLevelItem(0));
            VET->SelectPath(First);
            if (MyFileLB->Active() && MyFileLB->RootFolder() != First)
                MyFileLB->BrowseTo(First);
        }
        return;
    }
    // The desktop, also for the network neighbourhood, which has no equivalent.
    const QString Desktop = DesktopPath();
    VET->SetRootDesktop(Desktop);
    VET->SelectPath(Desktop);
    if (MyFileLB->Active())
        MyFileLB->BrowseTo(Desktop);
}

void TfmFileSelect::MyFileLBChange()
{
    if (FMultiSelect)
        for (TExplorerNode *N : MyFileLB->SelectedNodes())
            MyFileLB->SetChecked(N, true);
}

void TfmFileSelect::tBtnSelAllClick(int Number)
{
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *N = MyFileLB->GetChildByIndex(i);
        MyFileLB->SetChecked(N, Number == 0 ? true : Number == 1 ? false : !N->Checked);
    }
    MyFileLB->RepaintList();
    UpdateSelectMemo();
}

void TfmFileSelect::MyFileLBMouseUp()
{
    UpdateSelectMemo();
}

void TfmFileSelect::MyFileLBKeyUp()
{
    UpdateSelectMemo();
}

void TfmFileSelect::VETChange()
{
    const QString Folder = VET->SelectedPath();
    if (!Folder.isEmpty() && MyFileLB->Active())
        MyFileLB->BrowseTo(Folder);
    UpdateSelectMemo();
}

void TfmFileSelect::VETEditing(const QString &Path, bool &Allow)
{
    const QString Root = VET->CustomRootPath();
    Allow = Root.isEmpty() || QDir::cleanPath(Path).toLower() != QDir::cleanPath(Root).toLower();
}

void TfmFileSelect::MyFileLBDblClick()
{
    if (!FMultiSelect && MyFileLB->SelectedNodes().size() == 1) {
        UpdateSelectMemo();
        BtnOKClick();
    }
}

void TfmFileSelect::NView0Click(int Number)
{
    if (Number == 4) {
        MyFileLB->SetViewStyle(vsxReport);
    } else {
        MyFileLB->ThumbsOptions().SetDetails(Number != 5);
        MyFileLB->SetViewStyle(vsxThumbs);
    }
    NView0->setChecked(Number != 4 && Number != 5);
    NView4->setChecked(Number == 4);
    NView5->setChecked(Number == 5);
}

void TfmFileSelect::ToolButton1Click()
{
    PopupView->popup(ToolButton1->mapToGlobal(QPoint(0, ToolButton1->height())));
}

QStringList TfmFileSelect::ChosenLines() const
{
    QStringList Lines;
    if (FMultiSelect) {
        for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
            TExplorerNode *N = MyFileLB->GetChildByIndex(i);
            if (N->CheckBox && N->Checked)
                Lines << N->NS.NameInFolder;
        }
    } else if (const auto Selected = MyFileLB->SelectedNodes(); !Selected.empty()) {
        Lines << Selected.front()->NS.FullPath;
    }
    return Lines;
}

void TfmFileSelect::UpdateSelectMemo()
{
    const QStringList Lines = ChosenLines();
    MemoSelect->setPlainText(Lines.join(QLatin1Char('\n')));
    bsSkinGroupBox1->setTitle(QStringLiteral("选择文件 - %1 个").arg(Lines.size()));
}

int TfmFileSelect::ViewNumber() const
{
    return NView5->isChecked() ? 5 : NView4->isChecked() ? 4 : 0;
}

// ---------------------------------------------------------------- the call

bool SelectPictureFiles(const QString &StartFolder, const QString &Filter, bool MultiSelect, TStringList &Files,
                        int Kind)
{
    bool Result = false;
    Files.Clear();
    auto *Form = new TfmFileSelect;
    try {
        ApplySkin(Form, false);
        Form->Setup(StartFolder, Filter, MultiSelect, Kind);
        Result = Form->Finish(Form->ShowModal(), Files);
    } catch (...) {
        Result = false;
    }
    Form->MyFileLB->ThumbsOptions().RestoreThumbSize();
    delete Form;
    return Result;
}

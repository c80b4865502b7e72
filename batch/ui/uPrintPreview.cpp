#include "batch/ui/uPrintPreview.h"

#include "batch/ui/Preview.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/ui/ExtDlgsZy.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/print/Printer.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "platform/forms/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QAbstractSpinBox>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <cmath>

TfmPrintPreview *fmPrintPreview = nullptr;

namespace {

const QString WindowCaption = QStringLiteral("Ovix 打印");
const char *const Section = "PrintPreview";

QDoubleSpinBox *CmEdit(QWidget *Parent, const char *Name, int Tag)
{
    auto *Edit = Named(new QDoubleSpinBox(Parent), Name);
    Edit->setRange(0, 10);
    Edit->setSingleStep(0.1);
    // Two decimals: the printer's printable offsets come in hundredths of a centimetre.
    Edit->setDecimals(2);
    ::SetTag(Edit, Tag);
    return Edit;
}

QIcon ThumbnailIcon(const QString &FileName, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    TBitmap Thumb;
    int Frame = 0, Frames = 0;
    Width = Height = 0;
    if (!LoadThumbnailPicture(Thumb, FileName, BoxWidth, BoxHeight, Frame, Frames, Width, Height) || Thumb.Empty())
        return QIcon();
    Thumb.SetPixelFormat(pf24bit);
    int W = 0, H = 0;
    if (FitPictureSizeDown(Thumb, BoxWidth, BoxHeight, W, H) && (W != Thumb.Width() || H != Thumb.Height()))
        ResizeGraphic(Thumb, std::max(W, 1), std::max(H, 1), 0);
    return QIcon(QPixmap::fromImage(Thumb.ToQImage()));
}

QString ProgramIni(const char *Name)
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QString::fromUtf8(Name);
}

} // namespace

TfmPrintPreview::TfmPrintPreview(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmPrintPreview"));
    SetCaption(WindowCaption);
    resize(980, 720);
    CreateControls();
    ChooseFiles = [this] { return OpenPictureFiles(this, QStringLiteral("选择图片文件"), OpenFolder); };
    ChoosePdfFile = [this](const QString &Proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("打印到PDF文件"), Proposed,
                                            QStringLiteral("PDF 文档(*.pdf)"));
    };
}

TfmPrintPreview::~TfmPrintPreview()
{
    if (fmPrintPreview == this)
        fmPrintPreview = nullptr;
}

void TfmPrintPreview::CreateControls()
{
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Row = new QHBoxLayout(Client);
    Row->setContentsMargins(4, 4, 4, 4);

    // Left: pictures and settings.
    auto *Left = new QWidget(Client);
    Left->setFixedWidth(300);
    auto *LeftColumn = new QVBoxLayout(Left);
    LeftColumn->setContentsMargins(0, 0, 0, 0);
    GroupPicList = Named(new QGroupBox(Left), "GroupPicList");
    auto *ListColumn = new QVBoxLayout(GroupPicList);
    ImgEnPicList = Named(new QListWidget(GroupPicList), "ImgEnPicList");
    ImgEnPicList->setViewMode(QListView::IconMode);
    ImgEnPicList->setIconSize(QSize(128, 96));
    ImgEnPicList->setMovement(QListView::Static);
    ImgEnPicList->setResizeMode(QListView::Adjust);
    ImgEnPicList->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    ImgEnPicList->setContextMenuPolicy(Qt::ActionsContextMenu);
    ImgEnPicList->installEventFilter(this);
    ListColumn->addWidget(ImgEnPicList, 1);
    LabelImageSize = Named(new QLabel(QStringLiteral("大小：0 * 0"), GroupPicList), "LabelImageSize");
    ListColumn->addWidget(LabelImageSize);
    auto *Buttons = new QHBoxLayout;
    BtnAdd = Named(new QPushButton(QStringLiteral("添加"), GroupPicList), "BtnAdd");
    BtnDel = Named(new QPushButton(QStringLiteral("删除"), GroupPicList), "BtnDel");
    BtnUp = Named(new QPushButton(QStringLiteral("上"), GroupPicList), "BtnUp");
    BtnDown = Named(new QPushButton(QStringLiteral("下"), GroupPicList), "BtnDown");
    for (QPushButton *B : {BtnAdd, BtnDel, BtnUp, BtnDown})
        Buttons->addWidget(B);
    ListColumn->addLayout(Buttons);
    NMoveUp = Named(new QAction(QStringLiteral("上移"), ImgEnPicList), "NMoveUp");
    NMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    NMoveDown = Named(new QAction(QStringLiteral("下移"), ImgEnPicList), "NMoveDown");
    NMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    for (QAction *A : {NMoveUp, NMoveDown}) {
        A->setShortcutContext(Qt::WidgetShortcut);
        ImgEnPicList->addAction(A);
    }
    LeftColumn->addWidget(GroupPicList, 1);

    auto *SizeGroup = Named(new QGroupBox(QStringLiteral("打印尺寸"), Left), "GroupPrintSize");
    auto *SizeGrid = new QGridLayout(SizeGroup);
    cbPrintSize = Named(new QComboBox(SizeGroup), "cbPrintSize");
    cbPrintSize->addItems(PrintSizeNames());
    SizeGrid->addWidget(cbPrintSize, 0, 0, 1, 4);
    SpinPrintWidth = Named(new QDoubleSpinBox(SizeGroup), "SpinPrintWidth");
    SpinPrintHeight = Named(new QDoubleSpinBox(SizeGroup), "SpinPrintHeight");
    for (QDoubleSpinBox *E : {SpinPrintWidth, SpinPrintHeight}) {
        E->setRange(0, 50);
        E->setSingleStep(0.5);
        E->setDecimals(1);
        E->setEnabled(false);
    }
    SpinPrintWidth->setValue(6);
    SpinPrintHeight->setValue(4);
    SizeGrid->addWidget(new QLabel(QStringLiteral("宽："), SizeGroup), 1, 0);
    SizeGrid->addWidget(SpinPrintWidth, 1, 1);
    SizeGrid->addWidget(new QLabel(QStringLiteral("高："), SizeGroup), 1, 2);
    SizeGrid->addWidget(SpinPrintHeight, 1, 3);
    cbFitSize = Named(new QComboBox(SizeGroup), "cbFitSize");
    cbFitSize->addItems({QStringLiteral("自动适应打印尺寸"), QStringLiteral("适应打印宽度"), QStringLiteral("适应打印高度")});
    SizeGrid->addWidget(cbFitSize, 2, 0, 1, 4);
    LeftColumn->addWidget(SizeGroup);

    auto *MarginGroup = Named(new QGroupBox(QStringLiteral("页边距(厘米)"), Left), "GroupMargin");
    auto *MarginGrid = new QGridLayout(MarginGroup);
    SpinSpaceTop = CmEdit(MarginGroup, "SpinSpaceTop", 0);
    SpinSpaceLeft = CmEdit(MarginGroup, "SpinSpaceLeft", 1);
    SpinSpaceBottom = CmEdit(MarginGroup, "SpinSpaceBottom", 2);
    SpinSpaceRight = CmEdit(MarginGroup, "SpinSpaceRight", 3);
    MarginGrid->addWidget(new QLabel(QStringLiteral("上："), MarginGroup), 0, 0);
    MarginGrid->addWidget(SpinSpaceTop, 0, 1);
    MarginGrid->addWidget(new QLabel(QStringLiteral("下："), MarginGroup), 0, 2);
    MarginGrid->addWidget(SpinSpaceBottom, 0, 3);
    MarginGrid->addWidget(new QLabel(QStringLiteral("左："), MarginGroup), 1, 0);
    MarginGrid->addWidget(SpinSpaceLeft, 1, 1);
    MarginGrid->addWidget(new QLabel(QStringLiteral("右："), MarginGroup), 1, 2);
    MarginGrid->addWidget(SpinSpaceRight, 1, 3);
    cbSameSpaceSize = Named(new QCheckBox(QStringLiteral("保持相同边距"), MarginGroup), "cbSameSpaceSize");
    Button1 = Named(new QPushButton(QStringLiteral("有效边距"), MarginGroup), "Button1");
    MarginGrid->addWidget(cbSameSpaceSize, 2, 0, 1, 2);
    MarginGrid->addWidget(Button1, 2, 2, 1, 2);
    SpinSpacePic = CmEdit(MarginGroup, "SpinSpacePic", 0);
    MarginGrid->addWidget(new QLabel(QStringLiteral("图片间距："), MarginGroup), 3, 0, 1, 2);
    MarginGrid->addWidget(SpinSpacePic, 3, 2, 1, 2);
    LeftColumn->addWidget(MarginGroup);

    auto *PrintGroup = Named(new QGroupBox(QStringLiteral("打印设置"), Left), "GroupPrint");
    auto *PrintGrid = new QGridLayout(PrintGroup);
    rbPortrait = Named(new QRadioButton(QStringLiteral("纵向打印"), PrintGroup), "rbPortrait");
    rbLandscape = Named(new QRadioButton(QStringLiteral("横向打印"), PrintGroup), "rbLandscape");
    auto *Orientation = new QWidget(PrintGroup);
    auto *OrientationRow = new QHBoxLayout(Orientation);
    OrientationRow->setContentsMargins(0, 0, 0, 0);
    OrientationRow->addWidget(rbPortrait);
    OrientationRow->addWidget(rbLandscape);
    PrintGrid->addWidget(Orientation, 0, 0, 1, 3);
    BtnPrintSetup = Named(new QPushButton(QStringLiteral("设置打印机"), PrintGroup), "BtnPrintSetup");
    PrintGrid->addWidget(BtnPrintSetup, 0, 3);
    auto *RangeBox = new QWidget(PrintGroup);
    auto *RangeRow = new QHBoxLayout(RangeBox);
    RangeRow->setContentsMargins(0, 0, 0, 0);
    rbPrintAll = Named(new QRadioButton(QStringLiteral("全部"), RangeBox), "rbPrintAll");
    rbPrintCurrPage = Named(new QRadioButton(QStringLiteral("当前页"), RangeBox), "rbPrintCurrPage");
    rbPrintFromTo = Named(new QRadioButton(QStringLiteral("指定范围"), RangeBox), "rbPrintFromTo");
    RangeRow->addWidget(rbPrintAll);
    RangeRow->addWidget(rbPrintCurrPage);
    RangeRow->addWidget(rbPrintFromTo);
    PrintGrid->addWidget(RangeBox, 1, 0, 1, 4);
    EditPageFrom = Named(new QLineEdit(QStringLiteral("1"), PrintGroup), "EditPageFrom");
    EditPageTo = Named(new QLineEdit(QStringLiteral("1"), PrintGroup), "EditPageTo");
    PrintGrid->addWidget(new QLabel(QStringLiteral("从："), PrintGroup), 2, 0);
    PrintGrid->addWidget(EditPageFrom, 2, 1);
    PrintGrid->addWidget(new QLabel(QStringLiteral("到："), PrintGroup), 2, 2);
    PrintGrid->addWidget(EditPageTo, 2, 3);
    SpinPrintCopys = Named(new QSpinBox(PrintGroup), "SpinPrintCopys");
    SpinPrintCopys->setRange(1, 99);
    SpinPrintCopys->setValue(1);
    PrintGrid->addWidget(new QLabel(QStringLiteral("打印份数："), PrintGroup), 3, 0, 1, 2);
    PrintGrid->addWidget(SpinPrintCopys, 3, 2, 1, 2);
    LeftColumn->addWidget(PrintGroup);
    Row->addWidget(Left);

    // Right: tool bar, preview and the error panel.
    auto *Right = new QWidget(Client);
    auto *RightColumn = new QVBoxLayout(Right);
    RightColumn->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = Named(new QToolBar(Right), "ToolBar1");
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto Tool = [this](QAction *&A, const char *Name, const char *Text, int Tag) {
        A = Named(ToolBar1->addAction(QString::fromUtf8(Text)), Name);
        ::SetTag(A, Tag);
    };
    Tool(tBtnFirst, "tBtnFirst", "第一页", 0);
    Tool(tBtnPrior, "tBtnPrior", "上一页", 1);
    Tool(tBtnNext, "tBtnNext", "下一页", 2);
    Tool(tBtnLast, "tBtnLast", "最后一页", 3);
    ToolBar1->addSeparator();
    Tool(tBtnPrint, "tBtnPrint", "打印", 0);
    Tool(tBtnReturn, "tBtnReturn", "返回", 0);
    Tool(tBtnRefresh, "tBtnRefresh", "刷新", 0);
    tBtnRefresh->setVisible(false);
    RightColumn->addWidget(ToolBar1);
    auto *PreviewHolder = new QWidget(Right);
    auto *Stack = new QGridLayout(PreviewHolder);
    Stack->setContentsMargins(0, 0, 0, 0);
    PrintPreview1 = Named(new TPrintPreview(PreviewHolder), "PrintPreview1");
    PrintPreview1->PrintJobTitle = QStringLiteral("Ovix 图片打印");
    PrintPreview1->setToolTip(QStringLiteral("虚线框以内是打印机的有效打印范围"));
    PrintPreview1->setAutoFillBackground(true);
    PrintPreview1->setStyleSheet(QStringLiteral("#PreviewPanel { background: #dcdcdc; }"));
    PrintPreview1->InnerPanel()->setAttribute(Qt::WA_StyledBackground);
    Stack->addWidget(PrintPreview1, 0, 0);
    PanelErrSizePrompt = Named(new QLabel(PreviewHolder), "PanelErrSizePrompt");
    PanelErrSizePrompt->setAlignment(Qt::AlignCenter);
    PanelErrSizePrompt->setFrameShape(QFrame::Box);
    PanelErrSizePrompt->setStyleSheet(QStringLiteral("background: #ffffe1; padding: 16px;"));
    PanelErrSizePrompt->hide();
    Stack->addWidget(PanelErrSizePrompt, 0, 0, Qt::AlignCenter);
    RightColumn->addWidget(PreviewHolder, 1);
    Row->addWidget(Right, 1);

    // Status bar: page, printer, paper size, print state; the progress bar.
    QStatusBar *Bar = Named(statusBar(), "StatusBar1");
    const int Widths[4] = {75, 150, 160, 200};
    for (int I = 0; I < 4; ++I) {
        StatusPanel[I] = new QLabel(Bar);
        StatusPanel[I]->setObjectName(QStringLiteral("StatusPanel%1").arg(I));
        StatusPanel[I]->setMinimumWidth(Widths[I]);
        Bar->addWidget(StatusPanel[I]);
    }
    StatusPanel[0]->setAlignment(Qt::AlignCenter);
    ProgressBar1 = Named(new QProgressBar(Bar), "ProgressBar1");
    ProgressBar1->setFixedWidth(390);
    ProgressBar1->setMinimum(0);
    ProgressBar1->hide();
    Bar->addPermanentWidget(ProgressBar1);

    // Keyboard: digits and backspace only in the number edits.
    for (QAbstractSpinBox *E : std::initializer_list<QAbstractSpinBox *>{
             SpinPrintWidth, SpinPrintHeight, SpinSpaceTop, SpinSpaceBottom, SpinSpaceLeft, SpinSpaceRight,
             SpinSpacePic, SpinPrintCopys})
        E->findChild<QLineEdit *>()->installEventFilter(this);
    EditPageFrom->installEventFilter(this);
    EditPageTo->installEventFilter(this);

    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { MoveClick(1); });
    connect(NMoveUp, &QAction::triggered, this, [this] { MoveClick(-1); });
    connect(NMoveDown, &QAction::triggered, this, [this] { MoveClick(1); });
    connect(ImgEnPicList, &QListWidget::currentRowChanged, this, [this] { ImgEnPicListChange(); });
    for (QAction *A : {tBtnFirst, tBtnPrior, tBtnNext, tBtnLast})
        connect(A, &QAction::triggered, this, [this, A] { PageButtonClick(GetTag(A)); });
    connect(tBtnPrint, &QAction::triggered, this, [this] { tBtnPrintClick(); });
    connect(tBtnReturn, &QAction::triggered, this, [this] { close(); });
    connect(tBtnRefresh, &QAction::triggered, this, [this] { Rebuild(); });
    PrintPreview1->OnChange = [this] { PreviewChange(); };
    connect(cbPrintSize, &QComboBox::currentIndexChanged, this, [this] { cbPrintSizeChange(); });
    cbPrintSize->installEventFilter(this);
    connect(SpinPrintWidth, &QDoubleSpinBox::valueChanged, this, [this] { CustomSizeChange(SpinPrintWidth); });
    connect(SpinPrintHeight, &QDoubleSpinBox::valueChanged, this, [this] { CustomSizeChange(SpinPrintHeight); });
    connect(cbFitSize, &QComboBox::currentIndexChanged, this, [this] { Rebuild(); });
    connect(SpinSpacePic, &QDoubleSpinBox::valueChanged, this, [this] { Rebuild(); });
    for (QDoubleSpinBox *E : {SpinSpaceTop, SpinSpaceBottom, SpinSpaceLeft, SpinSpaceRight})
        connect(E, &QDoubleSpinBox::valueChanged, this, [this, E] { MarginChange(E); });
    connect(cbSameSpaceSize, &QCheckBox::clicked, this, [this] { cbSameSpaceSizeClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(rbPortrait, &QRadioButton::clicked, this, [this] { OrientationClick(false); });
    connect(rbLandscape, &QRadioButton::clicked, this, [this] { OrientationClick(true); });
    connect(BtnPrintSetup, &QPushButton::clicked, this, [this] { BtnPrintSetupClick(); });
    for (QRadioButton *B : {rbPrintAll, rbPrintCurrPage, rbPrintFromTo})
        connect(B, &QRadioButton::toggled, this, [this] {
            EditPageFrom->setEnabled(rbPrintFromTo->isChecked());
            EditPageTo->setEnabled(rbPrintFromTo->isChecked());
        });
}

bool TfmPrintPreview::event(QEvent *Event)
{
    const bool Result = TForm::event(Event);
    if (Event->type() == QEvent::WindowActivate)
        FormActivate();
    return Result;
}

bool TfmPrintPreview::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        if (Watched == ImgEnPicList) {
            if (Key->key() == Qt::Key_Delete) {
                BtnDelClick();
                return true;
            }
        } else if (qobject_cast<QLineEdit *>(Watched)) {
            const QString Text = Key->text();
            if (!Text.isEmpty() && Key->key() != Qt::Key_Backspace &&
                !(Text.size() == 1 && Text[0] >= QLatin1Char('0') && Text[0] <= QLatin1Char('9')))
                return true;
        }
    } else if (Watched == cbPrintSize && Event->type() == QEvent::MouseButtonPress) {
        RetitleCustomSizes();
    }
    return TForm::eventFilter(Watched, Event);
}

QStringList TfmPrintPreview::PictureFiles() const
{
    QStringList Files;
    for (int I = 0; I < ImgEnPicList->count(); ++I)
        Files << ImgEnPicList->item(I)->data(Qt::UserRole).toString();
    return Files;
}

int TfmPrintPreview::SelectedIndex() const
{
    return ImgEnPicList->currentRow();
}

void TfmPrintPreview::SelectIndex(int Index)
{
    ImgEnPicList->setCurrentRow(Index);
}

bool TfmPrintPreview::AddPicture(const QString &FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    for (int I = 0; I < ImgEnPicList->count(); ++I)
        if (ImgEnPicList->item(I)->data(Qt::UserRole).toString() == FileName)
            return false;
    int W = 0, H = 0;
    const QIcon Icon = ThumbnailIcon(FileName, 128, 96, W, H);
    if (Icon.isNull())
        return false;
    auto *Item = new QListWidgetItem(Icon, Name);
    Item->setData(Qt::UserRole, FileName);
    Item->setToolTip(FileName);
    ImgEnPicList->addItem(Item);
    return true;
}

void TfmPrintPreview::UpdateCountCaption()
{
    GroupPicList->setTitle(QStringLiteral("图片列表：%1").arg(ImgEnPicList->count()));
}

void TfmPrintPreview::ShowSelectedSize()
{
    const int Index = SelectedIndex();
    int W = 0, H = 0;
    if (Index >= 0) {
        TBitmap Thumb;
        int Frame = 0, Frames = 0;
        if (!LoadThumbnailPicture(Thumb, ImgEnPicList->item(Index)->data(Qt::UserRole).toString(), 160, 120, Frame,
                                  Frames, W, H))
            W = H = 0;
    }
    LabelImageSize->setText(QStringLiteral("大小：%1 * %2").arg(W).arg(H));
}

void TfmPrintPreview::BtnAddClick()
{
    bool Added = false;
    for (const QString &File : ChooseFiles())
        Added = AddPicture(File) || Added;
    if (SelectedIndex() < 0 && ImgEnPicList->count() > 0)
        SelectIndex(0);
    if (Added)
        Rebuild();
    UpdateCountCaption();
}

void TfmPrintPreview::BtnDelClick()
{
    const int Index = SelectedIndex();
    if (Index < 0)
        return;
    {
        const QSignalBlocker Quiet(ImgEnPicList);
        delete ImgEnPicList->takeItem(Index);
        SelectIndex(std::min(Index, ImgEnPicList->count() - 1));
    }
    ShowSelectedSize();
    Rebuild();
    UpdateCountCaption();
}

void TfmPrintPreview::MoveClick(int Direction)
{
    const int Index = SelectedIndex();
    const int Target = Index + Direction;
    if (ImgEnPicList->count() < 2 || Index < 0 || Target < 0 || Target >= ImgEnPicList->count())
        return;
    {
        const QSignalBlocker Quiet(ImgEnPicList);
        QListWidgetItem *Item = ImgEnPicList->takeItem(Index);
        ImgEnPicList->insertItem(Target, Item);
        SelectIndex(Target);
    }
    Rebuild();
    ImgEnPicList->setFocus();
}

void TfmPrintPreview::ImgEnPicListChange()
{
    ShowSelectedSize();
}

void TfmPrintPreview::PageButtonClick(int Tag)
{
    const int Count = PrintPreview1->PageCount(), Current = PrintPreview1->CurrentPage();
    const int Target = Tag == 0 ? 1 : Tag == 1 ? Current - 1 : Tag == 2 ? Current + 1 : Count;
    if (Target >= 1 && Target <= Count && Target != Current)
        PrintPreview1->SetCurrentPage(Target);
    PrintPreview1->setFocus();
}

void TfmPrintPreview::PreviewChange()
{
    StatusPanel[0]->setText(
        QStringLiteral("第 %1/%2 页").arg(PrintPreview1->CurrentPage()).arg(PrintPreview1->PageCount()));
}

void TfmPrintPreview::RetitleCustomSizes()
{
    for (int I = FixedPrintSizes; I < cbPrintSize->count(); ++I) {
        const int K = I - FixedPrintSizes + 1;
        const auto &Size = CustomSizes[size_t(K - 1)];
        cbPrintSize->setItemText(I, QStringLiteral("自定义 %1 - %2 * %3")
                                        .arg(K)
                                        .arg(Size.first, 0, 'f', 1)
                                        .arg(Size.second, 0, 'f', 1));
    }
}

void TfmPrintPreview::cbPrintSizeChange()
{
    const QSignalBlocker QuietW(SpinPrintWidth), QuietH(SpinPrintHeight);
    SpinPrintWidth->setEnabled(false);
    SpinPrintHeight->setEnabled(false);
    if (PrevPrintSize >= FixedPrintSizes && PrevPrintSize - FixedPrintSizes < int(CustomSizes.size()))
        CustomSizes[size_t(PrevPrintSize - FixedPrintSizes)] = {SpinPrintWidth->value(), SpinPrintHeight->value()};
    const int Index = cbPrintSize->currentIndex();
    if (Index >= 0 && Index <= 2) {
        SpinPrintWidth->setValue(0);
        SpinPrintHeight->setValue(0);
    } else if (Index < FixedPrintSizes) {
        double W = 0, H = 0;
        ParsePrintSizeText(cbPrintSize->itemText(Index), W, H);
        SpinPrintWidth->setValue(W);
        SpinPrintHeight->setValue(H);
    } else {
        const auto &Size = CustomSizes[size_t(Index - FixedPrintSizes)];
        SpinPrintWidth->setValue(Size.first);
        SpinPrintHeight->setValue(Size.second);
        SpinPrintWidth->setEnabled(true);
        SpinPrintHeight->setEnabled(true);
    }
    PrevPrintSize = Index;
    Rebuild();
}

void TfmPrintPreview::CustomSizeChange(QDoubleSpinBox *Edit)
{
    if (Edit->isEnabled() && Edit->value() > 0)
        Rebuild();
}

void TfmPrintPreview::SetMarginsQuietly(double Top, double Bottom, double Left, double Right)
{
    const QSignalBlocker A(SpinSpaceTop), B(SpinSpaceBottom), C(SpinSpaceLeft), D(SpinSpaceRight);
    SpinSpaceTop->setValue(Top);
    SpinSpaceBottom->setValue(Bottom);
    SpinSpaceLeft->setValue(Left);
    SpinSpaceRight->setValue(Right);
}

void TfmPrintPreview::MarginChange(QDoubleSpinBox *Edit)
{
    if (cbSameSpaceSize->isChecked()) {
        const double V = Edit->value();
        SetMarginsQuietly(V, V, V, V);
    }
    Rebuild();
}

void TfmPrintPreview::cbSameSpaceSizeClick()
{
    if (!cbSameSpaceSize->isChecked())
        return;
    const double T = SpinSpaceTop->value();
    bool Differ = false;
    for (QDoubleSpinBox *E : {SpinSpaceBottom, SpinSpaceLeft, SpinSpaceRight})
        Differ = Differ || std::fabs(E->value() - T) >= 0.01;
    if (Differ) {
        SetMarginsQuietly(T, T, T, T);
        Rebuild();
    }
}

double TfmPrintPreview::PrintableOffsetCm(bool Horizontal) const
{
    TPrinter &Device = Printer();
    const int Offset = Horizontal ? Device.PhysicalOffsetX() : Device.PhysicalOffsetY();
    const int Ppi = Horizontal ? Device.LogPixelsX() : Device.LogPixelsY();
    if (Ppi <= 0)
        return 0;
    return RoundEven(double(Offset) / Ppi * 254) / 100.0;
}

void TfmPrintPreview::Button1Click()
{
    const double H = PrintableOffsetCm(true), V = PrintableOffsetCm(false);
    const double Old[4] = {SpinSpaceTop->value(), SpinSpaceBottom->value(), SpinSpaceLeft->value(),
                           SpinSpaceRight->value()};
    SetMarginsQuietly(V, V, H, H);
    if (std::fabs(H - V) >= 0.005)
        cbSameSpaceSize->setChecked(false);
    const double New[4] = {V, V, H, H};
    bool Changed = false;
    for (int I = 0; I < 4; ++I)
        Changed = Changed || std::fabs(Old[I] - New[I]) >= 0.01;
    if (Changed)
        Rebuild();
}

bool TfmPrintPreview::ReadPaperFromPrinter()
{
    TPrinter &Device = Printer();
    if (Device.PrinterIndex() < 0 || Device.LogPixelsX() <= 0 || Device.LogPixelsY() <= 0)
        return false;
    const int W = int(double(Device.PhysicalWidth()) / Device.LogPixelsX() * 254);
    const int H = int(double(Device.PhysicalHeight()) / Device.LogPixelsY() * 254);
    PrintPreview1->SetPaperWidth(W);
    PrintPreview1->SetPaperHeight(H);
    const QString Name = Device.PrinterName();
    // Rounded: a driver's page a pixel short of A4 (2099.7 tenths) still reads 210 mm.
    const QString Paper = QStringLiteral("纸张大小：%1 * %2mm").arg(qRound(W / 10.0)).arg(qRound(H / 10.0));
    if (StatusPanel[1]->text() != Name || StatusPanel[2]->text() != Paper)
        PaperChanged = true;
    StatusPanel[1]->setText(Name);
    StatusPanel[2]->setText(Paper);
    return true;
}

void TfmPrintPreview::OrientationClick(bool Landscape)
{
    Printer().SetOrientation(Landscape ? poLandscape : poPortrait);
    PrintPreview1->SetOrientation(Landscape ? poLandscape : poPortrait);
    ReadPaperFromPrinter();
    Rebuild();
}

void TfmPrintPreview::BtnPrintSetupClick()
{
    PaperChanged = false;
    TPrinter &Device = Printer();
    if (Device.ExecuteSetup(this)) {
        if (Device.Orientation() != PrintPreview1->Orientation()) {
            QRadioButton *Button = Device.Orientation() == poLandscape ? rbLandscape : rbPortrait;
            const QSignalBlocker Quiet(Button);
            Button->setChecked(true);
            PrintPreview1->SetOrientation(Device.Orientation());
            PaperChanged = true;
        }
        if (!ReadPaperFromPrinter())
            ShowInfoBox(QStringLiteral("您还没有安装打印机，请安装后再使用打印功能！"));
        if (PaperChanged || !PreviewCurrent)
            Rebuild();
    }
}

void TfmPrintPreview::FormActivate()
{
    WindowShown = true;
    Rebuild();
}

void TfmPrintPreview::Rebuild()
{
    if (Busy || !WindowShown)
        return;
    PreviewCurrent = false;
    BuildPreview();
    PrintPreview1->setFocus();
}

void TfmPrintPreview::BuildPreview()
{
    PrintPreview1->SetMarginLeft(CmToLength(SpinSpaceLeft->value()));
    PrintPreview1->SetMarginTop(CmToLength(SpinSpaceTop->value()));
    PrintPreview1->SetMarginRight(CmToLength(SpinSpaceRight->value()));
    PrintPreview1->SetMarginBottom(CmToLength(SpinSpaceBottom->value()));
    const int Page = PrintPreview1->CurrentPage();
    Busy = true;
    try {
        PreviewCurrent = BuildPages(false);
    } catch (...) {
        PreviewCurrent = false;
        ShowInfoBox(QStringLiteral("打印预览时出现错误，请检查打印机是否正常！"));
    }
    Busy = false;
    if (Page >= 1 && Page <= PrintPreview1->PageCount())
        PrintPreview1->SetCurrentPage(Page);
}

void TfmPrintPreview::ShowLayoutError(const QString &Text)
{
    PanelErrSizePrompt->setText(Text);
    PanelErrSizePrompt->show();
    PanelErrSizePrompt->raise();
}

bool TfmPrintPreview::BuildPages(bool ToPrinter, int From, int To)
{
    PanelErrSizePrompt->hide();
    const int L = CmToLength(SpinSpaceLeft->value()), T = CmToLength(SpinSpaceTop->value());
    const int R = CmToLength(SpinSpaceRight->value()), B = CmToLength(SpinSpaceBottom->value());
    const int PW = PrintPreview1->PaperWidth(), PH = PrintPreview1->PaperHeight();
    const int Gap = CmToLength(SpinSpacePic->value());
    const int SizeIndex = cbPrintSize->currentIndex();
    double Wi = 0, Hi = 0;
    if (SizeIndex >= 3 && SizeIndex < FixedPrintSizes) {
        ParsePrintSizeText(cbPrintSize->itemText(SizeIndex), Wi, Hi);
    } else if (SizeIndex >= FixedPrintSizes) {
        Wi = SpinPrintWidth->value();
        Hi = SpinPrintHeight->value();
        CustomSizes[size_t(SizeIndex - FixedPrintSizes)] = {Wi, Hi};
    }
    TPrintGrid Grid;
    switch (ComputePrintGrid(PW, PH, L, T, R, B, Gap, SizeIndex, rbLandscape->isChecked(), Wi, Hi, Grid)) {
    case pgBadParameters:
        ShowLayoutError(QStringLiteral("请设置正确的打印参数！"));
        return false;
    case pgTooLarge:
        ShowLayoutError(QStringLiteral("打印尺寸太大，请选择合适的打印尺寸！"));
        return false;
    case pgOk:
        break;
    }

    TPrinter &Device = Printer();
    TBitmap PageBitmap;
    try {
        PageBitmap.SetPixelFormat(pf24bit);
        // The printer's bitmap is the whole sheet at the printer's resolution,
        // so a stated print size is printed at that size; the part outside
        // the printable page is cut off there, not squeezed into it.
        if (ToPrinter)
            PageBitmap.SetSize(Device.PhysicalWidth(), Device.PhysicalHeight());
        else {
            PrintPreview1->BeginDoc();
            PageBitmap.SetSize(PrintPreview1->PaperPixels().width(), PrintPreview1->PaperPixels().height());
        }
        if (PageBitmap.Empty())
            throw EOutOfMemory(QString());
    } catch (const EOutOfMemory &) {
        if (!ToPrinter)
            PrintPreview1->EndDoc();
        ShowLayoutError(QStringLiteral("创建打印的临时图片错误，可能是系统资源不足造成！"));
        return false;
    }
    auto ClearPage = [&PageBitmap] {
        TCanvas &C = PageBitmap.Canvas();
        C.Brush.Color = clWhite;
        C.Brush.Style = bsSolid;
        C.FillRect(QRect(0, 0, PageBitmap.Width(), PageBitmap.Height()));
        C.FreeContext();
    };
    auto PrintPage = [&] {
        if (QPainter *P = Device.Canvas())
            P->drawImage(QPoint(-Device.PhysicalOffsetX(), -Device.PhysicalOffsetY()), PageBitmap.ToQImage());
    };
    auto RecordPage = [&] {
        if (QPainter *P = PrintPreview1->PageCanvas())
            P->drawImage(QRect(QPoint(0, 0), PrintPreview1->PaperPixels()), PageBitmap.ToQImage());
    };
    ClearPage();
    const double Sx = double(PageBitmap.Width()) / PW, Sy = double(PageBitmap.Height()) / PH;
    const QStringList Files = PictureFiles();
    const int PerPage = Grid.PerPage();
    bool JobOpen = false, DrawnOnPage = false;
    int PrintedPages = 0;
    QStringList Skipped;
    for (int N = 0; N < Files.size(); ++N) {
        if (ToPrinter && Device.Aborted())
            break;
        const int K = N % PerPage, P = N / PerPage + 1;
        if (ToPrinter) {
            if (P < From)
                continue;
            if (P > To)
                break;
        }
        if (K == 0) {
            if (ToPrinter) {
                if (JobOpen) {
                    PrintPage();
                    Device.NewPage();
                    ++PrintedPages;
                } else {
                    if (!Device.BeginDoc())
                        throw Exception(QStringLiteral("print job"));
                    JobOpen = true;
                    ProgressBar1->setRange(0, PerPage * (To - From + 1) * 2);
                    ProgressBar1->setValue(0);
                    ProgressBar1->show();
                }
                ClearPage();
                DrawnOnPage = false;
                SetCaption(WindowCaption + QStringLiteral(" - ") + QStringLiteral("正在打印第 %1 页").arg(PrintedPages + 1));
            } else if (N > 0) {
                RecordPage();
                PrintPreview1->NewPage();
                ClearPage();
            }
        }
        const QRect Cell = PrintCellRect(Grid, K, Sx, Sy);
        TBitmap Picture;
        if (!LoadPictureFile(Picture, Files[N], 1) || Picture.LoadFacts.Incomplete) {
            // A file that ends early would print grey where data is missing.
            Skipped << Files[N] + (Picture.LoadFacts.Incomplete ? QStringLiteral("（文件不完整）") : QStringLiteral("（无法读取）"));
            continue;
        }
        if (ToPrinter)
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        try {
            PlacePrintPicture(PageBitmap, Cell, Picture, TPrintFit(std::clamp(cbFitSize->currentIndex(), 0, 2)));
        } catch (...) {
        }
        DrawnOnPage = true;
        if (ToPrinter)
            ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
    if (ToPrinter) {
        ProgressBar1->setValue(ProgressBar1->maximum());
        if (JobOpen && DrawnOnPage)
            PrintPage();
        const bool Ended = Device.EndDoc();
        ProgressBar1->hide();
        SetCaption(WindowCaption);
        if (!Ended)
            throw Exception(QStringLiteral("print job"));
        // Into a PDF file: which one.
        const QString Pdf = Device.PdfFileName();
        StatusPanel[3]->setText(Pdf.isEmpty() ? QStringLiteral("打印完成")
                                              : QStringLiteral("打印完成：") + QFileInfo(Pdf).fileName());
        if (!Skipped.isEmpty())
            ShowInfoBox(QStringLiteral("以下图片无法读取，未打印：\r\n") + NamesForMessage(Skipped));
    } else {
        RecordPage();
        PrintPreview1->EndDoc();
    }
    return true;
}

void TfmPrintPreview::tBtnPrintClick()
{
    if (!PreviewCurrent)
        BuildPreview();
    if (!PreviewCurrent || PrintPreview1->Recording())
        return;
    const int Count = PrintPreview1->PageCount();
    int From = 1, To = Count;
    if (rbPrintCurrPage->isChecked()) {
        From = To = PrintPreview1->CurrentPage();
    } else if (rbPrintFromTo->isChecked()) {
        From = EditPageFrom->text().trimmed().toInt();
        To = EditPageTo->text().trimmed().toInt();
        if (To < From)
            std::swap(From, To);
        if (To < 1 || From > Count) {
            ShowInfoBox(QStringLiteral("请输入正确的页码范围！"));
            return;
        }
        From = std::max(From, 1);
        To = std::min(To, Count);
    }
    TPrinter &Device = Printer();
    if (Device.NeedsPdfFileName()) {
        // No printer installed: the pages go into a PDF file the user names.
        const QStringList Files = PictureFiles();
        const QString Proposed = Files.isEmpty() ? QString()
                                                 : QFileInfo(Files.first()).absolutePath() + QLatin1Char('/') +
                                                       QFileInfo(Files.first()).completeBaseName() +
                                                       QStringLiteral(".pdf");
        QString Name = ChoosePdfFile ? ChoosePdfFile(Proposed) : QString();
        if (Name.isEmpty())
            return;
        if (QFileInfo(Name).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
            Name += QStringLiteral(".pdf");
        Device.SetPdfFileName(Name);
    }
    Device.Title = PrintPreview1->PrintJobTitle;
    Device.Copies = SpinPrintCopys->value();
    Busy = true;
    SetCaption(WindowCaption + QStringLiteral(" - ") + QStringLiteral("正在准备打印数据，请稍候。。。"));
    try {
        BuildPages(true, From, To);
    } catch (...) {
        if (Device.Printing())
            Device.EndDoc();
        ProgressBar1->hide();
        ShowInfoBox(QStringLiteral("打印预览时出现错误，请检查打印机是否正常！"));
    }
    SetCaption(WindowCaption);
    Busy = false;
}

void TfmPrintPreview::ReadSettings(const QString &IniFile)
{
    const double OffH = PrintableOffsetCm(true), OffV = PrintableOffsetCm(false);
    int Size = 0, Fit = 0, Orientation = 0, CustomCount = 5;
    double Space = 0.2, Top = OffV, Bottom = OffV, Left = OffH, Right = OffH;
    bool Same = std::fabs(OffH - OffV) < 0.01;
    QString PageFrom = QStringLiteral("1"), PageTo = QStringLiteral("1");
    try {
        TmhQuickIni Ini(IniFile);
        CustomCount = std::clamp(Ini.ReadInteger(Section, "PrintCustomSizeCount", 5), 0, 100);
        Size = Ini.ReadInteger(Section, "PrintSize", 0);
        Space = Ini.ReadFloat(Section, "SpacePic", 0.2);
        Top = Ini.ReadFloat(Section, "MarginTop", OffV);
        Bottom = Ini.ReadFloat(Section, "MarginBottom", OffV);
        Left = Ini.ReadFloat(Section, "MarginLeft", OffH);
        Right = Ini.ReadFloat(Section, "MarginRight", OffH);
        Same = Ini.ReadBool(Section, "SameSpaceSize", Same);
        Fit = Ini.ReadInteger(Section, "PicFitSize", 0);
        Orientation = Ini.ReadInteger(Section, "Orientation", 0);
        PageFrom = AnsiToWide(Ini.ReadString(Section, "PrintPageFrom", "1"));
        PageTo = AnsiToWide(Ini.ReadString(Section, "PrintPageTo", "1"));
        CustomSizes.clear();
        for (int K = 1; K <= CustomCount; ++K)
            CustomSizes.emplace_back(Ini.ReadFloat(Section, "CustomSize_" + std::to_string(K) + "_W", 5),
                                     Ini.ReadFloat(Section, "CustomSize_" + std::to_string(K) + "_H", 3.5));
    } catch (...) {
    }
    CustomSizes.resize(size_t(CustomCount), {5.0, 3.5});
    {
        const QSignalBlocker Quiet(cbPrintSize);
        while (cbPrintSize->count() > FixedPrintSizes)
            cbPrintSize->removeItem(cbPrintSize->count() - 1);
        for (int K = 1; K <= CustomCount; ++K)
            cbPrintSize->addItem(QStringLiteral("自定义 %1").arg(K));
        cbPrintSize->setCurrentIndex(Size >= 0 && Size < cbPrintSize->count() ? Size : 0);
    }
    {
        const QSignalBlocker Quiet(SpinSpacePic);
        SpinSpacePic->setValue(Space);
    }
    SetMarginsQuietly(Top, Bottom, Left, Right);
    cbSameSpaceSize->setChecked(Same);
    {
        const QSignalBlocker Quiet(cbFitSize);
        cbFitSize->setCurrentIndex(Fit >= 0 && Fit < 3 ? Fit : 0);
    }
    (Orientation == 1 ? rbLandscape : rbPortrait)->setChecked(true);
    OrientationClick(Orientation == 1);
    rbPrintAll->setChecked(true);
    EditPageFrom->setText(PageFrom);
    EditPageTo->setText(PageTo);
    EditPageFrom->setEnabled(false);
    EditPageTo->setEnabled(false);
    PrevPrintSize = -1;
    cbPrintSizeChange();
    ReadPaperFromPrinter();
}

void TfmPrintPreview::WriteSettings(const QString &IniFile)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(Section, "PrintCustomSizeCount", int(CustomSizes.size()));
        Ini.WriteInteger(Section, "PrintSize", cbPrintSize->currentIndex());
        Ini.WriteFloat(Section, "SpacePic", SpinSpacePic->value());
        Ini.WriteFloat(Section, "MarginTop", SpinSpaceTop->value());
        Ini.WriteFloat(Section, "MarginBottom", SpinSpaceBottom->value());
        Ini.WriteFloat(Section, "MarginLeft", SpinSpaceLeft->value());
        Ini.WriteFloat(Section, "MarginRight", SpinSpaceRight->value());
        Ini.WriteBool(Section, "SameSpaceSize", cbSameSpaceSize->isChecked());
        Ini.WriteInteger(Section, "PicFitSize", cbFitSize->currentIndex());
        Ini.WriteInteger(Section, "Orientation", rbLandscape->isChecked() ? 1 : 0);
        auto Page = [](QLineEdit *Edit) {
            bool Ok = false;
            const int Value = Edit->text().trimmed().toInt(&Ok);
            return Ok ? Value : 1;
        };
        Ini.WriteInteger(Section, "PrintPageFrom", Page(EditPageFrom));
        Ini.WriteInteger(Section, "PrintPageTo", Page(EditPageTo));
        const int Index = cbPrintSize->currentIndex();
        if (Index >= FixedPrintSizes)
            CustomSizes[size_t(Index - FixedPrintSizes)] = {SpinPrintWidth->value(), SpinPrintHeight->value()};
        for (size_t K = 0; K < CustomSizes.size(); ++K) {
            Ini.WriteFloat(Section, "CustomSize_" + std::to_string(K + 1) + "_W", CustomSizes[K].first);
            Ini.WriteFloat(Section, "CustomSize_" + std::to_string(K + 1) + "_H", CustomSizes[K].second);
        }
    } catch (...) {
    }
}

void ShowPrintPreviewDialog(const QStringList &Files)
{
    // Without an installed printer the PDF printer stands in.
    TfmPrintPreview Form;
    fmPrintPreview = &Form;
    ApplySkin(&Form, false);
    for (const QString &File : Files)
        if (QFileInfo(File).isFile())
            Form.AddPicture(File);
    Form.UpdateCountCaption();
    if (Form.ImgEnPicList->count() > 0) {
        Form.OpenFolder = QFileInfo(Form.PictureFiles().first()).absolutePath();
        Form.ImgEnPicList->setCurrentRow(0);
    }
    const QString Ini = ProgramIni("Ovix.ini");
    Form.ReadSettings(Ini);
    try {
        Form.ShowModal();
    } catch (...) {
    }
    Form.WriteSettings(Ini);
}

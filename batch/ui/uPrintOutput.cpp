#include "batch/ui/uPrintOutput.h"

#include "animation/uSlideConfig.h"
#include "batch/uPrintLayout.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/ExtDlgsZy.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/rtl/AnsiString.h"
#include "processing/effects/uFilter.h"
#include "platform/forms/Named.h"

#include <QComboBox>
#include <QDir>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

TfmPrintOutput *fmPrintOutput = nullptr;

namespace {

const QString OutputCaption = QStringLiteral("照片冲印导出");
constexpr int FillRole = Qt::UserRole + 1;

void Swatch(QPushButton *Button, TColor Color)
{
    Button->setStyleSheet(QStringLiteral("background: %1; border: 1px solid gray;").arg(TColorToQColor(Color).name()));
}

} // namespace

TfmPrintOutput::TfmPrintOutput(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmPrintOutput"));
    SetCaption(OutputCaption);
    resize(900, 640);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    Column->setContentsMargins(4, 4, 4, 4);
    ToolBar1 = Named(new QToolBar(Client), "ToolBar1");
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto Tool = [this](QAction *&A, const char *Name, const char *Text) {
        A = Named(ToolBar1->addAction(QString::fromUtf8(Text)), Name);
    };
    Tool(tBtnAddFile, "tBtnAddFile", "加照片 ");
    Tool(tBtnAddFolder, "tBtnAddFolder", "加目录");
    Tool(tBtnDelete, "tBtnDelete", "删除");
    ToolBar1->addSeparator();
    Tool(tBtnTable, "tBtnTable", "对照表");
    Tool(tBtnExport, "tBtnExport", "导出");
    Tool(tBtnReturn, "tBtnReturn", "返回");
    Column->addWidget(ToolBar1);

    lvFile = Named(new QTreeWidget(Client), "lvFile");
    lvFile->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("原图尺寸"), QStringLiteral("冲印尺寸"),
                             QStringLiteral("冲印数量"), QStringLiteral("修剪方式"), QStringLiteral("修剪位置")});
    lvFile->setRootIsDecorated(false);
    lvFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFile->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFile->header()->resizeSection(0, 300);
    lvFile->setFixedHeight(170);
    Column->addWidget(lvFile);

    auto *Row = new QHBoxLayout;
    auto *Settings = new QWidget(Client);
    Settings->setFixedWidth(230);
    auto *Grid = new QGridLayout(Settings);
    Grid->setContentsMargins(0, 0, 0, 0);
    cbPrintSize = Named(new QComboBox(Settings), "cbPrintSize");
    cbPrintSize->addItems(PhotoLabSizeNames());
    cbPrintSize->setCurrentIndex(6);
    Grid->addWidget(new QLabel(QStringLiteral("冲印尺寸："), Settings), 0, 0, 1, 2);
    Grid->addWidget(cbPrintSize, 1, 0, 1, 2);
    SpinNum = Named(new QSpinBox(Settings), "SpinNum");
    SpinNum->setRange(1, 999);
    Grid->addWidget(new QLabel(QStringLiteral("数量"), Settings), 2, 0);
    Grid->addWidget(SpinNum, 2, 1);
    rbCut = Named(new QRadioButton(QStringLiteral("剪裁"), Settings), "rbCut");
    rbShrink = Named(new QRadioButton(QStringLiteral("留白："), Settings), "rbShrink");
    ::SetTag(rbShrink, 1);
    rbCut->setChecked(true);
    PanelFillColor = Named(new QPushButton(Settings), "PanelFillColor");
    PanelFillColor->setFixedSize(40, 22);
    PanelFillColor->setEnabled(false);
    Swatch(PanelFillColor, clWhite);
    Grid->addWidget(rbCut, 3, 0, 1, 2);
    Grid->addWidget(rbShrink, 4, 0);
    Grid->addWidget(PanelFillColor, 4, 1);
    BtnCenter = Named(new QPushButton(QStringLiteral("居中对齐"), Settings), "BtnCenter");
    BtnLeftTop = Named(new QPushButton(QStringLiteral("左上对齐"), Settings), "BtnLeftTop");
    BtnRightBottom = Named(new QPushButton(QStringLiteral("右下对齐"), Settings), "BtnRightBottom");
    ::SetTag(BtnLeftTop, 1);
    ::SetTag(BtnRightBottom, 2);
    Grid->addWidget(BtnCenter, 5, 0, 1, 2);
    Grid->addWidget(BtnLeftTop, 6, 0, 1, 2);
    Grid->addWidget(BtnRightBottom, 7, 0, 1, 2);
    lblPosition = Named(new QLabel(QStringLiteral("(左：0，上：0)"), Settings), "lblPosition");
    Grid->addWidget(lblPosition, 8, 0, 1, 2);
    Grid->setRowStretch(9, 1);
    Row->addWidget(Settings);
    PanelImg = Named(new QWidget(Client), "PanelImg");
    PanelImg->setMinimumSize(480, 360);
    PanelImg->setStyleSheet(QStringLiteral("#PanelImg { background: #c8c8c8; }"));
    PanelImg->setAttribute(Qt::WA_StyledBackground);
    Image1 = new TZyImage(PanelImg);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = new TZyImage(PanelImg);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->SetStretch(true);
    Image2->setCursor(Qt::SizeAllCursor);
    Image2->setToolTip(QStringLiteral("按住鼠标左键移动图像位置"));
    Image1->hide();
    Image2->hide();
    Row->addWidget(PanelImg, 1);
    Column->addLayout(Row, 1);
    PanelPrompt = Named(new QLabel(Client), "PanelPrompt");
    PanelPrompt->setAlignment(Qt::AlignCenter);
    PanelPrompt->setStyleSheet(QStringLiteral("background: #ffffe1; border: 1px solid gray; padding: 12px;"));
    PanelPrompt->hide();
    Column->addWidget(PanelPrompt);

    ChooseFiles = [this] { return OpenPictureFiles(this, QStringLiteral("选择图片文件")); };
    ChooseFolder = [](const QString &Start, const QString &Prompt, QString &Folder) {
        return SelectFolder(Start, Prompt, Folder);
    };
    ChooseColor = [](TColor Start, TColor &Chosen) { return PickColor(Start, Chosen); };

    connect(tBtnAddFile, &QAction::triggered, this, [this] { AddFilesClick(); });
    connect(tBtnAddFolder, &QAction::triggered, this, [this] { AddFolderClick(); });
    connect(tBtnDelete, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(tBtnTable, &QAction::triggered, this, [] { DllShowPrintOutTable(); });
    connect(tBtnExport, &QAction::triggered, this, [this] { ExportClick(); });
    connect(tBtnReturn, &QAction::triggered, this, [this] { close(); });
    connect(lvFile, &QTreeWidget::currentItemChanged, this, [this] { lvFileChange(); });
    connect(cbPrintSize, &QComboBox::currentIndexChanged, this, [this] { cbPrintSizeChange(); });
    connect(SpinNum, &QSpinBox::valueChanged, this, [this] { SpinNumChange(); });
    connect(rbCut, &QRadioButton::clicked, this, [this] { ModeClick(rbCut); });
    connect(rbShrink, &QRadioButton::clicked, this, [this] { ModeClick(rbShrink); });
    connect(PanelFillColor, &QPushButton::clicked, this, [this] { PanelFillColorClick(); });
    for (QPushButton *B : {BtnCenter, BtnLeftTop, BtnRightBottom})
        connect(B, &QPushButton::clicked, this, [this, B] { AlignClick(GetTag(B)); });
    Image2->OnMouseDown = [this](TZyImage *, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
        if (Button == Qt::LeftButton && Current()) {
            Dragging = true;
            LastCursor = QCursor::pos();
        }
    };
    Image2->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int, int) {
        if (!Dragging)
            return;
        const QPoint Now = QCursor::pos();
        DragBy(Now - LastCursor);
        LastCursor = Now;
    };
    Image2->OnMouseUp = [this](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { Dragging = false; };
}

TfmPrintOutput::~TfmPrintOutput()
{
    if (fmPrintOutput == this)
        fmPrintOutput = nullptr;
}

bool TfmPrintOutput::event(QEvent *Event)
{
    const bool Result = TForm::event(Event);
    if (Event->type() == QEvent::WindowActivate && !Activated) {
        Activated = true;
        // The work box is fixed once the window has its size.
        WorkBox = QSize(std::max(PanelImg->width() - 4, 16), std::max(PanelImg->height() - 4, 16));
        lvFileChange();
        Changed = false;
    }
    return Result;
}

void TfmPrintOutput::FormCloseQuery(bool &CanClose)
{
    if (!PanelPrompt->isHidden()) {
        CanClose = false;
        return;
    }
    if (Changed && ConfirmOkCancel(QStringLiteral("您已更改了照片的导出配置，请确定是否退出？")) != QMessageBox::Ok)
        CanClose = false;
}

QTreeWidgetItem *TfmPrintOutput::Current() const
{
    return lvFile->currentItem();
}

TPhotoLabRow TfmPrintOutput::Row(int Index) const
{
    TPhotoLabRow Result;
    const QTreeWidgetItem *Item = lvFile->topLevelItem(Index);
    if (!Item)
        return Result;
    Result.FileName = Item->text(colFile);
    Result.SizeText = Item->text(colPrintSize);
    Result.Count = Item->text(colCount);
    Result.Mode = Item->text(colMode);
    Result.Offset = Item->text(colPosition);
    Result.FillColor = Item->data(0, FillRole).toString();
    return Result;
}

void TfmPrintOutput::UpdateCaption()
{
    QTreeWidgetItem *Item = Current();
    if (!Item)
        SetCaption(OutputCaption + QStringLiteral(" - 共 %1 张").arg(lvFile->topLevelItemCount()));
    else
        SetCaption(OutputCaption + QStringLiteral(" - 第 %1/%2 张")
                                 .arg(lvFile->indexOfTopLevelItem(Item) + 1)
                                 .arg(lvFile->topLevelItemCount()));
}

bool TfmPrintOutput::AddPicture(const QString &FileName)
{
    int W = 0, H = 0;
    // The size as the picture is shown and exported: a tagged portrait upright.
    if (!GetShownPictureDimensions(FileName, W, H))
        W = H = 0;
    if (W <= 0 || H <= 0 || int64_t(W) * H <= 0) {
        const QString Why = PictureSizeRefusal(FileName);
        const QString Entry = FileName + QStringLiteral("（") + (Why.isEmpty() ? QStringLiteral("无法读取") : Why) +
                              QStringLiteral("）");
        if (!LeftOut.contains(Entry))
            LeftOut << Entry;
        return false;
    }
    const QPoint Cut = DefaultCutOffset(W, H);
    auto *Item = new QTreeWidgetItem(lvFile, {FileName, QStringLiteral("%1*%2").arg(W).arg(H),
                                              QStringLiteral("6 * 4 寸"), QStringLiteral("1"),
                                              QStringLiteral("裁剪"), QStringLiteral("%1, %2").arg(Cut.x()).arg(Cut.y())});
    Item->setData(0, FillRole, QStringLiteral("clWhite"));
    UpdateCaption();
    Changed = true;
    return true;
}

void TfmPrintOutput::AddFilesClick()
{
    for (const QString &File : ChooseFiles())
        AddPicture(File);
    if (!Current() && lvFile->topLevelItemCount() > 0)
        lvFile->setCurrentItem(lvFile->topLevelItem(0));
}

void TfmPrintOutput::AddFolderClick()
{
    QString Start;
    if (lvFile->topLevelItemCount() > 0)
        Start = QFileInfo(lvFile->topLevelItem(lvFile->topLevelItemCount() - 1)->text(colFile)).absolutePath();
    QString Folder;
    if (!ChooseFolder(Start, QStringLiteral("选择要添加的文件夹："), Folder))
        return;
    TStringList Found;
    QStringList Unreadable;
    CollectFolderPictures(Folder, Found, false, {}, &Unreadable);
    if (!Unreadable.isEmpty()) {
        ShowInfoBox(UnreadableNamesMessage(Unreadable));
        return;
    }
    for (int I = 0; I < Found.Count(); ++I) {
        const QString Path = AnsiToWide(Found[I]);
        bool Listed = false;
        for (int R = 0; R < lvFile->topLevelItemCount() && !Listed; ++R)
            Listed = lvFile->topLevelItem(R)->text(colFile) == Path;
        if (!Listed)
            AddPicture(Path);
    }
    if (!Current() && lvFile->topLevelItemCount() > 0)
        lvFile->setCurrentItem(lvFile->topLevelItem(0));
}

void TfmPrintOutput::DeleteClick()
{
    const QList<QTreeWidgetItem *> Selected = lvFile->selectedItems();
    if (Selected.isEmpty())
        return;
    {
        const QSignalBlocker Quiet(lvFile);
        for (QTreeWidgetItem *Item : Selected)
            delete Item;
    }
    if (lvFile->topLevelItemCount() > 0)
        lvFile->setCurrentItem(lvFile->topLevelItem(0));
    else
        lvFileChange();
    UpdateCaption();
    Changed = true;
}

double TfmPrintOutput::FormatRatio() const
{
    QTreeWidgetItem *Item = Current();
    return PhotoLabFormatRatio(Item ? Item->text(colPrintSize) : QStringLiteral("6 * 4 寸"));
}

bool TfmPrintOutput::CutMode() const
{
    QTreeWidgetItem *Item = Current();
    return !Item || Item->text(colMode) == QStringLiteral("裁剪");
}

TColor TfmPrintOutput::FillColor() const
{
    QTreeWidgetItem *Item = Current();
    try {
        return StringToColor(WideToAnsi(Item ? Item->data(0, FillRole).toString() : QStringLiteral("clWhite")));
    } catch (...) {
        return clWhite;
    }
}

void TfmPrintOutput::lvFileChange()
{
    QTreeWidgetItem *Item = Current();
    if (WorkBox.isEmpty())
        WorkBox = QSize(std::max(PanelImg->width() - 4, 16), std::max(PanelImg->height() - 4, 16));
    int W = 0, H = 0;
    if (!Item ||
        !LoadPictureForBoxEx(Display, Item->text(colFile), WorkBox.width(), WorkBox.height(), FullWidth, FullHeight) ||
        Display.Empty()) {
        Display.Assign(nullptr);
        Image1->Clear();
        Image2->Clear();
        Image1->hide();
        Image2->hide();
        Offset = QPoint();
        ShowPosition();
        return;
    }
    UpdateCaption();
    ParseLabOffset(Item->text(colPosition), W, H);
    Offset = QPoint(W, H);
    if (FitPictureSizeDown(Display, WorkBox.width(), WorkBox.height(), W, H) && W > 0 && H > 0)
        ResizeGraphic(Display, W, H, 0);
    Display.SetPixelFormat(pf24bit);
    {
        const QSignalBlocker A(cbPrintSize), B(SpinNum), C(rbCut), D(rbShrink);
        for (int I = 0; I < cbPrintSize->count(); ++I)
            if (cbPrintSize->itemText(I).contains(Item->text(colPrintSize))) {
                cbPrintSize->setCurrentIndex(I);
                break;
            }
        SpinNum->setValue(Item->text(colCount).toInt());
        Swatch(PanelFillColor, FillColor());
        const bool Cut = CutMode();
        (Cut ? rbCut : rbShrink)->setChecked(true);
        PanelFillColor->setEnabled(!Cut);
    }
    DrawWorkArea(false);
    Image1->show();
    Image2->show();
    Image2->raise();
}

void TfmPrintOutput::CopyFramePicture()
{
    // The unfaded part of the display copy under the frame.
    const QPoint At = Image2->pos() - Image1->pos();
    TBitmap Part;
    Part.SetPixelFormat(pf24bit);
    const int W = std::min(Image2->width(), Display.Width() - At.x());
    const int H = std::min(Image2->height(), Display.Height() - At.y());
    if (W <= 0 || H <= 0 || At.x() < 0 || At.y() < 0)
        return;
    Part.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        std::memcpy(Part.ScanLine(Y), Display.ScanLine(At.y() + Y) + 3 * At.x(), size_t(W) * 3);
    Image2->Picture().Assign(&Part);
    Image2->InvalidateCache();
    Image2->update();
}

void TfmPrintOutput::DrawWorkArea(bool Centred)
{
    if (Display.Empty() || FullWidth <= 0 || FullHeight <= 0)
        return;
    const int Dw = Display.Width(), Dh = Display.Height();
    const double R = double(Dw) / Dh, S = OrientedFormatRatio(R, FormatRatio());
    const int Aw = PanelImg->width(), Ah = PanelImg->height();
    if (CutMode()) {
        TBitmap Faded;
        Faded.Assign(Display);
        TintBitmap(Faded, 255, 255, 40, 255);
        Image1->setGeometry((Aw - Dw) / 2, (Ah - Dh) / 2, Dw, Dh);
        Image1->Picture().Assign(&Faded);
        int Fw = Dw, Fh = Dh;
        if (R > S)
            Fw = RoundEven(S * Dh);
        else
            Fh = RoundEven(Dw / S);
        QPoint At(Image1->x() + (Dw - Fw) / 2, Image1->y() + (Dh - Fh) / 2);
        if (!Centred) {
            At = Image1->pos();
            if (Offset.x() > 0)
                At.rx() += RoundEven(double(Offset.x()) * Fh / FullHeight);
            if (Offset.y() > 0)
                At.ry() += RoundEven(double(Offset.y()) * Fw / FullWidth);
        }
        At.setX(std::clamp(At.x(), Image1->x(), Image1->x() + Dw - Fw));
        At.setY(std::clamp(At.y(), Image1->y(), Image1->y() + Dh - Fh));
        Image2->setGeometry(QRect(At, QSize(Fw, Fh)));
        CopyFramePicture();
    } else {
        int Cw = Dw, Ch = Dh;
        if (R > S)
            Ch = RoundEven(Dw / S);
        else
            Cw = RoundEven(Dh * S);
        if (Cw > WorkBox.width()) {
            Ch = RoundEven(double(Ch) * WorkBox.width() / Cw);
            Cw = WorkBox.width();
        }
        if (Ch > WorkBox.height()) {
            Cw = RoundEven(double(Cw) * WorkBox.height() / Ch);
            Ch = WorkBox.height();
        }
        TBitmap Canvas;
        Canvas.SetPixelFormat(pf24bit);
        Canvas.SetSize(std::max(Cw, 1), std::max(Ch, 1));
        TCanvas &C = Canvas.Canvas();
        C.Brush.Color = FillColor();
        C.FillRect(QRect(0, 0, Canvas.Width(), Canvas.Height()));
        C.FreeContext();
        Image1->setGeometry((Aw - Cw) / 2, (Ah - Ch) / 2, Cw, Ch);
        Image1->Picture().Assign(&Canvas);
        int W = Dw, H = Dh;
        FitPictureSizeDown(Display, Cw, Ch, W, H);
        QPoint At(Image1->x() + (Cw - W) / 2, Image1->y() + (Ch - H) / 2);
        if (!Centred) {
            At = Image1->pos();
            if (Offset.x() > 0)
                At.rx() += RoundEven(double(Offset.x()) * W / FullWidth);
            if (Offset.y() > 0)
                At.ry() += RoundEven(double(Offset.y()) * H / FullHeight);
        }
        At.setX(std::clamp(At.x(), Image1->x(), std::max(Image1->x(), Image1->x() + Cw - W)));
        At.setY(std::clamp(At.y(), Image1->y(), std::max(Image1->y(), Image1->y() + Ch - H)));
        Image2->setGeometry(QRect(At, QSize(W, H)));
        Image2->Picture().Assign(&Display);
    }
    Image1->InvalidateCache();
    Image1->update();
    Image2->InvalidateCache();
    Image2->update();
    StoreOffsetsFromScreen();
}

QPointF TfmPrintOutput::Factors() const
{
    const int W = std::max(Image2->width(), 1), H = std::max(Image2->height(), 1);
    if (CutMode())
        return QPointF(double(FullHeight) / H, double(FullWidth) / W);
    return QPointF(double(FullWidth) / W, double(FullHeight) / H);
}

void TfmPrintOutput::StoreOffsetsFromScreen()
{
    const QPointF F = Factors();
    const int Dx = Image2->x() - Image1->x(), Dy = Image2->y() - Image1->y();
    Offset = QPoint(Dx > 0 ? RoundEven(Dx * F.x()) : 0, Dy > 0 ? RoundEven(Dy * F.y()) : 0);
    if (QTreeWidgetItem *Item = Current())
        Item->setText(colPosition, QStringLiteral("%1, %2").arg(Offset.x()).arg(Offset.y()));
    ShowPosition();
}

void TfmPrintOutput::ShowPosition()
{
    lblPosition->setText(QStringLiteral("(左：%1，上：%2)").arg(Offset.x()).arg(Offset.y()));
}

void TfmPrintOutput::cbPrintSizeChange()
{
    QTreeWidgetItem *Item = Current();
    if (!Item)
        return;
    Item->setText(colPrintSize, PhotoLabSizeText(cbPrintSize->currentText()));
    Changed = true;
    DrawWorkArea(true);
}

void TfmPrintOutput::SpinNumChange()
{
    if (QTreeWidgetItem *Item = Current()) {
        Item->setText(colCount, QString::number(SpinNum->value()));
        Changed = true;
    }
}

void TfmPrintOutput::ModeClick(QRadioButton *Sender)
{
    if (PanelFillColor->isEnabled() == rbShrink->isChecked())
        return;
    PanelFillColor->setEnabled(rbShrink->isChecked());
    QTreeWidgetItem *Item = Current();
    if (!Item)
        return;
    Item->setText(colMode, GetTag(Sender) == 1 ? QStringLiteral("留白") : QStringLiteral("裁剪"));
    Changed = true;
    DrawWorkArea(true);
}

void TfmPrintOutput::PanelFillColorClick()
{
    TColor Chosen = FillColor();
    if (!ChooseColor(FillColor(), Chosen))
        return;
    if (QTreeWidgetItem *Item = Current()) {
        Item->setData(0, FillRole, AnsiToWide(ColorToString(Chosen)));
        Changed = true;
    }
    Swatch(PanelFillColor, Chosen);
    DrawWorkArea(false);
}

void TfmPrintOutput::AlignClick(int Tag)
{
    if (!Current() || Display.Empty())
        return;
    const QPointF F = Factors();
    auto Place = [Tag](int D, double Factor) {
        if (D <= 0)
            return 0;
        const int Far = RoundEven(D * Factor);
        return Tag == 0 ? Far / 2 : Tag == 1 ? 0 : Far;
    };
    Offset = QPoint(Place(Image1->width() - Image2->width(), F.x()), Place(Image1->height() - Image2->height(), F.y()));
    Current()->setText(colPosition, QStringLiteral("%1, %2").arg(Offset.x()).arg(Offset.y()));
    Changed = true;
    DrawWorkArea(false);
}

void TfmPrintOutput::DragBy(const QPoint &Travel)
{
    if (!Current() || Display.Empty())
        return;
    QPoint At = Image2->pos();
    if (Image2->width() < Image1->width()) {
        int Left = At.x() + Travel.x();
        if (Left <= 0)
            return;
        Left = std::clamp(Left, Image1->x(), Image1->x() + Image1->width() - Image2->width());
        At.setX(Left);
    } else if (Image2->height() < Image1->height()) {
        int Top = At.y() + Travel.y();
        if (Top <= 0)
            return;
        Top = std::clamp(Top, Image1->y(), Image1->y() + Image1->height() - Image2->height());
        At.setY(Top);
    } else {
        return;
    }
    Image2->move(At);
    StoreOffsetsFromScreen();
    Changed = true;
    if (CutMode())
        CopyFramePicture();
}

void TfmPrintOutput::ExportClick()
{
    const int Count = lvFile->topLevelItemCount();
    if (Count == 0) {
        ShowInfoBox(QStringLiteral("请选择要导出的冲印照片！"));
        return;
    }
    QString Folder;
    if (!ChooseFolder(QString(), QStringLiteral("选择冲印照片的导出路径："), Folder))
        return;
    PanelPrompt->setText(QStringLiteral("正在准备导出的数据文件，请稍候。。。"));
    PanelPrompt->show();
    std::vector<TPhotoLabRow> Rows;
    for (int I = 0; I < Count; ++I)
        Rows.push_back(Row(I));
    // The pictures chosen but never listed count as not exported.
    const int Chosen = Count + int(LeftOut.size());
    QStringList Failed = LeftOut;
    bool NoteWritten = false;
    const int Written = ExportLabPhotos(
        Rows, Folder,
        [this](const QString &Text) {
            PanelPrompt->setText(Text);
            PanelPrompt->repaint();
        },
        &Failed, &NoteWritten, [](const QString &File) { return ConfirmOverwrite(File); });
    PanelPrompt->hide();
    Changed = false;
    const QString Where = QDir::toNativeSeparators(Folder);
    QString Text;
    if (Written == 0)
        Text = QStringLiteral("没有导出任何冲印照片（共 %1 张），导出路径中未写入任何文件。\r\n导出路径：%2").arg(Chosen).arg(Where);
    else if (!NoteWritten)
        Text = QStringLiteral("已导出冲印照片 %1 张（共 %2 张），但冲印说明“Ovix Readme.txt”未能写入。\r\n导出路径：%3")
                   .arg(Written)
                   .arg(Chosen)
                   .arg(Where);
    else
        Text = QStringLiteral("已导出冲印照片 %1 张（共 %2 张），冲印说明见“Ovix Readme.txt”。\r\n导出路径：%3")
                   .arg(Written)
                   .arg(Chosen)
                   .arg(Where);
    if (!Failed.isEmpty())
        Text += QStringLiteral("\r\n\r\n以下照片未能导出：\r\n") + NamesForMessage(Failed);
    ShowInfoBox(Text);
}

void ShowPrintOutputDialog(const QString &FileList)
{
    TfmPrintOutput Form;
    fmPrintOutput = &Form;
    ApplySkin(&Form, false);
    QStringList Lines = FileList.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &Line : Lines)
        Line = Line.trimmed();
    Lines.sort();
    for (const QString &Line : Lines)
        if (!Line.isEmpty())
            Form.AddPicture(Line);
    if (Form.lvFile->topLevelItemCount() > 0)
        Form.lvFile->setCurrentItem(Form.lvFile->topLevelItem(0));
    try {
        Form.ShowModal();
    } catch (...) {
    }
}

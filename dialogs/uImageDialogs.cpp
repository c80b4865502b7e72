#include "dialogs/uImageDialogs.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/graphics/Bitmap.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Digits and Backspace only (navigation keys pass too).
bool DropNonDigit(QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    auto *Key = static_cast<QKeyEvent *>(Event);
    const QString T = Key->text();
    if (T.size() == 1 && T[0].isDigit())
        return false;
    // Select all, copy, cut, paste and undo keep working; the edit's
    // validator refuses a paste that is not a number.
    if (Key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    switch (Key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        return !T.isEmpty();
    }
}

QHBoxLayout *ButtonRow(std::initializer_list<QWidget *> Buttons)
{
    auto *Row = new QHBoxLayout;
    Row->addStretch();
    for (QWidget *B : Buttons)
        Row->addWidget(B);
    return Row;
}

} // namespace

// ---- new picture ----

TfmNewImgSet::TfmNewImgSet() : TLibForm(QStringLiteral("fmNewImgSet"), QStringLiteral("新建图片"))
{
    auto Edit = [this](QLineEdit *&E, const char *Name) {
        E = new QLineEdit(Body);
        E->setObjectName(QString::fromLatin1(Name));
        E->setMaxLength(4);
        E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E));
        E->installEventFilter(this);
    };
    Edit(EditW, "EditW");
    Edit(EditH, "EditH");
    auto *Group = new QGroupBox(QStringLiteral("颜色(点击选择)"), Body);
    PanelColor = new QLabel(Group);
    PanelColor->setObjectName(QStringLiteral("PanelColor"));
    PanelColor->setMinimumSize(120, 28);
    PanelColor->setAutoFillBackground(true);
    PanelColor->setCursor(Qt::PointingHandCursor);
    PanelColor->installEventFilter(this);
    (new QVBoxLayout(Group))->addWidget(PanelColor);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("创建(&N)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Size = new QHBoxLayout;
    Size->addWidget(new QLabel(QStringLiteral("宽"), Body));
    Size->addWidget(EditW);
    Size->addWidget(new QLabel(QStringLiteral("高"), Body));
    Size->addWidget(EditH);
    Size->addWidget(new QLabel(QStringLiteral("px"), Body));
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Size);
    Layout->addWidget(Group);
    Layout->addLayout(ButtonRow({BtnOK, BtnCancel}));
    connect(BtnOK, &QPushButton::clicked, this, &TfmNewImgSet::BtnOKClick);
    SetPanelColor(clWhite);
    ApplySkin(true);
}

void TfmNewImgSet::SetPanelColor(TColor Value)
{
    Color = Value;
    const TColor Rgb = ColorToRGB(Value);
    QPalette P = PanelColor->palette();
    P.setColor(QPalette::Window, QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF));
    PanelColor->setPalette(P);
}

void TfmNewImgSet::PanelColorClick()
{
    TColor Chosen = Color;
    if (PickColor(Color, Chosen))
        SetPanelColor(Chosen);
}

void TfmNewImgSet::BtnOKClick()
{
    if (EditW->text().trimmed().isEmpty() || EditH->text().trimmed().isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入正确的图片宽度和高度！"));
        return;
    }
    SetModalResult(mrOk);
}

bool TfmNewImgSet::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelColor && Event->type() == QEvent::MouseButtonRelease) {
        PanelColorClick();
        return true;
    }
    if ((Watched == EditW || Watched == EditH) && DropNonDigit(Event))
        return true;
    return TLibForm::eventFilter(Watched, Event);
}

bool ShowNewImgSetDialog(int &Width, int &Height, TColor &Color)
{
    TfmNewImgSet Form;
    const QString Ini = LibIniFile("Ovix.ini");
    {
        TmhQuickIni Read(Ini);
        if (Width == 0 || Height == 0) {
            Width = Read.ReadInteger("NewImage", "Width", 800);
            Height = Read.ReadInteger("NewImage", "Height", 600);
        }
        Color = StringToColor(Read.ReadString("NewImage", "BgColor", "clWhite"));
    }
    Form.EditW->setText(QString::number(Width));
    Form.EditH->setText(QString::number(Height));
    Form.SetPanelColor(Color);
    if (Form.ShowModal() != mrOk)
        return false;
    bool Ok = false;
    Width = Form.EditW->text().trimmed().toInt(&Ok);
    if (!Ok)
        Width = 800;
    Height = Form.EditH->text().trimmed().toInt(&Ok);
    if (!Ok)
        Height = 600;
    Color = Form.Color;
    TmhQuickIni Write(Ini);
    Write.WriteInteger("NewImage", "Width", Width);
    Write.WriteInteger("NewImage", "Height", Height);
    Write.WriteString("NewImage", "BgColor", ColorToString(Color));
    return true;
}

// ---- print sizes ----

TfmPrintOutTable::TfmPrintOutTable() : TLibForm(QStringLiteral("fmPrintOutTable"), QStringLiteral("冲印尺寸对照表"))
{
    static const char *const Rows[] = {
        "照片尺寸,实际尺寸(英寸),实际尺寸(厘米),图片分辨率", "2代身份证,,2.6*3.2,358*441", "护照,,3.3*4.8,390*567",
        "驾照,,2.2*3.2,260*378", "1R/1寸,,3.5*2.5,413*295", "2R/2寸,,5.3*3.5,626*413",
        "2.5寸,2.5*1.5,6.4*3.8,750*450", "3.5寸,3.5*2.5,8.9*6.4,1050*750", "3R/5寸,5*3.5,12.7*8.9,1500*1050",
        "4R/6寸,6*4,15.2*10.2,1800*1200", "4D,6*4.5,15.2*11.4,1800*1350", "5R/7寸,7*5,17.8*12.7,2100*1500",
        "6R/8寸,8*6,20.3*15.2,2400*1800", "8R/10寸,10*8,25.4*20.3,3000*2400", "12寸,12*10,30.5*25.4,3600*3000",
        "14寸,14*12,35.6*30.5,4200*3600", "16寸,16*12,40.6*30.5,4800*3600", "18寸,18*14,45.7*35.6,",
        "20寸,20*16,50.8*40.6,", "24寸,24*20,61.0*50.8,", "30寸,30*24,76.2*61.0,", "36寸,36*24,91.4*61.0,",
        "40寸,40*30,101.6*76.2,", "48寸,48*24,121.9*61.0,"};
    StringGrid1 = new QTableWidget(23, 4, Body);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setHorizontalHeaderLabels(QString::fromUtf8(Rows[0]).split(QLatin1Char(',')));
    const int Widths[] = {85, 118, 119, 110};
    for (int C = 0; C < 4; ++C)
        StringGrid1->setColumnWidth(C, Widths[C]);
    for (int R = 1; R < 24; ++R) {
        const QStringList Cells = QString::fromUtf8(Rows[R]).split(QLatin1Char(','));
        for (int C = 0; C < 4; ++C)
            StringGrid1->setItem(R - 1, C, new QTableWidgetItem(Cells.value(C)));
    }
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("返回(&C)"), mrCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(StringGrid1, 1);
    Layout->addLayout(ButtonRow({BtnCancel}));
    setMinimumSize(470, 360);
    resize(470, 600);
    ApplySkin(false);
}

void ShowPrintOutTableDialog()
{
    TfmPrintOutTable Form;
    Form.ShowModal();
}

// ---- feather ----

TfmSetFeather::TfmSetFeather() : TLibForm(QStringLiteral("fmSetFeather"), QStringLiteral("边缘羽化"))
{
    SpinFeatherValue = new QSpinBox(Body);
    SpinFeatherValue->setObjectName(QStringLiteral("SpinFeatherValue"));
    SpinFeatherValue->setRange(0, 255);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"), mrOk);
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Row = new QHBoxLayout;
    Row->addWidget(new QLabel(QStringLiteral("边缘羽化值："), Body));
    Row->addWidget(SpinFeatherValue);
    Row->addWidget(new QLabel(QStringLiteral("px"), Body));
    Row->addStretch();
    auto *Note = new QLabel(QStringLiteral("羽化可使选取的边缘虚化，从而实现更好的抠图效果"), Body);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Row);
    Layout->addWidget(Note);
    Layout->addLayout(ButtonRow({BtnOK, BtnCancel}));
    ApplySkin(true);
}

int ShowSetFeatherDialog()
{
    TfmSetFeather Form;
    const QString Ini = LibIniFile("Ovix2.ini");
    Form.SpinFeatherValue->setValue(TmhQuickIni(Ini).ReadInteger("FreeCrop", "FeatherValue", 5));
    if (Form.ShowModal() != mrOk)
        return 0;
    const int Value = Form.SpinFeatherValue->value();
    TmhQuickIni(Ini).WriteInteger("FreeCrop", "FeatherValue", Value);
    return Value;
}

// ---- cut-out preview ----

void BuildCropPreview(TBitmap &Bitmap, TBitmap &Preview)
{
    Bitmap.SetPixelFormat(pf32bit);
    Preview.SetPixelFormat(pf24bit);
    Preview.SetSize(660, 500);
    const uint8_t Quads[4][3] = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}}; // B,G,R
    for (int Y = 0; Y < 500; ++Y) {
        uint8_t *Row = Preview.ScanLine(Y);
        for (int X = 0; X < 660; ++X) {
            const uint8_t *Q = Quads[(Y >= 250 ? 2 : 0) + (X >= 330 ? 1 : 0)];
            std::copy(Q, Q + 3, Row + X * 3);
        }
    }
    const int W = Bitmap.Width(), H = Bitmap.Height();
    for (int Quad = 0; Quad < 4; ++Quad) {
        const int OX = (Quad % 2) * 330 + (330 - W) / 2, OY = (Quad / 2) * 250 + (250 - H) / 2;
        for (int Y = 0; Y < H; ++Y) {
            const int DY = OY + Y;
            if (DY < 0 || DY >= 500)
                continue;
            const uint8_t *Src = Bitmap.ScanLine(Y);
            uint8_t *Dst = Preview.ScanLine(DY);
            for (int X = 0; X < W; ++X) {
                const int DX = OX + X;
                if (DX < 0 || DX >= 660)
                    continue;
                const int A = Src[X * 4 + 3];
                for (int C = 0; C < 3; ++C)
                    Dst[DX * 3 + C] = uint8_t((A * Src[X * 4 + C] + (255 - A) * Dst[DX * 3 + C]) / 255);
            }
        }
    }
}

namespace {

// Closes its form when the picture is clicked.
class TClickCloser : public QObject {
public:
    TClickCloser(TForm *Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::MouseButtonRelease) {
            FForm->SetModalResult(mrOk);
            return true;
        }
        return false;
    }

private:
    TForm *FForm;
};

} // namespace

TfmCropPreview::TfmCropPreview() : TLibForm(QStringLiteral("fmCropPreview"), QStringLiteral("抠图预览"))
{
    Image1 = new TZyImage(Body);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setToolTip(QStringLiteral("点击返回"));
    Image1->setMinimumSize(660, 500);
    Image1->installEventFilter(new TClickCloser(this));
    auto *Layout = new QVBoxLayout(Body);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Image1);
    resize(660, 500);
    ApplySkin(false);
}

void ShowCropPreviewDialog(TBitmap &Bitmap)
{
    try {
        TfmCropPreview Form;
        try {
            BuildCropPreview(Bitmap, Form.Image1->Picture().Bitmap());
            RefreshZyImage(*Form.Image1);
        } catch (...) {
        }
        Form.ShowModal();
    } catch (...) {
    }
}

// ---- degree ----

TfmSetDegree::TfmSetDegree() : TLibForm(QStringLiteral("fmSetDegree"), QStringLiteral("设置模糊度"))
{
    gbDegree = new QGroupBox(Body);
    gbDegree->setObjectName(QStringLiteral("gbDegree"));
    TrackDegree = new QSlider(Qt::Horizontal, gbDegree);
    TrackDegree->setObjectName(QStringLiteral("TrackDegree"));
    TrackDegree->setMinimumWidth(260);
    (new QVBoxLayout(gbDegree))->addWidget(TrackDegree);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"), mrOk);
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(gbDegree);
    Layout->addLayout(ButtonRow({BtnOK, BtnCancel}));
    connect(TrackDegree, &QSlider::valueChanged, this, &TfmSetDegree::TrackDegreeChange);
    ApplySkin(true);
}

void TfmSetDegree::TrackDegreeChange()
{
    const int V = TrackDegree->value();
    gbDegree->setTitle(V > 0 ? QString::asprintf("模糊度：+%d", V) : QString::asprintf("模糊度：%d", V));
}

int SetFuncDegreeDialog(const QString &Caption, int Min, int Max, int Increment, int Value)
{
    TfmSetDegree Form;
    Form.SetCaption(Caption);
    Form.gbDegree->setTitle(Caption);
    Form.TrackDegree->setRange(Min, Max);
    Form.TrackDegree->setSingleStep(Increment);
    Form.TrackDegree->setPageStep(Increment);
    Form.TrackDegree->setValue(Value);
    Form.TrackDegreeChange();
    return Form.ShowModal() == mrOk ? Form.TrackDegree->value() : -20000;
}

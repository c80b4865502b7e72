#include "effects/uEffForm.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffLibState.h"
#include "effects/uEffSkin.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/rtl/SysUtils.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

QColor QtColour(TColor C)
{
    return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

} // namespace

TEffForm::TEffForm(const QString &Name, const QString &Caption, int ClientWidth, int ClientHeight, TColor Colour)
    : TLibForm(Name, Caption)
{
    // Owned by the host's window so the dialog stays in front of it.
    setParent(EffOwnerWindow(), windowFlags() | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    resize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, QtColour(Colour));
    setPalette(P);
}

void TEffForm::ApplyEffSkin()
{
    OvixEff::ApplyEffSkin(this, bsSD);
}

QLabel *TEffForm::NewLabel(const QString &Name, const QString &Caption)
{
    auto *Label = new QLabel(Caption, Body);
    Label->setObjectName(Name);
    return Label;
}

QSlider *TEffForm::NewTrack(const QString &Name, int Min, int Max, int Position, int Step)
{
    auto *Track = new QSlider(Qt::Horizontal, Body);
    Track->setObjectName(Name);
    Track->setRange(Min, Max);
    Track->setSingleStep(Step);
    Track->setPageStep(Step);
    Track->setValue(Position);
    return Track;
}

void TEffForm::NewPreviewPanel(int Width, int Height)
{
    PanelAfter = new TPanelZy(Body);
    PanelAfter->setObjectName(QStringLiteral("PanelAfter"));
    PanelAfter->setFrameShape(QFrame::StyledPanel);
    PanelAfter->setFixedSize(Width, Height);
    ImageAfterChange = new TZyImage(PanelAfter);
    ImageAfterChange->setObjectName(QStringLiteral("ImageAfterChange"));
    ImageAfterChange->SetStretch(true);
}

QHBoxLayout *TEffForm::NewResetOkCancel(QPushButton *&Reset, QPushButton *&OK, QPushButton *&Cancel)
{
    Reset = NewButton(QStringLiteral("btnReset"), QStringLiteral("复位(&R)"));
    OK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"));
    Cancel = NewButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    OK->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(Reset);
    Buttons->addStretch();
    Buttons->addWidget(OK);
    Buttons->addWidget(Cancel);
    return Buttons;
}

void TEffForm::LayOutBesidePreview(QLayout *Top, QWidget *Group, QLayout *Buttons)
{
    auto *Left = new QVBoxLayout;
    Left->addLayout(Top);
    Left->addWidget(Group);
    Left->addStretch();
    Left->addLayout(Buttons);
    auto *Layout = new QHBoxLayout(Body);
    Layout->addLayout(Left, 1);
    Layout->addWidget(PanelAfter, 0, Qt::AlignTop);
}

void FitPreviewBitmap(TBitmap &Source, TBitmap &Preview, TZyImage &Image, QWidget &Panel)
{
    if (Source.Empty())
        return;
    int W = 0, H = 0;
    if (!FitGraphicSize(Source, Panel.width() - 4, Panel.height() - 4, W, H) || W <= 0 || H <= 0)
        return;
    TBitmap &Shown = Image.Picture().Bitmap();
    Shown.SetPixelFormat(pf24bit);
    ResizeBitmapTo(Source, Shown, W, H);
    Image.setGeometry((Panel.width() - W) / 2, (Panel.height() - H) / 2, W, H);
    Preview.Assign(Shown);
    RepaintZyImage(Image);
}

void ShowPreviewBitmap(TZyImage &Image, TBitmap &Bitmap)
{
    Image.Picture().Bitmap().Assign(Bitmap);
    RepaintZyImage(Image);
}

QString SignedText(int Value)
{
    return Value > 0 ? QStringLiteral("+%1").arg(Value) : QString::number(Value);
}

void SetPanelColour(QWidget &Panel, int R, int G, int B)
{
    Panel.setAutoFillBackground(true);
    QPalette P = Panel.palette();
    P.setColor(QPalette::Window, QColor(R, G, B));
    Panel.setPalette(P);
}

QString TEffForm::AskSettingsFile(const QString &Caption, const QString &Filter, bool Save, const QString &DefaultExt)
{
    QFileDialog Dialog(this, Caption);
    Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!Save)
        Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilter(Filter);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    QString Name = Dialog.selectedFiles().first();
    if (Save && !DefaultExt.isEmpty() && Dialog.selectedNameFilter() == Filter.section(QStringLiteral(";;"), 0, 0))
        Name = ChangeFileExt(Name, DefaultExt);
    return Name;
}

void TEffForm::ShowingErrors(const std::function<void()> &Step)
{
    try {
        Step();
    } catch (const Exception &E) {
        ShowEffectMessage(E.Message());
    }
}

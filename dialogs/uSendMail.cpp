#include "dialogs/uSendMail.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

TfmSendMail::TfmSendMail() : TLibForm(QStringLiteral("fmSendMail"), QStringLiteral("发送邮件"))
{
    rbOriImg = new QRadioButton(QStringLiteral("发送原始图片"), Body);
    rbOriImg->setObjectName(QStringLiteral("rbOriImg"));
    rbJpeg = new QRadioButton(QStringLiteral("发送前转成JPEG(减小尺寸便于发送接收)"), Body);
    rbJpeg->setObjectName(QStringLiteral("rbJpeg"));
    PanelJpeg = new QWidget(Body);
    PanelJpeg->setObjectName(QStringLiteral("PanelJpeg"));
    TrackBarJpegQuality = new QSlider(Qt::Horizontal, PanelJpeg);
    TrackBarJpegQuality->setObjectName(QStringLiteral("TrackBarJpegQuality"));
    TrackBarJpegQuality->setRange(0, 100);
    TrackBarJpegQuality->setSingleStep(5);
    TrackBarJpegQuality->setPageStep(5);
    TrackBarJpegQuality->setTickInterval(5);
    lblQuality = new QLabel(PanelJpeg);
    lblQuality->setObjectName(QStringLiteral("lblQuality"));
    lblQuality->setMinimumWidth(28);
    rbFitScreen = new QRadioButton(QStringLiteral("适应当前屏幕大小"), PanelJpeg);
    rbFitScreen->setObjectName(QStringLiteral("rbFitScreen"));
    rbScale = new QRadioButton(QStringLiteral("按比例缩放"), PanelJpeg);
    rbScale->setObjectName(QStringLiteral("rbScale"));
    EditJpegScale = new QLineEdit(QStringLiteral("100"), PanelJpeg);
    EditJpegScale->setObjectName(QStringLiteral("EditJpegScale"));
    EditJpegScale->setMaximumWidth(60);
    EditJpegScale->installEventFilter(this);
    rbKeepSize = new QRadioButton(QStringLiteral("保持原图大小"), PanelJpeg);
    rbKeepSize->setObjectName(QStringLiteral("rbKeepSize"));
    auto *Grid = new QGridLayout(PanelJpeg);
    Grid->setContentsMargins(20, 0, 0, 0);
    auto *QualityRow = new QHBoxLayout;
    QualityRow->addWidget(new QLabel(QStringLiteral("质量"), PanelJpeg));
    QualityRow->addWidget(TrackBarJpegQuality, 1);
    QualityRow->addWidget(lblQuality);
    Grid->addLayout(QualityRow, 0, 0, 1, 3);
    Grid->addWidget(rbFitScreen, 1, 0, 1, 3);
    Grid->addWidget(rbScale, 2, 0);
    Grid->addWidget(EditJpegScale, 2, 1);
    Grid->addWidget(new QLabel(QStringLiteral("%"), PanelJpeg), 2, 2);
    Grid->addWidget(rbKeepSize, 3, 0, 1, 3);
    Grid->setColumnStretch(2, 1);
    auto *Note1 = new QLabel(QStringLiteral("* 不要转换动画GIF、多帧ICON/TIFF等图片，否则只能保留第一帧，而丢失原图效果"), Body);
    Note1->setWordWrap(true);
    auto *Note2 = new QLabel(QStringLiteral("使用前先设好系统的邮件发送软件"), Body);
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"), mrOk);
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnOK->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(Note2);
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(rbOriImg);
    Layout->addWidget(rbJpeg);
    Layout->addWidget(PanelJpeg);
    Layout->addWidget(Note1);
    Layout->addLayout(Buttons);
    setMinimumWidth(430);
    connect(rbOriImg, &QRadioButton::toggled, this, &TfmSendMail::rbOriImgClick);
    connect(rbJpeg, &QRadioButton::toggled, this, &TfmSendMail::rbOriImgClick);
    connect(TrackBarJpegQuality, &QSlider::valueChanged, this, &TfmSendMail::TrackBarJpegQualityChange);
    ApplySkin(true);
    FormCreate();
}

void TfmSendMail::FormCreate()
{
    rbJpeg->setChecked(true);
    TrackBarJpegQuality->setValue(85);
    rbFitScreen->setChecked(true);
    TrackBarJpegQualityChange();
    rbOriImgClick();
}

void TfmSendMail::rbOriImgClick()
{
    PanelJpeg->setEnabled(rbJpeg->isChecked());
}

void TfmSendMail::TrackBarJpegQualityChange()
{
    // The slider moves in steps of 5.
    const int V = TrackBarJpegQuality->value();
    if (V % 5 != 0) {
        TrackBarJpegQuality->setValue((V + 2) / 5 * 5);
        return;
    }
    lblQuality->setText(QString::number(V));
}

bool TfmSendMail::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditJpegScale && Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        const QString T = Key->text();
        if (!T.isEmpty() && !T[0].isDigit() && Key->key() != Qt::Key_Backspace && Key->key() != Qt::Key_Tab &&
            Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter && Key->key() != Qt::Key_Escape)
            return true;
    }
    return TLibForm::eventFilter(Watched, Event);
}

void ApplySendMailChoice(const TfmSendMail &Form, int ScreenWidth, int ScreenHeight, bool &SendOriginal,
                         int &Quality, int &Width, int &Height, int &Counter)
{
    ++Counter;
    SendOriginal = Form.rbOriImg->isChecked();
    if (SendOriginal)
        return;
    Quality = Form.TrackBarJpegQuality->value();
    if (Form.rbFitScreen->isChecked()) {
        // Into the screen with the picture's own aspect; a smaller picture stays,
        // and so does an unknown size (the screen's shape would stretch it).
        if (Width > 0 && Height > 0 && (Width > ScreenWidth || Height > ScreenHeight)) {
            const double Scale = std::min(double(ScreenWidth) / Width, double(ScreenHeight) / Height);
            Width = std::max(1, int(std::lround(Width * Scale)));
            Height = std::max(1, int(std::lround(Height * Scale)));
        }
    } else if (Form.rbScale->isChecked()) {
        bool Ok = false;
        int Percent = Form.EditJpegScale->text().trimmed().toInt(&Ok);
        if (!Ok)
            Percent = 100;
        Width = int(std::lround(Width * Percent / 100.0));
        Height = int(std::lround(Height * Percent / 100.0));
    }
}

bool ShowSendMailDialogForSizes(bool &SendOriginal, int &Quality, QList<QSize> &Sizes, int &Counter)
{
    TfmSendMail Form;
    if (Form.ShowModal() != mrOk)
        return false;
    const QScreen *Screen = QGuiApplication::primaryScreen();
    const QSize Size = Screen ? Screen->geometry().size() : QSize(1024, 768);
    const int Before = Counter;
    for (QSize &Picture : Sizes) {
        int Width = Picture.width(), Height = Picture.height(), Count = Before;
        ApplySendMailChoice(Form, Size.width(), Size.height(), SendOriginal, Quality, Width, Height, Count);
        Picture = QSize(Width, Height);
    }
    // One mail, one count.
    Counter = Before + 1;
    if (Sizes.isEmpty())
        SendOriginal = Form.rbOriImg->isChecked();
    return true;
}

bool ShowSendMailDialog(bool &SendOriginal, int &Quality, int &Width, int &Height, int &Counter)
{
    TfmSendMail Form;
    if (Form.ShowModal() != mrOk)
        return false;
    const QScreen *Screen = QGuiApplication::primaryScreen();
    const QSize Size = Screen ? Screen->geometry().size() : QSize(1024, 768);
    ApplySendMailChoice(Form, Size.width(), Size.height(), SendOriginal, Quality, Width, Height, Counter);
    return true;
}

#include "animation/ui/uGifSetSize.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmGifSetSize::TfmGifSetSize(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmGifSetSize"));
    SetCaption(QStringLiteral("大小设置"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("#fmGifSetSize, #fmGifSetSizeClient { background-color: rgb(237,237,243); }"));
    setWindowOpacity(230 / 255.0);

    auto *Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("fmGifSetSizeClient"));
    auto *Layout = new QHBoxLayout(Client);
    Layout->setContentsMargins(6, 4, 6, 6);
    Layout->setSpacing(4);
    GroupBox1 = new QGroupBox(QStringLiteral("长边像素"), Client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *Group = new QVBoxLayout(GroupBox1);
    Group->setContentsMargins(4, 2, 4, 4);
    SpinMaxBorder = new QSpinBox(GroupBox1);
    SpinMaxBorder->setObjectName(QStringLiteral("SpinMaxBorder"));
    SpinMaxBorder->setMinimum(10);
    SpinMaxBorder->setSingleStep(10);
    if (auto *Edit = SpinMaxBorder->findChild<QLineEdit *>()) {
        Edit->setMaxLength(4);
        Edit->installEventFilter(this);
    }
    Group->addWidget(SpinMaxBorder);
    Layout->addWidget(GroupBox1, 1);
    auto *Buttons = new QVBoxLayout;
    Buttons->setSpacing(2);
    btnMaxBorder = new QPushButton(QStringLiteral("设置"), Client);
    btnMaxBorder->setObjectName(QStringLiteral("btnMaxBorder"));
    btnMaxBorder->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("取消"), Client);
    Button1->setObjectName(QStringLiteral("Button1"));
    for (QPushButton *B : {btnMaxBorder, Button1}) {
        B->setFixedSize(44, 24);
        Buttons->addWidget(B);
    }
    Layout->addLayout(Buttons);
    setCentralWidget(Client);
    setFixedSize(145, 65);

    connect(btnMaxBorder, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmGifSetSize::Setup(int MaxValue, int Value)
{
    SpinMaxBorder->setMaximum(std::max(10, MaxValue));
    SpinMaxBorder->setValue(Value);
}

bool TfmGifSetSize::SpinMaxBorderKeyPress(int Key, const QString &Text)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        SpinMaxBorder->interpretText();
        SetModalResult(mrOk);
        return true;
    }
    if (Key == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return true;
    }
    const bool Digit = Text.size() == 1 && Text[0] >= QLatin1Char('0') && Text[0] <= QLatin1Char('9');
    return !(Digit || Key == Qt::Key_Backspace);
}

bool TfmGifSetSize::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *K = static_cast<QKeyEvent *>(Event);
        return SpinMaxBorderKeyPress(K->key(), K->text());
    }
    return TForm::eventFilter(Watched, Event);
}

void TfmGifSetSize::resizeEvent(QResizeEvent *Event)
{
    TForm::resizeEvent(Event);
    // Rounded corners: 20 x 20 ellipses.
    QPainterPath Path;
    Path.addRoundedRect(QRectF(0, 0, width(), height()), 10, 10);
    setMask(QRegion(Path.toFillPolygon().toPolygon()));
}

int ShowGifSetSize(int MaxValue, int Value, int Left, int Top)
{
    TfmGifSetSize Form;
    Form.Setup(MaxValue, Value);
    Form.move(Left, Top);
    if (Form.ShowModal() != mrOk)
        return 0;
    return Form.SpinMaxBorder->value();
}

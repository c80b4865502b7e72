#include "animation/ui/uStatSlideInfo.h"
#include "animation/uSlideConfig.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPointer<TfmStatSlideInfo> Window;

TfmStatSlideInfo *EnsureWindow()
{
    if (!Window)
        Window = new TfmStatSlideInfo;
    return Window;
}

void ShowCentred(TfmStatSlideInfo *W)
{
    W->adjustSize();
    if (const QScreen *S = QGuiApplication::primaryScreen()) {
        QRect R = W->frameGeometry();
        R.moveCenter(S->availableGeometry().center());
        W->move(R.topLeft());
    }
    W->show();
    W->raise();
}

} // namespace

TfmStatSlideInfo::TfmStatSlideInfo(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmStatSlideInfo"));
    SetCaption(QStringLiteral("Ovix提示信息"));
    // Fixed border, caption without buttons, above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Colour 15129820 ($00E6DBDC).
    setStyleSheet(QStringLiteral("#fmStatSlideInfo, #fmStatSlideInfoClient { background-color: #DCDBE6; }"));

    auto *Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("fmStatSlideInfoClient"));
    auto *Layout = new QVBoxLayout(Client);
    Layout->setContentsMargins(16, 14, 16, 10);

    Label1 = new QLabel(QStringLiteral("正在统计播放的图片信息，请稍候。。。\r\n\r\n按“取消”按钮将取消幻灯片播放。"),
                        Client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(300);
    Layout->addWidget(Label1);

    Bevel1 = new QFrame(Client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Layout->addWidget(Bevel1);

    Button1 = new QPushButton(QStringLiteral("取消(&C)"), Client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Layout->addWidget(Button1, 0, Qt::AlignHCenter);
    auto *Esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(Esc, &QShortcut::activated, Button1, &QPushButton::click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(false);

    setCentralWidget(Client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FormCreate();
}

void TfmStatSlideInfo::FormCreate()
{
    SlideCancelled.store(false);
}

void TfmStatSlideInfo::Button1Click()
{
    SlideCancelled.store(true);
    CloseStatSlideInfo();
}

void TfmStatSlideInfo::Timer1Timer()
{
    CloseStatSlideInfo();
}

TfmStatSlideInfo *StatSlideInfoWindow()
{
    return Window.data();
}

void ShowCountingPrompt()
{
    ShowCentred(EnsureWindow());
}

void ShowStatSlideInfo(const QString &Msg, const QString &ButtonCaption, bool AutoClose)
{
    TfmStatSlideInfo *W = EnsureWindow();
    W->Timer1->stop();
    W->Label1->setText(Msg);
    W->Button1->setText(ButtonCaption);
    ShowCentred(W);
    W->Timer1->setInterval(2000);
    if (AutoClose)
        W->Timer1->start();
    // Painted now, without running the event loop.
    W->repaint();
}

void CloseStatSlideInfo()
{
    TfmStatSlideInfo *W = Window.data();
    if (!W)
        return;
    Window.clear();
    W->Timer1->stop();
    W->hide();
    // Freed once control is back in the event loop: the close may come from
    // the window's own button or timer.
    W->deleteLater();
}

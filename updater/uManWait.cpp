#include "updater/uManWait.h"

#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/AnsiString.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

constexpr int HideTick = 91;
constexpr int CloseTick = 181;

// The eight frames of the moving progress strip (214 x 15).
QList<QImage> ProgressFrames()
{
    QList<QImage> Frames;
    for (int F = 0; F < 8; ++F) {
        QImage Image(214, 15, QImage::Format_RGB32);
        Image.fill(QColor(0xD7, 0xD2, 0xF5));
        QPainter P(&Image);
        P.setPen(QColor(0x80, 0x80, 0xA0));
        P.drawRect(0, 0, 213, 14);
        for (int X = 2 + F * 4 - 32; X < 212; X += 32)
            for (int B = 0; B < 16; B += 4)
                P.fillRect(QRect(X + B, 3, 3, 9).intersected(QRect(2, 2, 210, 11)),
                           QColor::fromHsv(220, 60 + B * 10, 230 - B * 5));
        Frames << Image;
    }
    return Frames;
}

} // namespace

TfmMan::TfmMan(const QString &ClassName, const QString &Text) : TForm(nullptr)
{
    FClassName = ClassName.trimmed().left(63);
    setObjectName(QStringLiteral("fmMan"));
    SetCaption(QStringLiteral("Ovix提示消息"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowOpacity(220.0 / 255.0);
    setStyleSheet(QStringLiteral("#fmMan { background-color: #D7D2F5; }"));
    setFixedSize(246, 57);

    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    Label1 = new QLabel(QStringLiteral("正在进行图像处理，请稍候..."), Client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 8, 214, 20);
    QFont Font(QStringLiteral("宋体"));
    Font.setPixelSize(12);
    Label1->setFont(Font);
    Image1 = new QLabel(Client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 33, 214, 15);

    FFrames = ProgressFrames();
    FAnimation = new QTimer(this);
    FAnimation->setInterval(250);
    connect(FAnimation, &QTimer::timeout, this, &TfmMan::NextFrame);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfmMan::Timer1Timer);

    // Esc puts the note away as the caller's "#" does; its next text shows it again.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &TfmMan::HideWindow);

    FServer = new TLocalMessageServer(this);
    FServer->OnMessage = [this](const QByteArray &Data) { return WMCopyData(Data); };
    FServer->Listen(FClassName);

    Label1->setText(Text);
    PlaceWindow();
    Restart();
}

TfmMan::~TfmMan() = default;

bool TfmMan::Listening() const
{
    return FServer->IsListening();
}

bool TfmMan::Animating() const
{
    return FAnimation->isActive();
}

void TfmMan::PlaceWindow()
{
    const QScreen *Screen = QGuiApplication::primaryScreen();
    const int ScreenHeight = Screen ? Screen->geometry().height() : 768;
    move(5, ScreenHeight - height() - 30);
}

void TfmMan::resizeEvent(QResizeEvent *Event)
{
    TForm::resizeEvent(Event);
    // Corners cut as ellipses of 20 x 20.
    QPainterPath Path;
    Path.addRoundedRect(QRectF(0, 0, width(), height()), 10, 10);
    setMask(QRegion(Path.toFillPolygon().toPolygon()));
}

void TfmMan::NextFrame()
{
    FFrame = (FFrame + 1) % int(FFrames.size());
    Image1->setPixmap(QPixmap::fromImage(FFrames[FFrame]));
}

void TfmMan::Restart()
{
    ::SetTag(Timer1, 0);
    Timer1->start();
    FFrame = 0;
    Image1->setPixmap(QPixmap::fromImage(FFrames[0]));
    FAnimation->start();
}

void TfmMan::HideWindow()
{
    FAnimation->stop();
    hide();
}

int TfmMan::WMCopyData(const QByteArray &Data)
{
    const qsizetype Nul = Data.indexOf('\0');
    const QByteArray Text = Nul < 0 ? Data : Data.left(Nul);
    if (Text.isEmpty())
        return 0;
    switch (Text[0]) {
    case '#':
        HideWindow();
        break;
    case '$':
        // Answered first; the window closes when the sender has its answer.
        QTimer::singleShot(0, this, &QWidget::close);
        break;
    default:
        Label1->setText(AnsiToWide(Text.toStdString()));
        Restart();
        show();
        break;
    }
    return 1;
}

void TfmMan::Timer1Timer()
{
    const int Count = GetTag(Timer1) + 1;
    ::SetTag(Timer1, Count);
    if (Count == HideTick) {
        HideWindow();
    } else if (Count >= CloseTick) {
        Timer1->stop();
        close();
    }
}

void TfmMan::closeEvent(QCloseEvent *Event)
{
    TForm::closeEvent(Event);
    if (Event->isAccepted() && OnClosed)
        OnClosed();
}

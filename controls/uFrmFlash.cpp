#include "controls/uFrmFlash.h"

#include "platform/forms/TForm.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>

namespace {

// Device 0's volume word pair as the wave-out device keeps it (full at start).
std::atomic<uint32_t> WaveVolume{0xFFFFFFFFu};

QToolButton *BarButton(QWidget *Parent, const char *Name, int X, const QString &Hint, const QString &Text)
{
    auto *Button = new QToolButton(Parent);
    Button->setObjectName(QLatin1String(Name));
    Button->setAutoRaise(true);
    Button->setGeometry(X, 3, 20, 20);
    Button->setToolTip(Hint);
    Button->setText(Text);
    return Button;
}

QAction *MenuItem(QMenu *Menu, const char *Name, const QString &Caption, int Tag = 0)
{
    QAction *Item = Menu->addAction(Caption);
    Item->setObjectName(QLatin1String(Name));
    SetTag(Item, Tag);
    return Item;
}

} // namespace

int GetWaveVolume()
{
    return int((WaveVolume.load() & 0xFFFFu) / 65535.0 * 100);
}

void SetWaveVolume(int Percent)
{
    const uint32_t V = uint32_t(std::trunc(Percent / 100.0 * 65535));
    WaveVolume = V * 65537u;
}

TFrameFlash::TFrameFlash(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("FrameFlash1"));
    resize(273, 257);
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, Qt::white);
    setPalette(P);

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    LabelNoPlayer = new QLabel(this);
    LabelNoPlayer->setObjectName(QStringLiteral("LabelNoPlayer"));
    LabelNoPlayer->setAlignment(Qt::AlignCenter);
    LabelNoPlayer->setWordWrap(true);
    Layout->addWidget(LabelNoPlayer, 1);

    PanelProgress = new QWidget(this);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    PanelProgress->setFixedHeight(26);
    PanelProgress->setStyleSheet(QStringLiteral("#PanelProgress { background: #ECECD8; }"));
    Layout->addWidget(PanelProgress);
    PanelFlashControl = new QWidget(PanelProgress);
    PanelFlashControl->setObjectName(QStringLiteral("PanelFlashControl"));
    PanelFlashControl->setGeometry(0, 0, 184, 26);
    BtnFlashMenu = BarButton(PanelFlashControl, "BtnFlashMenu", 3, QStringLiteral("Flash菜单"), QStringLiteral("≡"));
    BtnPlayFlash = BarButton(PanelFlashControl, "BtnPlayFlash", 23, QStringLiteral("播放"), QStringLiteral("▶"));
    BtnPauseFlash = BarButton(PanelFlashControl, "BtnPauseFlash", 43, QStringLiteral("暂停"), QStringLiteral("Ⅱ"));
    BtnStopFlash = BarButton(PanelFlashControl, "BtnStopFlash", 63, QStringLiteral("停止"), QStringLiteral("■"));
    BtnFlashCapture = BarButton(PanelFlashControl, "BtnFlashCapture", 83, QStringLiteral("抓图，保存到屏幕捕捉区"),
                                QStringLiteral("◎"));
    PanelVolume = new QWidget(PanelFlashControl);
    PanelVolume->setObjectName(QStringLiteral("PanelVolume"));
    PanelVolume->setGeometry(106, 2, 75, 22);
    PanelVolume->setStyleSheet(QStringLiteral("#PanelVolume { background: #FFF0E1; border: 1px solid gray; }"));
    VolImg = new QLabel(PanelVolume);
    VolImg->setObjectName(QStringLiteral("VolImg"));
    VolImg->setGeometry(1, 1, 73, 20);
    VolImg->setStyleSheet(QStringLiteral("background: #5A9BD5;"));
    VolLbl = new QLabel(PanelVolume);
    VolLbl->setObjectName(QStringLiteral("VolLbl"));
    VolLbl->setGeometry(1, 1, 73, 20);
    VolLbl->setAutoFillBackground(true);
    for (QLabel *L : {VolImg, VolLbl}) {
        L->setToolTip(QStringLiteral("音量调节"));
        L->installEventFilter(this);
    }
    TrackBar1 = new QSlider(Qt::Horizontal, PanelProgress);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setFocusPolicy(Qt::NoFocus);
    TrackBar1->setPageStep(0);
    TrackBar1->setRange(0, 0);

    PopFlash = new QMenu(this);
    PopFlash->setObjectName(QStringLiteral("PopFlash"));
    N1 = MenuItem(PopFlash, "N1", QStringLiteral("播放"));
    N9 = MenuItem(PopFlash, "N9", QStringLiteral("暂停"));
    N2 = MenuItem(PopFlash, "N2", QStringLiteral("停止"));
    N3 = MenuItem(PopFlash, "N3", QStringLiteral("抓图"));
    PopFlash->addSeparator();
    QMenu *N7 = PopFlash->addMenu(QStringLiteral("缩放方式"));
    N7->setObjectName(QStringLiteral("N7"));
    NViewZoomIn = MenuItem(N7, "NViewZoomIn", QStringLiteral("放大"), 0);
    nViewOut = MenuItem(N7, "nViewOut", QStringLiteral("缩小"), 1);
    NViewFitScr = MenuItem(N7, "NViewFitScr", QStringLiteral("适应窗口"), 2);
    NViewStretch = MenuItem(N7, "NViewStretch", QStringLiteral("拉伸显示"), 3);
    NViewStretch->setCheckable(true);
    QMenu *N8 = PopFlash->addMenu(QStringLiteral("播放质量"));
    N8->setObjectName(QStringLiteral("N8"));
    auto *Quality = new QActionGroup(this);
    NQualityBest = MenuItem(N8, "NQualityBest", QStringLiteral("高"), 0);
    NQualityGood = MenuItem(N8, "NQualityGood", QStringLiteral("中"), 1);
    NNQualityNormal = MenuItem(N8, "NNQualityNormal", QStringLiteral("低"), 2);
    for (QAction *Item : {NQualityBest, NQualityGood, NNQualityNormal}) {
        Item->setCheckable(true);
        Quality->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, Item] { NQualityBestClick(Item); });
    }
    NQualityBest->setChecked(true);
    QMenu *N10 = PopFlash->addMenu(QStringLiteral("背景色"));
    N10->setObjectName(QStringLiteral("N10"));
    NSelBg = MenuItem(N10, "NSelBg", QStringLiteral("选择"));
    NCancelBg = MenuItem(N10, "NCancelBg", QStringLiteral("取消"));
    PopFlash->addSeparator();
    NExit = MenuItem(PopFlash, "NExit", QStringLiteral("退出"));

    connect(N1, &QAction::triggered, this, [this] { BtnPlayFlashClick(); });
    connect(N9, &QAction::triggered, this, [this] { BtnPauseFlashClick(); });
    connect(N2, &QAction::triggered, this, [this] { BtnStopFlashClick(); });
    connect(N3, &QAction::triggered, this, [this] { BtnFlashCaptureClick(); });
    for (QAction *Item : {NViewZoomIn, nViewOut, NViewFitScr, NViewStretch})
        connect(Item, &QAction::triggered, this, [this, Item] { NViewZoomInClick(Item); });
    connect(NSelBg, &QAction::triggered, this, [this] { NSelBgClick(); });
    connect(NCancelBg, &QAction::triggered, this, [this] { NCancelBgClick(); });
    connect(BtnFlashMenu, &QToolButton::clicked, this, [this] { BtnFlashMenuClick(); });
    connect(BtnPlayFlash, &QToolButton::clicked, this, [this] { BtnPlayFlashClick(); });
    connect(BtnPauseFlash, &QToolButton::clicked, this, [this] { BtnPauseFlashClick(); });
    connect(BtnStopFlash, &QToolButton::clicked, this, [this] { BtnStopFlashClick(); });
    connect(BtnFlashCapture, &QToolButton::clicked, this, [this] { BtnFlashCaptureClick(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });

    PositionTimer = new QTimer(this);
    PositionTimer->setInterval(300);
    connect(PositionTimer, &QTimer::timeout, this, [this] { ShowPosition(); });
}

TFrameFlash::~TFrameFlash()
{
    PositionTimer->stop();
}

void TFrameFlash::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    TrackBar1->setGeometry(186, 3, qMax(0, PanelProgress->width() - 190), 20);
    FocusMovie(false);
}

bool TFrameFlash::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        auto *Mouse = static_cast<QMouseEvent *>(Event);
        const int X = int(Mouse->position().x());
        if (Watched == VolImg)
            VolImgMouseDown(Mouse->button(), X);
        else if (Watched == VolLbl)
            VolLblMouseDown(Mouse->button(), X);
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFrameFlash::PlayMovie(const AnsiString &FileName, bool Visible)
{
    MovieFile = FileName;
    // The player would be made here; without one the frame says that nothing plays.
    LabelNoPlayer->setText(QStringLiteral("%1\n\n没有Flash播放器，无法播放此动画")
                               .arg(QFileInfo(AnsiToWide(FileName)).fileName()));
    TrackBar1->blockSignals(true);
    TrackBar1->setRange(0, TotalFrames());
    TrackBar1->setValue(0);
    TrackBar1->blockSignals(false);
    SetVolumeMark(GetWaveVolume() * VolImg->width() / 100);
    setVisible(Visible);
}

void TFrameFlash::StopMovie(bool Visible)
{
    BtnStopFlashClick();
    setVisible(Visible);
}

void TFrameFlash::FocusMovie(bool FocusFrame)
{
    if (!Active)
        return;
    if (FocusFrame && isVisible())
        setFocus();
}

void TFrameFlash::BtnPlayFlashClick()
{
    if (MovieFile.empty())
        return;
    PlayMovie(MovieFile, true);
    FocusMovie(true);
}

void TFrameFlash::BtnPauseFlashClick()
{
    if (HasPlayer())
        PositionTimer->stop();
}

void TFrameFlash::BtnStopFlashClick()
{
    BtnPauseFlashClick();
    PositionTimer->stop();
    TrackBar1->blockSignals(true);
    TrackBar1->setValue(0);
    TrackBar1->blockSignals(false);
}

void TFrameFlash::TrackBar1Change()
{
    // Seeking needs a player.
}

void TFrameFlash::BtnFlashMenuClick()
{
    PopFlash->popup(BtnFlashMenu->mapToGlobal(QPoint(0, BtnFlashMenu->height())));
}

void TFrameFlash::NViewZoomInClick(QAction *Sender)
{
    if (!HasPlayer() || !Sender)
        return;
}

void TFrameFlash::NQualityBestClick(QAction *Sender)
{
    if (!HasPlayer() || !Sender)
        return;
}

void TFrameFlash::NSelBgClick() {}

void TFrameFlash::NCancelBgClick() {}

void TFrameFlash::SetVolumeMark(int Left)
{
    VolLbl->move(Left + 1, VolLbl->y());
}

void TFrameFlash::VolImgMouseDown(Qt::MouseButton Button, int X)
{
    if (Button != Qt::LeftButton)
        return;
    SetVolumeMark(X);
    SetWaveVolume(X * 100 / VolImg->width());
}

void TFrameFlash::VolLblMouseDown(Qt::MouseButton Button, int X)
{
    if (Button != Qt::LeftButton)
        return;
    const int Left = VolLbl->x() - 1 + X;
    SetVolumeMark(Left);
    SetWaveVolume(Left * 100 / VolImg->width());
}

void TFrameFlash::BtnFlashCaptureClick()
{
    // Capturing paints the player; there is none.
}

void TFrameFlash::ShowPosition()
{
    TrackBar1->blockSignals(true);
    TrackBar1->setValue(0);
    TrackBar1->blockSignals(false);
}

// TfmView: construction, layout and the two workers.
#include "quickview/uViewMain.h"

#include "core/uZyGlobal.h"
#include "core/uHandOverReport.h"
#include "platform/desktop/HandOver.h"
#include "quickview/uViewBanner.h"
#include "controls/uFrmFlash.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace QView;

const QString QView::ViewAppTitle = QStringLiteral("Ovix速览精灵");

int QView::PlayerBarZone(QPoint P)
{
    if (P.y() < 0 || P.y() >= 21 || P.x() < 0)
        return -1;
    if (P.x() < 22)
        return 0;
    for (int k = 1; k <= 4; ++k)
        if (P.x() >= 23 + 19 * (k - 1) && P.x() < 41 + 19 * (k - 1))
            return k;
    return -1;
}

void TViewWorker::CancelAndWait()
{
    ++*FGeneration;
    FCancel = true;
    if (FThread.joinable())
        FThread.join();
}

void TViewWorker::Start(QObject *Receiver,
                        std::function<std::function<void()>(const std::atomic<bool> &Cancel)> Job)
{
    CancelAndWait();
    FCancel = false;
    FDone = false;
    const int Generation = ++*FGeneration;
    auto Gen = FGeneration;
    std::atomic<bool> *Cancel = &FCancel;
    std::atomic<bool> *Done = &FDone;
    FThread = std::thread([Receiver, Job = std::move(Job), Generation, Gen, Cancel, Done] {
        std::function<void()> Completion;
        try {
            Completion = Job(*Cancel);
        } catch (...) {
            Completion = nullptr; // a failed job counts as cancelled
        }
        *Done = true;
        if (!Completion || *Cancel)
            return;
        QMetaObject::invokeMethod(
            Receiver,
            [Completion = std::move(Completion), Generation, Gen] {
                if (*Gen == Generation)
                    Completion();
            },
            Qt::QueuedConnection);
    });
}

namespace {

// Places the overlays of the picture area when it changes size.
class TOverlayPlacer : public QObject {
public:
    TOverlayPlacer(QWidget *Area, QLabel *Left, QLabel *Right, QWidget *Player)
        : QObject(Area), FArea(Area), FLeft(Left), FRight(Right), FPlayer(Player)
    {
        Area->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::Resize || E->type() == QEvent::Show) {
            const int W = FArea->width(), H = FArea->height();
            FLeft->move(8, (H - FLeft->height()) / 2);
            FRight->move(W - FRight->width() - 8, (H - FRight->height()) / 2);
            FPlayer->move((W - FPlayer->width()) / 2, H - FPlayer->height() - 8);
        }
        return false;
    }

private:
    QWidget *FArea;
    QLabel *FLeft, *FRight;
    QWidget *FPlayer;
};

// Clicks on a label run an action.
class TClickFilter : public QObject {
public:
    TClickFilter(QObject *Owner, std::function<void()> Action) : QObject(Owner), FAction(std::move(Action))
    {
        Owner->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::MouseButtonRelease) {
            FAction();
            return true;
        }
        return false;
    }

private:
    std::function<void()> FAction;
};

// The frame player: a drag handle, then first, previous, next and last frame.
class TPlayerBar : public QWidget {
public:
    TPlayerBar(TfmView *View, QWidget *Parent) : QWidget(Parent), FView(View) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter G(this);
        G.fillRect(rect(), QColor(0xE6, 0xE6, 0xE6));
        G.setPen(QColor(0x90, 0x90, 0x90));
        G.drawRect(rect().adjusted(0, 0, -1, -1));
        for (int y = 6; y <= 15; y += 3)
            G.drawLine(6, y, 16, y);
        const char *const Glyphs[] = {"|◀", "◀", "▶", "▶|"};
        G.setPen(Qt::black);
        for (int k = 1; k <= 4; ++k)
            G.drawText(QRect(23 + 19 * (k - 1), 0, 19, 21), Qt::AlignCenter, QString::fromUtf8(Glyphs[k - 1]));
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        const int Zone = PlayerBarZone(E->position().toPoint());
        if (Zone == 0 && E->button() == Qt::LeftButton) {
            FDragging = true;
            FStart = E->position().toPoint();
        } else if (Zone > 0) {
            FView->tBtnFrmFirstClick(Zone - 1);
        }
    }
    void mouseMoveEvent(QMouseEvent *E) override
    {
        const QPoint P = E->position().toPoint();
        if (FDragging) {
            QWidget *Area = parentWidget();
            const QPoint To = pos() + P - FStart;
            move(std::clamp(To.x(), 0, std::max(0, Area->width() - width())),
                 std::clamp(To.y(), 0, std::max(0, Area->height() - height())));
            return;
        }
        if (E->buttons() != Qt::NoButton)
            return;
        static const char *const Hints[] = {"按鼠标左键移动", "第一帧", "上一帧", "下一帧", "最后一帧"};
        const int Zone = PlayerBarZone(P);
        setCursor(Zone == 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        if (Zone >= 0) {
            setToolTip(QString::fromUtf8(Hints[Zone]));
            QToolTip::showText(E->globalPosition().toPoint(), toolTip(), this);
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override { FDragging = false; }

private:
    TfmView *FView;
    bool FDragging = false;
    QPoint FStart;
};

} // namespace

TfmView::TfmView(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmView"));
    SetCaption(ViewAppTitle);
    resize(946, 597);

    auto *Client = new QWidget(this);
    auto *Row = new QHBoxLayout(Client);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    setCentralWidget(Client);

    PanelMain = new QWidget(Client);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    auto *MainColumn = new QVBoxLayout(PanelMain);
    MainColumn->setContentsMargins(0, 0, 0, 0);
    MainColumn->setSpacing(0);
    Row->addWidget(PanelMain, 1);

    ScrollBoxView = new QWidget(PanelMain);
    ScrollBoxView->setObjectName(QStringLiteral("ScrollBoxView"));
    ScrollBoxView->setAutoFillBackground(true);
    QPalette Back = ScrollBoxView->palette();
    Back.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    ScrollBoxView->setPalette(Back);
    MainColumn->addWidget(ScrollBoxView, 1);
    auto *Area = new QGridLayout(ScrollBoxView);
    Area->setContentsMargins(0, 0, 0, 0);

    ImageCC1 = new TImageCC(ScrollBoxView);
    ImageCC1->setObjectName(QStringLiteral("ImageCC1"));
    Area->addWidget(ImageCC1, 0, 0);
    FPictureArea = Area;

    ImageLeft = new QLabel(ScrollBoxView);
    ImageLeft->setObjectName(QStringLiteral("ImageLeft"));
    ImageLeft->setFixedSize(100, 100);
    ImageLeft->hide();
    ImageLeft->setCursor(Qt::PointingHandCursor);
    ImageLeft->setToolTip(QStringLiteral("上一张"));
    ImageRight = new QLabel(ScrollBoxView);
    ImageRight->setObjectName(QStringLiteral("ImageRight"));
    ImageRight->setFixedSize(100, 100);
    ImageRight->hide();
    ImageRight->setCursor(Qt::PointingHandCursor);
    ImageRight->setToolTip(QStringLiteral("下一张"));
    new TClickFilter(ImageLeft, [this] { tBtnFirstImageClick(1); });
    new TClickFilter(ImageRight, [this] { tBtnFirstImageClick(2); });

    ImagePlayer = new TPlayerBar(this, ScrollBoxView);
    ImagePlayer->setObjectName(QStringLiteral("ImagePlayer"));
    ImagePlayer->setFixedSize(99, 22);
    ImagePlayer->hide();
    new TOverlayPlacer(ScrollBoxView, ImageLeft, ImageRight, ImagePlayer);
    LblNote = new QLabel(ScrollBoxView);
    LblNote->setObjectName(QStringLiteral("LblNote"));
    LblNote->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: rgba(0, 0, 0, 160); "
                                          "padding: 8px 16px; border-radius: 4px; }"));
    LblNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    LblNote->hide();
    Area->addWidget(LblNote, 0, 0, Qt::AlignCenter);

    PanelImageHide = new QWidget(this);
    PanelImageHide->setObjectName(QStringLiteral("PanelImageHide"));
    PanelImageHide->hide();
    const std::pair<int, const char *> ZoomButtons[] = {
        {8, "放大"}, {9, "缩小"}, {7, "最佳显示"}, {11, "适应屏幕"}, {10, "原始大小"}};
    for (const auto &[Tag, Text] : ZoomButtons) {
        auto *B = new QPushButton(QString::fromUtf8(Text), PanelImageHide);
        B->setFocusPolicy(Qt::NoFocus);
        ::SetTag(B, Tag);
        connect(B, &QPushButton::clicked, this, [this, Tag = Tag] { NFitScreenClick(Tag); });
    }
    for (int i = 0; i <= 6; ++i) {
        auto *L = new QLabel(PanelImageHide);
        L->setObjectName(QStringLiteral("lblPic%1").arg(i));
        if (i != 3)
            ::SetTag(L, i - 3);
    }

    PanelProperty = new QGroupBox(QStringLiteral("EXIF 照片信息"), Client);
    PanelProperty->setObjectName(QStringLiteral("PanelProperty"));
    PanelProperty->setCheckable(true);
    PanelProperty->setChecked(true);
    PanelProperty->setFixedWidth(262);
    auto *PropColumn = new QVBoxLayout(PanelProperty);
    PropColumn->setContentsMargins(2, 2, 2, 2);
    PanelProperty->hide();
    Row->addWidget(PanelProperty);
    connect(PanelProperty, &QGroupBox::toggled, this, [this](bool On) {
        if (!On && !FPropertyChanging)
            MenuPropertyClick();
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    Banner = new TfrmViewBanner(this, PanelMain);
    MainColumn->addWidget(Banner);

    ImageCC1->ReLoadPic = [this](TImageCC *) { ReloadFullPicture(); };
    ImageCC1->OnResize = [this](TImageCC *) { UpdateTitle(); };
    ImageCC1->setMouseTracking(true);
    ScrollBoxView->setMouseTracking(true);
    ImageCC1->installEventFilter(this);
    ScrollBoxView->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);

    OnAskSaveChanges = [this] { return SaveQuestion(); };
    RedrawBanner = [this](int Index, bool Full) {
        if (Full)
            Banner->ResetSlots();
        Banner->RedrawThumbnails(Index);
    };
    StartProgram = [](const QString &Program, const QStringList &Arguments) {
        return RunHandOver(Program, Arguments, QString(), TellHandOverOutcome);
    };
    BuildMenus();
    ReadSettings();
}

TFrameFlash *TfmView::MovieFrame()
{
    if (FrameFlash1)
        return FrameFlash1;
    // No movie player here: the frame names the movie and says that it cannot play it.
    FrameFlash1 = new TFrameFlash(ScrollBoxView);
    // Keys stay with the window, as with its own buttons.
    for (QAbstractButton *B : FrameFlash1->findChildren<QAbstractButton *>())
        B->setFocusPolicy(Qt::NoFocus);
    FrameFlash1->hide();
    FPictureArea->addWidget(FrameFlash1, 0, 0);
    // Over the picture, under the arrows, the player and the note.
    FrameFlash1->stackUnder(ImageLeft);
    connect(FrameFlash1->NExit, &QAction::triggered, this, [this] { Image1DblClick(1); });
    return FrameFlash1;
}

bool TfmView::MovieShowing() const
{
    return FrameFlash1 && FrameFlash1->isVisible();
}

TfmView::~TfmView()
{
    bgShowImage.CancelAndWait();
    BackgroundWorker.CancelAndWait();
    // The banner's thread extracts archive entries into the extraction folder:
    // it ends before the folder is removed, or it would make the folder again.
    // A neighbour's thumbnail still being made is not wanted any more.
    Banner->StopThumbnails();
    // The extraction folder this window made goes with it.
    if (FExtractDir)
        SetFolderText(FolderData.WorkFolder, AnsiString());
}

void TfmView::FormCloseQuery(bool &CanClose)
{
    CanClose = AskSaveChanges() != 2;
    if (CanClose)
        TForm::FormCloseQuery(CanClose);
}

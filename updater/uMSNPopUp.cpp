#include "updater/uMSNPopUp.h"

#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "platform/net/NetTransfer.h"
#include "platform/rtl/SysUtils.h"

#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <thread>

// ---- notice file ----

QSize NoticeSizeLimit()
{
    const QScreen *Screen = QGuiApplication::primaryScreen();
    const QSize Size = Screen ? Screen->size() : QSize();
    return Size.isEmpty() ? QSize(1920, 1080) : Size;
}

int NoticeSeconds(int Seconds)
{
    return std::clamp(Seconds, 0, 86400);
}

void ParseNoticeSize(const QString &Text, int &Width, int &Height)
{
    const qsizetype Star = Text.indexOf(QLatin1Char('*'));
    const QSize Limit = NoticeSizeLimit();
    Width = std::clamp(StrToIntDef(Text.left(std::max<qsizetype>(Star, 0)).trimmed(), 200), 1, Limit.width());
    Height = std::clamp(StrToIntDef(Text.mid(Star + 1, 5).trimmed(), 100), 1, Limit.height());
}

TColor ParseNoticeColor(const QString &Text, TColor Default)
{
    try {
        return StringToColor(WideToAnsi(Text.trimmed()));
    } catch (...) {
        return Default;
    }
}

bool ReadNoticeFile(const QString &FileName, TNoticeFile &Notice)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    Notice = TNoticeFile();
    QString Size;
    for (QByteArray Line : File.readAll().split('\n')) {
        if (Line.endsWith('\r'))
            Line.chop(1);
        const qsizetype Eq = Line.indexOf('=');
        if (Eq < 0)
            continue;
        const QString Name = AnsiToWide(Line.left(Eq).trimmed().toStdString()).toLower();
        const QString Value = AnsiToWide(Line.mid(Eq + 1).toStdString());
        if (Name == QLatin1String("type"))
            Notice.Type = StrToIntDef(Value.trimmed(), 0);
        else if (Name == QLatin1String("url"))
            Notice.Url = Value.trimmed();
        else if (Name == QLatin1String("msg"))
            Notice.Msg = Value;
        else if (Name == QLatin1String("bgclr"))
            Notice.BgColor = ParseNoticeColor(Value, 0x0095FF95);
        else if (Name == QLatin1String("wh"))
            Size = Value;
        else if (Name == QLatin1String("cap"))
            Notice.Cap = Value;
        else if (Name == QLatin1String("interval"))
            Notice.Interval = NoticeSeconds(StrToIntDef(Value.trimmed(), 20));
    }
    ParseNoticeSize(Size, Notice.Width, Notice.Height);
    return true;
}

// ---- helpers ----

int TaskbarEdge(const QRect &Screen, const QRect &WorkArea)
{
    if (Screen.isEmpty())
        return -1;
    if (WorkArea.top() > Screen.top())
        return 1;
    if (WorkArea.left() > Screen.left())
        return 0;
    if (WorkArea.right() < Screen.right() && WorkArea.bottom() == Screen.bottom())
        return 2;
    return 3;
}

QImage GradientImage(int Width, int Height, TColor C1, TColor C2, TGradientOrientation Orientation)
{
    QImage Image(std::max(Width, 1), std::max(Height, 1), QImage::Format_RGB32);
    const int Steps = Orientation == mbVertical ? Image.height() : Image.width();
    auto Mix = [Steps](int A, int B, int I) { return A + int(std::lround(double(B - A) * I / Steps)); };
    for (int I = 0; I < Steps; ++I) {
        const QColor C(Mix(GetRValue(C1), GetRValue(C2), I), Mix(GetGValue(C1), GetGValue(C2), I),
                       Mix(GetBValue(C1), GetBValue(C2), I));
        if (Orientation == mbVertical)
            for (int X = 0; X < Image.width(); ++X)
                Image.setPixel(X, I, C.rgb());
        else
            for (int Y = 0; Y < Image.height(); ++Y)
                Image.setPixel(I, Y, C.rgb());
    }
    return Image;
}

// ---- form ----

TfrmMSNPopUp::TfrmMSNPopUp(TMSNPopUp &Owner, bool Page) : TForm(nullptr), FOwner(Owner), FPage(Page)
{
    setObjectName(QStringLiteral("frmMSNPopUp"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(299, 255);

    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    OvixBrowser = new QTextBrowser(Client);
    OvixBrowser->setObjectName(QStringLiteral("OvixBrowser"));
    OvixBrowser->setOpenLinks(false);
    OvixBrowser->setFrameShape(QFrame::NoFrame);
    connect(OvixBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &Url) {
        // Command links as the page wrote them ("|" stays "|").
        const QString Address =
            Url.scheme() == QLatin1String("ovixact") ? QUrl::fromPercentEncoding(Url.toEncoded()) : Url.toString();
        bool Cancel = false;
        OvixBrowserBeforeNavigate2(Address, Cancel);
        if (!Cancel)
            LoadPage(Address);
    });

    pnlBorder = new QFrame(Client);
    pnlBorder->setObjectName(QStringLiteral("pnlBorder"));
    pnlBorder->setFrameShape(QFrame::Panel);
    pnlBorder->setFrameShadow(QFrame::Sunken);
    imgGradient = new QLabel(pnlBorder);
    imgGradient->setObjectName(QStringLiteral("imgGradient"));
    imgGradient->setScaledContents(true);
    lblTitle = new QLabel(pnlBorder);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setTextFormat(Qt::PlainText);
    Bevel1 = new QFrame(pnlBorder);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    lblExit = new QLabel(QStringLiteral(" X "), pnlBorder);
    lblExit->setObjectName(QStringLiteral("lblExit"));
    QFont Bold = lblExit->font();
    Bold.setBold(true);
    lblExit->setFont(Bold);
    lblExit->setCursor(Qt::PointingHandCursor);
    lblText = new QLabel(pnlBorder);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblText->setCursor(Qt::PointingHandCursor);
    for (QLabel *Label : {lblTitle, lblExit, lblText}) {
        Label->setAttribute(Qt::WA_TranslucentBackground);
        Label->installEventFilter(this);
    }
    imgGradient->installEventFilter(this);

    HoldTimer = new QTimer(this);
    HoldTimer->setInterval(10000);
    SlideInTimer = new QTimer(this);
    SlideInTimer->setInterval(100);
    SlideOutTimer = new QTimer(this);
    SlideOutTimer->setInterval(25);
    connect(HoldTimer, &QTimer::timeout, this, &TfrmMSNPopUp::HoldTick);
    connect(SlideInTimer, &QTimer::timeout, this, &TfrmMSNPopUp::SlideInTick);
    connect(SlideOutTimer, &QTimer::timeout, this, &TfrmMSNPopUp::SlideOutTick);

    if (FPage)
        pnlBorder->hide();
    else
        OvixBrowser->hide();
}

TfrmMSNPopUp::~TfrmMSNPopUp() = default;

bool TfrmMSNPopUp::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == lblExit)
            lblExitClick();
        else if (Watched == lblText)
            lblTextClick();
        else if (Watched == lblTitle || Watched == imgGradient)
            lblTitleClick();
        return true;
    }
    if (Watched == lblText && (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave))
        lblText->setFont(Event->type() == QEvent::Enter ? FOwner.HoverFont : FOwner.Font);
    return TForm::eventFilter(Watched, Event);
}

void TfrmMSNPopUp::ShowPopup(int Edge, const QRect &WorkArea, int Offset)
{
    FEdge = Edge;
    // Never larger than the area it shows in.
    const QSize Limit = WorkArea.isEmpty() ? NoticeSizeLimit() : WorkArea.size();
    const int W = std::clamp(FOwner.Width, 1, Limit.width()), H = std::clamp(FOwner.Height, 1, Limit.height());
    setMinimumSize(0, 0);
    resize(W, H);
    const int SX = FOwner.PopupStartX, SY = FOwner.PopupStartY;
    switch (Edge) {
    case 0:
        FFinal = QRect(WorkArea.left() + SX, WorkArea.bottom() + 1 - SY - Offset - H, W, H);
        break;
    case 1:
        FFinal = QRect(WorkArea.right() + 1 - SX - W, WorkArea.top() + SY + Offset, W, H);
        break;
    case 2:
    case 3:
        FFinal = QRect(WorkArea.right() + 1 - SX - W, WorkArea.bottom() + 1 - SY - Offset - H, W, H);
        break;
    default:
        FFinal = QRect(pos(), QSize(W, H));
        break;
    }

    // Content laid out at the full size; sliding shows more or less of it.
    OvixBrowser->setGeometry(0, 0, W, H);
    pnlBorder->setGeometry(0, 0, W, H);
    lblTitle->setFont(FOwner.TitleFont);
    lblTitle->setText(QLatin1Char(' ') + FOwner.Title);
    const int TitleHeight = lblTitle->sizeHint().height() + 4;
    lblTitle->setGeometry(2, 2, W - 4, TitleHeight);
    Bevel1->setGeometry(2, TitleHeight + 2, W - 4, 2);
    lblExit->adjustSize();
    lblExit->move(W - lblExit->width() - 4, 4);
    imgGradient->setGeometry(2, 2, W - 4, H - 4);
    if (FOwner.BackgroundImage.isNull()) {
        imgGradient->setPixmap(QPixmap::fromImage(
            GradientImage(W - 4, H - 4, FOwner.GradientColor1, FOwner.GradientColor2, FOwner.GradientOrientation)));
    } else {
        QImage Back(std::max(W - 4, 1), std::max(H - 4, 1), QImage::Format_RGB32);
        Back.fill(Qt::white);
        QPainter P(&Back);
        if (FOwner.BackgroundDrawMethod == dmFit)
            P.drawImage(Back.rect(), FOwner.BackgroundImage);
        else if (FOwner.BackgroundDrawMethod == dmTile)
            P.drawTiledPixmap(Back.rect(), QPixmap::fromImage(FOwner.BackgroundImage));
        else
            P.drawImage(0, 0, FOwner.BackgroundImage);
        P.end();
        imgGradient->setPixmap(QPixmap::fromImage(Back));
    }
    imgGradient->lower();

    HoldTimer->setInterval(NoticeSeconds(FOwner.TimeOut) * 1000);
    const bool Scroll = (FOwner.Options & msnAllowScroll) && Edge >= 0;
    QRect Start = FFinal;
    if (Scroll) {
        switch (Edge) {
        case 0: Start.setWidth(0); break;
        case 1: Start.setHeight(0); break;
        case 2: Start = QRect(FFinal.right() + 1, FFinal.top(), 0, H); break;
        default: Start = QRect(FFinal.left(), FFinal.bottom() + 1, W, 0); break;
        }
    }
    setGeometry(Start);
    show();

    if (FPage) {
        LoadPage(FOwner.Text);
    } else {
        lblText->setFont(FOwner.Font);
        lblText->setText(FOwner.Text);
        lblText->setCursor(FOwner.TextCursor);
        const int TitleBottom = TitleHeight + 2;
        lblText->setGeometry(10, TitleBottom + 2, W - 20, H - TitleBottom - 8);
    }
    if (!Scroll)
        HoldTimer->start();
    else if (!FPage)
        SlideInTimer->start();
}

void TfrmMSNPopUp::LoadPage(const QString &Url)
{
    const QUrl Address(Url);
    const QString Scheme = Address.scheme().toLower();
    if (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))
        return;
    QPointer<TfrmMSNPopUp> Self(this);
    std::thread([Self, Url] {
        QByteArray Body;
        TNetTransfer Transfer;
        Transfer.Url = Url;
        Transfer.ConnectTimeoutMs = 15000;
        Transfer.IdleTimeoutMs = 30000;
        Transfer.OnData = [&Body](const char *Data, size_t Size, int64_t) {
            Body.append(Data, qsizetype(Size));
            return Body.size() < (4 << 20);
        };
        const bool Ok = NetFetch(Transfer).Ok;
        QMetaObject::invokeMethod(
            qApp,
            [Self, Body, Ok, Url] {
                if (!Self || !Ok)
                    return;
                Self->OvixBrowser->setHtml(QString::fromUtf8(Body));
                Self->OvixBrowserDocumentComplete();
            },
            Qt::QueuedConnection);
    }).detach();
}

void TfrmMSNPopUp::OvixBrowserDocumentComplete()
{
    if ((FOwner.Options & msnAllowScroll) && OvixBrowser->isVisible() && FEdge >= 0) {
        SlideInTimer->setInterval(2000);
        SlideInTimer->start();
    }
}

void TfrmMSNPopUp::OvixBrowserBeforeNavigate2(const QString &Url, bool &Cancel)
{
    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl(WideToAnsi(Url), Command, Rest);
    if (Command.Command < 0 || Command.Command > 200)
        return;
    Cancel = true;
    switch (Command.Command) {
    case 197:
    case 198:
        if (FOwner.OpenPage)
            FOwner.OpenPage(AnsiToWide(Rest));
        else
            OpenUrlInBrowser(Rest);
        if (Command.Command == 198)
            ClosePopup();
        break;
    case 200:
        ClosePopup();
        break;
    default:
        break;
    }
}

void TfrmMSNPopUp::lblExitClick()
{
    ClosePopup();
}

void TfrmMSNPopUp::lblTextClick()
{
    FInAction = true;
    if (FOwner.OnClick)
        FOwner.OnClick();
    FInAction = false;
    ClosePopup();
}

void TfrmMSNPopUp::lblTitleClick()
{
    FInAction = true;
    if (FOwner.OnTitleClick)
        FOwner.OnTitleClick();
    FInAction = false;
    ClosePopup();
}

void TfrmMSNPopUp::SlideInTick()
{
    SlideInTimer->setInterval(20);
    if (FEdge < 0)
        return;
    const int Step = std::max(1, FOwner.ScrollSpeed);
    QRect R = geometry();
    const bool Horizontal = FEdge == 0 || FEdge == 2;
    const int Current = Horizontal ? R.width() : R.height();
    const int Full = Horizontal ? FFinal.width() : FFinal.height();
    if (Current + Step >= Full) {
        setGeometry(FFinal);
        SlideInTimer->stop();
        HoldTimer->start();
        return;
    }
    switch (FEdge) {
    case 0: R.setWidth(Current + Step); break;
    case 1: R.setHeight(Current + Step); break;
    case 2: R.setLeft(R.left() - Step); break;
    default: R.setTop(R.top() - Step); break;
    }
    setGeometry(R);
}

void TfrmMSNPopUp::HoldTick()
{
    HoldTimer->stop();
    SlideOutTimer->start();
}

void TfrmMSNPopUp::SlideOutTick()
{
    const int Step = std::max(1, FOwner.ScrollSpeed);
    QRect R = geometry();
    const bool Horizontal = FEdge == 0 || FEdge == 2;
    const int Remaining = (Horizontal ? R.width() : R.height()) - Step;
    if (Remaining <= 0 || FEdge < 0) {
        SlideOutTimer->stop();
        ClosePopup();
        return;
    }
    switch (FEdge) {
    case 0: R.setWidth(Remaining); break;
    case 1: R.setHeight(Remaining); break;
    case 2: R.setLeft(R.left() + Step); break;
    default: R.setTop(R.top() + Step); break;
    }
    setGeometry(R);
}

void TfrmMSNPopUp::ClosePopup()
{
    if (FClosing)
        return;
    if (FInAction) {
        hide();
        return;
    }
    FClosing = true;
    HoldTimer->stop();
    SlideInTimer->stop();
    SlideOutTimer->stop();
    hide();
    FOwner.PopupClosed(this);
}

// ---- component ----

TMSNPopUp::TMSNPopUp(QObject *Owner) : QObject(Owner)
{
    HoverFont.setUnderline(true);
    TitleFont.setBold(true);
}

TMSNPopUp::~TMSNPopUp()
{
    delete FForm.data();
}

bool TMSNPopUp::PageFlag() const
{
    return StrToIntDef(Url.trimmed(), 0) == 1;
}

int TMSNPopUp::ShowPopup()
{
    QRect Screen, WorkArea;
    if (ScreenQuery) {
        ScreenQuery(Screen, WorkArea);
    } else if (const QScreen *Primary = QGuiApplication::primaryScreen()) {
        Screen = Primary->geometry();
        WorkArea = Primary->availableGeometry();
    }
    const int Edge = TaskbarEdge(Screen, WorkArea);
    if (Edge != FLastEdge)
        FShown = 0;
    FLastEdge = Edge;
    if (FShown == 0) {
        FOffset = 0;
    } else if (FOffset + Height > WorkArea.height()) {
        return 0;
    }
    ++FShown;
    delete FForm.data();
    FForm = new TfrmMSNPopUp(*this, PageFlag());
    FForm->ShowPopup(Edge, WorkArea, FOffset);
    FOffset = (Options & msnCascadePopups) ? FOffset + Height + PopupMarge : 0;
    return 1;
}

void TMSNPopUp::PopupClosed(TfrmMSNPopUp *Form)
{
    FShown = std::max(0, FShown - 1);
    if (Form == FForm)
        FForm.clear();
    Form->deleteLater();
    if (WindowToClose)
        WindowToClose->close();
}

#pragma once
// The notice popup: a small borderless window that slides out of the screen
// corner next to the taskbar, shows a title and a text on a gradient or a web
// page, holds for some seconds, slides back and closes. Also the notice file
// that the other programs write for it.
#include "platform/forms/TForm.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <functional>

class QFrame;
class QLabel;
class QTextBrowser;
class QTimer;

// ---- notice file ----

// The entries the popup uses of "ovixmsn.txt" / "ovixmsnv.txt" (GBK name=value lines).
struct TNoticeFile {
    int Type = 0;               // 2, 3: page notice
    QString Url;                // text notice: opened when clicked; "1": page notice
    QString Msg;                // text, or the page's address
    TColor BgColor = 0x0095FF95;
    int Width = 200, Height = 100;
    QString Cap;
    int Interval = 20;
    bool IsPage() const { return Type == 2 || Type == 3; }
};
// False when the file cannot be read.
bool ReadNoticeFile(const QString &FileName, TNoticeFile &Notice);
// "W*H": the text before '*' is the width, at most five characters after it
// the height; each falls back on its own (200, 100).
// Both are kept between 1 and NoticeSizeLimit().
void ParseNoticeSize(const QString &Text, int &Width, int &Height);
// The largest notice: the primary screen's size (1920 x 1080 without a screen).
QSize NoticeSizeLimit();
// A notice shows at most a day: Seconds kept between 0 and 86400.
int NoticeSeconds(int Seconds);
// A colour name or number ($ hex); Default when unreadable.
TColor ParseNoticeColor(const QString &Text, TColor Default);

// ---- popup ----

enum TMSNPopupOption { msnSystemFont = 1, msnCascadePopups = 2, msnAllowScroll = 4 };
enum TGradientOrientation { mbHorizontal, mbVertical };
enum TBackgroundDrawMethod { dmActualSize, dmTile, dmFit };

class TMSNPopUp;

// The taskbar edge of the screen: 0 left, 1 top, 2 right, 3 bottom; -1 when
// no screen can be asked. A screen without a taskbar counts as bottom.
int TaskbarEdge(const QRect &Screen, const QRect &WorkArea);
// Rows of the vertical gradient (per channel C1 + (C2 - C1) * i / h, rounded).
QImage GradientImage(int Width, int Height, TColor C1, TColor C2, TGradientOrientation Orientation);

class TfrmMSNPopUp : public TForm {
    Q_OBJECT
public:
    TfrmMSNPopUp(TMSNPopUp &Owner, bool Page);
    ~TfrmMSNPopUp() override;

    QTextBrowser *OvixBrowser = nullptr;
    QFrame *pnlBorder = nullptr;
    QLabel *imgGradient = nullptr;
    QLabel *lblTitle = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *lblExit = nullptr;
    QLabel *lblText = nullptr;
    QTimer *HoldTimer = nullptr, *SlideInTimer = nullptr, *SlideOutTimer = nullptr;

    // Placement and slide; Offset is the stacking offset.
    void ShowPopup(int Edge, const QRect &WorkArea, int Offset);
    // Handlers.
    void OvixBrowserBeforeNavigate2(const QString &Url, bool &Cancel);
    void OvixBrowserDocumentComplete();
    void lblExitClick();
    void lblTextClick();
    void lblTitleClick();
    void SlideInTick();
    void HoldTick();
    void SlideOutTick();
    void ClosePopup();
    QRect FinalRect() const { return FFinal; }
    int Edge() const { return FEdge; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LoadPage(const QString &Url);

    TMSNPopUp &FOwner;
    bool FPage = false;
    bool FClosing = false;
    bool FInAction = false;
    int FEdge = 3;
    QRect FFinal;
};

class TMSNPopUp : public QObject {
    Q_OBJECT
public:
    explicit TMSNPopUp(QObject *Owner = nullptr);
    ~TMSNPopUp() override;

    QString Text, Title = QStringLiteral("Ovix"), Url;
    int TimeOut = 10;
    int Width = 200, Height = 100;
    TColor GradientColor1 = 0x00FFCC99, GradientColor2 = 0x00FFFFFF;
    TGradientOrientation GradientOrientation = mbVertical;
    int ScrollSpeed = 10;
    QFont Font, HoverFont, TitleFont;
    int Options = msnCascadePopups | msnAllowScroll;
    Qt::Alignment TextAlignment = Qt::AlignCenter;
    TBackgroundDrawMethod BackgroundDrawMethod = dmActualSize;
    QImage BackgroundImage;
    Qt::CursorShape TextCursor = Qt::ArrowCursor;
    int PopupMarge = 2;
    int PopupStartX = 16, PopupStartY = 2;
    std::function<void()> OnClick, OnTitleClick;
    // Opens the addresses of the page commands; without it they go to the
    // browser directly.
    std::function<void(const QString &Url)> OpenPage;
    // Closed when the popup closes.
    QPointer<QWidget> WindowToClose;

    // 1 when shown, 0 when it did not fit.
    int ShowPopup();
    bool PageFlag() const;
    TfrmMSNPopUp *Form() const { return FForm; }
    // The edge seen when the screen cannot be asked (tests set it).
    std::function<bool(QRect &Screen, QRect &WorkArea)> ScreenQuery;

private:
    friend class TfrmMSNPopUp;
    void PopupClosed(TfrmMSNPopUp *Form);

    QPointer<TfrmMSNPopUp> FForm;
    int FShown = 0;
    int FOffset = 0;
    int FLastEdge = -2;
};

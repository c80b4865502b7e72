#include "quickview/uViewBanner.h"

#include "core/MyZyImage.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "quickview/uViewLib.h"
#include "quickview/uViewMain.h"
#include "controls/uFrmFlash.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

using namespace QView;

namespace {

constexpr int BarWidth = 710, BarHeight = 35, SlotSize = 26;
const QColor BannerColor(0xE6, 0xE6, 0xE6);

// The picture behind the bar: a soft band with a frame around the slots.
QImage BarBackground()
{
    QImage Bar(BarWidth, BarHeight, QImage::Format_RGB32);
    QPainter G(&Bar);
    QLinearGradient Fill(0, 0, 0, BarHeight);
    Fill.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
    Fill.setColorAt(1, QColor(0xD8, 0xD8, 0xD8));
    G.fillRect(Bar.rect(), Fill);
    G.setPen(QColor(0xB0, 0xB0, 0xB0));
    G.drawRect(QRect(247, 2, 7 * 31 + 2, SlotSize + 5));
    return Bar;
}

// The largest centred square of the picture, stretched to a slot.
QImage SquareThumb(const QImage &Picture)
{
    const int Side = std::min(Picture.width(), Picture.height());
    const QImage Square = Picture.copy((Picture.width() - Side) / 2, (Picture.height() - Side) / 2, Side, Side);
    return Square.scaled(SlotSize, SlotSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The same from the bitmap shown, without a copy of the whole picture: its
// centred square is sampled at eight points a slot pixel each way, then
// averaged down. Formats other than 24 and 32 bits take the road above.
QImage SquareThumb(const TBitmap &Picture)
{
    const TPixelFormat Format = Picture.PixelFormat();
    if (Format != pf24bit && Format != pf32bit)
        return SquareThumb(Picture.ToQImage());
    const int Side = std::min(Picture.Width(), Picture.Height());
    const QImage Square =
        ZyBitmapImage(Picture, QRect((Picture.Width() - Side) / 2, (Picture.Height() - Side) / 2, Side, Side));
    const int Sampled = std::min(Side, SlotSize * 8);
    return SquareThumb(Square.scaled(Sampled, Sampled, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Paints the bar picture; clicks on it go to the labels above it.
class TBarView : public QWidget {
public:
    TBarView(const QImage *Bar, QWidget *Parent) : QWidget(Parent), FBar(Bar) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter G(this);
        G.drawImage(0, 0, *FBar);
    }

private:
    const QImage *FBar;
};

} // namespace

TfrmViewBanner::TfrmViewBanner(TfmView *View, QWidget *Parent) : QWidget(Parent), FView(View)
{
    setObjectName(QStringLiteral("frmViewBanner"));
    setFixedHeight(36);
    setMinimumWidth(BarWidth);
    setAutoFillBackground(true);
    QPalette P = palette();
    P.setColor(QPalette::Window, BannerColor);
    setPalette(P);

    FBar = BarBackground();
    FPlaceholder = QImage(SlotSize, SlotSize, QImage::Format_RGB32);
    FPlaceholder.fill(QColor(0xC8, 0xC8, 0xC8));
    {
        QPainter G(&FPlaceholder);
        G.setPen(QColor(0x80, 0x80, 0x80));
        G.drawRect(0, 0, SlotSize - 1, SlotSize - 1);
        G.drawLine(6, 19, 12, 11);
        G.drawLine(12, 11, 16, 16);
        G.drawLine(16, 16, 20, 12);
    }

    PanelImage = new QWidget(this);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setGeometry(0, 0, BarWidth, BarHeight);
    ImageBanner = new TBarView(&FBar, PanelImage);
    ImageBanner->setObjectName(QStringLiteral("ImageBanner"));
    ImageBanner->setGeometry(0, 0, BarWidth, BarHeight);

    struct TButtonDef {
        QToolButton **Button;
        const char *Name;
        int Tag;
        const char *Hint;
        const char *Glyph;
        int Left;
    };
    const TButtonDef Buttons[] = {
        {&BtnOpen, "BtnOpen", 0, "打开", "开", 6},
        {&SpeedButton3, "SpeedButton3", 1, "复制到", "复", 36},
        {&SpeedButton4, "SpeedButton4", 2, "删除到回收站", "删", 66},
        {&SpeedButton5, "SpeedButton5", 3, "逆时针90°", "↺", 96},
        {&SpeedButton6, "SpeedButton6", 4, "顺时针90°", "↻", 126},
        {&SpeedButton7, "SpeedButton7", 5, "管理图片", "管", 156},
        {&SpeedButton8, "SpeedButton8", 6, "编辑美化图片", "编", 186},
        {&SpeedButton9, "SpeedButton9", 17, "放大", "＋", 500},
        {&SpeedButton10, "SpeedButton10", 18, "缩小", "－", 528},
        {&SpeedButton11, "SpeedButton11", 19, "最佳显示", "佳", 556},
        {&SpeedButton12, "SpeedButton12", 20, "适应屏幕", "屏", 584},
        {&SpeedButton13, "SpeedButton13", 21, "原始大小", "1:1", 612},
        {&SpeedButton14, "SpeedButton14", 22, "播放幻灯片", "▶", 646},
        {&BtnViewMenu, "BtnViewMenu", 23, "显示菜单", "≡", 678},
    };
    for (const TButtonDef &D : Buttons) {
        auto *B = new QToolButton(PanelImage);
        B->setObjectName(QString::fromLatin1(D.Name));
        B->setToolTip(QString::fromUtf8(D.Hint));
        B->setText(QString::fromUtf8(D.Glyph));
        B->setAutoRaise(true);
        // The keys belong to the picture: a focused button would eat the arrows and Space.
        B->setFocusPolicy(Qt::NoFocus);
        B->setGeometry(D.Left, 4, 27, 27);
        SetTag(B, D.Tag);
        const int Tag = D.Tag;
        connect(B, &QToolButton::clicked, this, [this, Tag] { BtnOpenClick(Tag); });
        *D.Button = B;
    }

    auto MakeLabel = [this](const QString &Name, const QString &Hint, int Tag, QRect Bounds) {
        auto *L = new QLabel(PanelImage);
        L->setObjectName(Name);
        L->setToolTip(Hint);
        L->setGeometry(Bounds);
        if (Tag >= 0) {
            SetTag(L, Tag);
            L->setCursor(Qt::PointingHandCursor);
            L->installEventFilter(this);
        }
        return L;
    };
    lblPrev = MakeLabel(QStringLiteral("lblPrev"), QStringLiteral("上一张"), 8, QRect(222, 5, 22, SlotSize));
    lblPrev->setText(QStringLiteral("◀"));
    lblPrev->setAlignment(Qt::AlignCenter);
    lblNext = MakeLabel(QStringLiteral("lblNext"), QStringLiteral("下一张"), 15, QRect(468, 5, 22, SlotSize));
    lblNext->setText(QStringLiteral("▶"));
    lblNext->setAlignment(Qt::AlignCenter);
    const char *const Hints[] = {"前三张", "前两张", "上一张", "当前浏览图片", "下一张", "后两张", "后三张"};
    for (int k = 0; k < 7; ++k)
        lblPic[k] = MakeLabel(QStringLiteral("lblPic%1").arg(k), QString::fromUtf8(Hints[k]), k == 3 ? -1 : 9 + k - (k > 3),
                              SlotRect(k));

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(30);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] { ApplyResults(); });

    LoadThumbnail = [](TBitmap &Thumb, const QString &File, const std::atomic<bool> &Cancel) {
        int Frame = 0, Frames = 1, W = 0, H = 0;
        return LoadPictureFitted(Thumb, File, SlotSize, SlotSize, Frame, Frames, W, H, &Cancel);
    };
}

TfrmViewBanner::~TfrmViewBanner() { StopThumbnails(); }

QRect TfrmViewBanner::SlotRect(int Slot) { return QRect(251 + 31 * Slot, 5, SlotSize, SlotSize); }

void TfrmViewBanner::resizeEvent(QResizeEvent *)
{
    PanelImage->move(std::max(0, (width() - BarWidth) / 2), 0);
}

bool TfrmViewBanner::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        BtnOpenClick(GetTag(Watched));
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmViewBanner::BtnOpenClick(int Tag)
{
    TfmView &V = *FView;
    switch (Tag) {
    case 0: V.MenuOpenClick(); break;
    case 1: V.MenuCopyToClick(0); break;
    case 2: V.MenuFileDelDirectClick(0); break;
    case 3: V.NRotate270Click(1); break;
    case 4: V.NRotate270Click(3); break;
    case 5: V.tBtnOvixClick(); break;
    case 6: V.tBtnEditClick(); break;
    case 8: V.tBtnFirstImageClick(1); break;
    case 15: V.tBtnFirstImageClick(2); break;
    case 17: V.NFitScreenClick(8); break;
    case 18: V.NFitScreenClick(9); break;
    case 19: V.NFitScreenClick(7); break;
    case 20: V.NFitScreenClick(11); break;
    case 21: V.NFitScreenClick(10); break;
    case 22: V.PopMenuSlideClick(); break;
    case 23: V.BtnViewMenuClick(); break;
    default:
        if (Tag >= 9 && Tag <= 14) {
            // A jump of 3, 2, 1 back or 1, 2, 3 forward.
            const int Step = Tag <= 11 ? Tag - 12 : Tag - 11;
            const int Target = V.CurrentIndex() + Step;
            if (Target >= 0 && Target < V.FileList().size())
                V.tBtnFirstImageClick(Target + 7);
        }
        break;
    }
}

void TfrmViewBanner::ClearSlot(int Slot)
{
    QPainter G(&FBar);
    G.fillRect(SlotRect(Slot), Qt::white);
}

void TfrmViewBanner::DrawPlaceholder(int Slot)
{
    QPainter G(&FBar);
    G.drawImage(SlotRect(Slot).topLeft(), FPlaceholder);
}

void TfrmViewBanner::DrawThumb(const QImage &Picture, int Slot)
{
    if (Picture.isNull() || Picture.width() <= 0 || Picture.height() <= 0) {
        ClearSlot(Slot);
        return;
    }
    QPainter G(&FBar);
    G.drawImage(SlotRect(Slot).topLeft(), SquareThumb(Picture));
}

void TfrmViewBanner::DrawCurrent()
{
    if (!FView->ImageCC1->isVisible() && !FView->CurrentFile().isEmpty() && FView->MovieShowing()) {
        DrawPlaceholder(3);
        return;
    }
    TGraphic *G = FView->ImageCC1->Picture().Graphic();
    if (!G || G->Width() <= 0 || G->Height() <= 0) {
        // Nothing shown (the list emptied, a picture that did not load): no thumbnail stays behind.
        ClearSlot(3);
        return;
    }
    if (auto *B = dynamic_cast<TBitmap *>(G)) {
        QPainter Bar(&FBar);
        Bar.drawImage(SlotRect(3).topLeft(), SquareThumb(*B));
    } else {
        // Other graphics (a playing GIF) are not drawn twice: the file's own thumbnail.
        TBitmap Thumb;
        int Frame = 0, Frames = 1, W = 0, H = 0;
        if (LoadPictureFitted(Thumb, FView->CurrentFile(), SlotSize, SlotSize, Frame, Frames, W, H))
            DrawThumb(Thumb.ToQImage(), 3);
        else
            DrawPlaceholder(3);
    }
}

void TfrmViewBanner::RefreshCurrent()
{
    DrawCurrent();
    ImageBanner->update();
}

void TfrmViewBanner::ResetSlots()
{
    FTag = -1;
    for (QString &F : FSlotFile)
        F.clear();
}

void TfrmViewBanner::ReapThreads(bool Wait)
{
    for (auto It = FThreads.begin(); It != FThreads.end();) {
        if (Wait || *It->Done) {
            if (It->Thread.joinable())
                It->Thread.join();
            It = FThreads.erase(It);
        } else {
            ++It;
        }
    }
}

void TfrmViewBanner::WaitForThumbnails()
{
    ReapThreads(true);
    ApplyResults();
}

void TfrmViewBanner::StopThumbnails()
{
    for (TRunning &R : FThreads)
        *R.Cancel = true;
    ReapThreads(true);
}

void TfrmViewBanner::ApplyResults()
{
    std::vector<TResult> Results;
    {
        std::lock_guard<std::mutex> Guard(FShared->Lock);
        Results.swap(FShared->Results);
    }
    const QStringList &Files = FView->FileList();
    for (const TResult &R : Results) {
        // The picture may have moved along meanwhile, or left the list.
        for (int Slot = 0; FTag >= 0 && Slot <= 6; ++Slot) {
            const int i = FTag + Slot - 3;
            if (Slot == 3 || i < 0 || i >= Files.size() || Files[i] != R.File)
                continue;
            if (R.Thumb.isNull())
                DrawPlaceholder(Slot);
            else
                DrawThumb(R.Thumb, Slot);
            FSlotFile[Slot] = R.File;
        }
    }
    ImageBanner->update();
}

void TfrmViewBanner::RedrawThumbnails(int Index)
{
    // Finished jobs are put away, a running one is told to stop: nothing here waits.
    ApplyResults();
    for (TRunning &R : FThreads)
        *R.Cancel = true;
    ReapThreads(false);
    const QStringList Files = FView->FileList();
    const int Count = int(Files.size());
    const int P = FTag;
    if (P < 0 || std::abs(P - Index) > 6) {
        ResetSlots();
    } else if (P != Index) {
        // Drawn slots move along with their pictures (n places left when moving forward).
        const int n = Index - P;
        const QImage Old = FBar.copy();
        QString Moved[7];
        QPainter G(&FBar);
        for (int k = 0; k <= 6; ++k) {
            const int From = k + n;
            if (From < 0 || From > 6)
                continue;
            Moved[k] = FSlotFile[From];
            G.drawImage(SlotRect(k).topLeft(), Old, SlotRect(From));
        }
        std::move(std::begin(Moved), std::end(Moved), std::begin(FSlotFile));
    }
    std::vector<TJob> Jobs;
    for (int i = Index - 3; i <= Index + 3; ++i) {
        const int Slot = 3 + i - Index;
        // What the slot is to show: the list entry, or nothing past the list's ends.
        const QString Wanted = i < 0 || i >= Count ? QStringLiteral("\n") : Files[i];
        if (i == Index) {
            // The middle shows what the window shows; a redraw in place may follow a reload.
            if (FSlotFile[Slot] != Wanted || P == Index || std::abs(P - Index) > 3) {
                DrawCurrent();
                FSlotFile[Slot] = Wanted;
            }
        } else if (FSlotFile[Slot] == Wanted) {
            continue; // already shows its picture
        } else if (i < 0 || i >= Count) {
            ClearSlot(Slot);
            FSlotFile[Slot] = Wanted;
        } else if (GetFileTypeCode(WideToAnsiPath(Files[i])) == 28) {
            DrawPlaceholder(Slot);
            FSlotFile[Slot] = Wanted;
        } else {
            Jobs.push_back({i, Files[i]});
        }
    }
    FTag = Index;
    FThreadSlots = int(Jobs.size());
    if (Jobs.empty())
        ImageBanner->update();
    else
        StartThread(std::move(Jobs));
}

void TfrmViewBanner::StartThread(std::vector<TJob> Jobs)
{
    const QString Archive = FView->ArchivePath();
    TRunning R;
    R.Cancel = std::make_shared<std::atomic<bool>>(false);
    R.Done = std::make_shared<std::atomic<bool>>(false);
    R.Thread = std::thread([Shared = FShared, Load = LoadThumbnail, Cancel = R.Cancel, Done = R.Done,
                            Jobs = std::move(Jobs), Archive, Timer = Timer2] {
        {
            std::lock_guard<std::mutex> Turn(Shared->Turn);
            for (const TJob &Job : Jobs) {
                if (*Cancel)
                    break;
                QString File = Job.File;
                if (!Archive.isEmpty()) {
                    TZyZip Zip;
                    Zip.ExtractListedEntry(Archive, Job.File, AnsiString(), {}, File);
                }
                QImage Thumb;
                TBitmap B;
                try {
                    if (!File.isEmpty() && !*Cancel && Load(B, File, *Cancel))
                        Thumb = SquareThumb(B.ToQImage());
                } catch (...) {
                    Thumb = QImage();
                }
                if (*Cancel)
                    break; // a load cut off is no placeholder
                {
                    std::lock_guard<std::mutex> Guard(Shared->Lock);
                    Shared->Results.push_back({Job.Index, Job.File, Thumb});
                }
                // Each thumbnail shows when it is drawn; a repaint already pending is not doubled.
                // (The bar stops and waits for its jobs before its timer goes.)
                QMetaObject::invokeMethod(
                    Timer,
                    [Timer] {
                        if (!Timer->isActive())
                            Timer->start();
                    },
                    Qt::QueuedConnection);
            }
        }
        *Done = true;
    });
    FThreads.push_back(std::move(R));
}

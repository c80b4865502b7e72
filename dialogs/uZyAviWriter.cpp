#include "dialogs/uZyAviWriter.h"
#include "dialogs/uLibForm.h"
#include "platform/files/TempFiles.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Width of a window frame's side, as a window manager may draw it.
constexpr int FrameAllowance = 5;

} // namespace

bool TAviWriter::OpenFile(const QString &FileName)
{
    // A trial file beside the target tells whether the folder takes one; an
    // existing video stays untouched until the new one is complete.
    FError = 0;
    const QString Probe = CreateHiddenTempFile(FileName, QString());
    if (Probe.isEmpty()) {
        FError = errno ? errno : EIO;
        return false;
    }
    QFile::remove(Probe);
    ForgetTempFile(Probe);
    FFileName = FileName;
    return true;
}

QString TAviWriter::ErrorText() const
{
    const int Error = FError ? FError : FAvi.Error();
    return Error ? FileErrorText(Error) : QString();
}

int TAviWriter::BeginStream(const TBitmap &, int FrameRate)
{
    if (FFileName.isEmpty() || Width <= 0 || Height <= 0)
        return 1;
    TAviCodec Chosen = Codec;
    int Q = Quality;
    const bool Ok = ChooseCodec ? ChooseCodec(Chosen, Q) : ShowAviCodecDialog(Chosen, Q, ParentWindow);
    if (!Ok)
        return 3;
    Codec = Chosen;
    Quality = std::clamp(Q, 1, 100);
    if (!FAvi.Open(FFileName, Width, Height, FrameRate, Codec, Quality))
        return 2;
    FBits.assign(size_t(Width) * size_t(Height) * 3, 0);
    return 0;
}

bool TAviWriter::AddFrame(const TBitmap &Bitmap, int Index)
{
    // Frames go at their index: a written frame is never replaced, a gap
    // before Index is held by empty frames.
    if (!FAvi.IsOpen() || Bitmap.Width() != Width || Bitmap.Height() != Height || Index < FAvi.FrameCount())
        return false;
    const TBitmap *Source = &Bitmap;
    TBitmap Copy;
    if (Bitmap.PixelFormat() != pf24bit) {
        Copy.Assign(Bitmap);
        Copy.SetPixelFormat(pf24bit);
        Source = &Copy;
    }
    const size_t Row = size_t(Width) * 3;
    for (int Y = 0; Y < Height; ++Y)
        std::memcpy(FBits.data() + size_t(Y) * Row, Source->ScanLine(Y), Row);
    while (FAvi.FrameCount() < Index)
        if (!FAvi.WriteEmptyFrame())
            return false;
    return FAvi.WriteFrame(FBits.data(), int(Row));
}

void TAviWriter::CloseStreams()
{
    FBits.clear();
    FBits.shrink_to_fit();
}

bool TAviWriter::CloseFile()
{
    return FAvi.IsOpen() && FAvi.Close();
}

void TAviWriter::DiscardFile()
{
    FAvi.Discard();
}

QPoint PlaceBesideWindow(const QRect &Owner, const QSize &Size, const QRect &Area)
{
    constexpr int Gap = 8;
    auto ClampX = [&](int X) { return std::clamp(X, Area.left(), std::max(Area.left(), Area.right() + 1 - Size.width())); };
    auto ClampY = [&](int Y) { return std::clamp(Y, Area.top(), std::max(Area.top(), Area.bottom() + 1 - Size.height())); };
    const QPoint Sides[] = {
        {Owner.right() + 1 + Gap, ClampY(Owner.top())},
        {Owner.left() - Gap - Size.width(), ClampY(Owner.top())},
        {ClampX(Owner.left()), Owner.bottom() + 1 + Gap},
        {ClampX(Owner.left()), Owner.top() - Gap - Size.height()},
    };
    for (const QPoint &P : Sides) {
        const QRect R(P, Size);
        if (Area.contains(R) && !R.intersects(Owner))
            return P;
    }
    const QPoint Corners[] = {{ClampX(Area.left()), ClampY(Area.top())},
                              {ClampX(Area.right()), ClampY(Area.top())},
                              {ClampX(Area.left()), ClampY(Area.bottom())},
                              {ClampX(Area.right()), ClampY(Area.bottom())}};
    QPoint Best = Corners[0];
    int BestOverlap = -1;
    for (const QPoint &P : Corners) {
        const QRect Common = QRect(P, Size).intersected(Owner);
        const int Overlap = Common.isEmpty() ? 0 : Common.width() * Common.height();
        if (BestOverlap < 0 || Overlap < BestOverlap) {
            Best = P;
            BestOverlap = Overlap;
        }
    }
    return Best;
}

bool ShowAviCodecDialog(TAviCodec &Codec, int &Quality, QWidget *Owner)
{
    TLibForm Form(QStringLiteral("fmAviCodec"), QStringLiteral("视频压缩"));
    if (Owner)
        Form.setParent(Owner->window(), Form.windowFlags());
    QWidget *Body = Form.centralWidget();
    auto *Mjpeg = new QRadioButton(QStringLiteral("Motion JPEG（压缩）"), Body);
    Mjpeg->setObjectName(QStringLiteral("rbMjpeg"));
    auto *Dib = new QRadioButton(QStringLiteral("全帧(非压缩的)"), Body);
    Dib->setObjectName(QStringLiteral("rbFullFrames"));
    auto *Q = new QSpinBox(Body);
    Q->setObjectName(QStringLiteral("seQuality"));
    Q->setRange(1, 100);
    Q->setValue(std::clamp(Quality, 1, 100));
    (Codec == TAviCodec::Dib ? Dib : Mjpeg)->setChecked(true);
    QObject::connect(Mjpeg, &QRadioButton::toggled, Q, &QSpinBox::setEnabled);
    Q->setEnabled(Mjpeg->isChecked());
    auto *Ok = new QPushButton(QStringLiteral("确定(&O)"), Body);
    Ok->setObjectName(QStringLiteral("BtnOK"));
    Ok->setDefault(true);
    auto *Cancel = new QPushButton(QStringLiteral("取消(&C)"), Body);
    Cancel->setObjectName(QStringLiteral("BtnCancel"));
    QObject::connect(Ok, &QPushButton::clicked, &Form, [&Form] { Form.SetModalResult(mrOk); });
    QObject::connect(Cancel, &QPushButton::clicked, &Form, [&Form] { Form.SetModalResult(mrCancel); });
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(new QLabel(QStringLiteral("压缩程序："), Body));
    Layout->addWidget(Mjpeg);
    auto *QRow = new QHBoxLayout;
    QRow->addSpacing(20);
    QRow->addWidget(new QLabel(QStringLiteral("压缩质量"), Body));
    QRow->addWidget(Q);
    QRow->addStretch();
    Layout->addLayout(QRow);
    Layout->addWidget(Dib);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    // Wide enough for its caption.
    Form.setMinimumWidth(300);
    if (Owner && Owner->isVisible()) {
        // Beside the progress window, which must stay in sight.
        Form.adjustSize();
        const QWidget *Top = Owner->window();
        const QScreen *Screen = Top->screen() ? Top->screen() : QGuiApplication::primaryScreen();
        const QRect Area = Screen ? Screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // The frame is not known before the window is shown: leave room for a title bar.
        const QSize Frame = Form.size() + QSize(2 * FrameAllowance, 6 * FrameAllowance);
        Form.move(PlaceBesideWindow(Top->frameGeometry(), Frame, Area));
    }
    if (Form.ShowModal() != mrOk)
        return false;
    Codec = Dib->isChecked() ? TAviCodec::Dib : TAviCodec::Mjpeg;
    Quality = Q->value();
    return true;
}

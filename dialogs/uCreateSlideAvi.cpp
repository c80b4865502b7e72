#include "dialogs/uCreateSlideAvi.h"

#include "animation/uSlideConfig.h"
#include "animation/uSlideEffect.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uLibState.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void Fill(TBitmap &Bitmap, TColor Color)
{
    Bitmap.Canvas().Brush.Color = Color;
    Bitmap.Canvas().FillRect(QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
}

QString Path(const AnsiString &Text)
{
    return AnsiToWide(Text).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

QString TfmCreateSlideAvi::WithReason(const QString &Text) const
{
    const QString Reason = Writer.ErrorText();
    return Reason.isEmpty() ? Text : Text + QStringLiteral("\r\n\r\n原因：") + Reason + QStringLiteral("\r\n文件：") + OutFile;
}

TAviPreview::TAviPreview(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("Image1"));
    setFixedSize(300, 225);
}

void TAviPreview::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    if (Bitmap.Empty())
        P.fillRect(rect(), Qt::black);
    else
        P.drawImage(rect(), Bitmap.ToQImage());
}

TfmCreateSlideAvi::TfmCreateSlideAvi(const QString &Job)
    : TLibForm(QStringLiteral("fmCreateSlideAvi"), QStringLiteral("Ovix 视频相册合成")), JobFile(Job)
{
    Label1 = new QLabel(QStringLiteral(
        "根据选择图片的数量和视频编码的不同，合成视频文件需\r\n要的时间也不同，为减少生成文件的大小，建议采用高压\r\n缩比的视频编码方式，如 MPEG-4（需另外安装）。\r\n请尽量避免使用全帧(非压缩的)的编码方式，否则需要非\r\n常大的硬盘存储空间。"),
        Body);
    Label1->setObjectName(QStringLiteral("Label1"));
    Panel1 = new QWidget(Body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Image1 = new TAviPreview(Panel1);
    auto *PanelLayout = new QHBoxLayout(Panel1);
    PanelLayout->addStretch();
    PanelLayout->addWidget(Image1);
    PanelLayout->addStretch();
    ProgressBar1 = new QProgressBar(Body);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(ProgressBar1, 1);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(Label1);
    Layout->addWidget(Panel1);
    Layout->addLayout(Buttons);
    connect(BtnCancel, &QPushButton::clicked, this, &TfmCreateSlideAvi::BtnCancelClick);
    connect(Timer1, &QTimer::timeout, this, &TfmCreateSlideAvi::Timer1Timer);
    ApplySkin(true);
    Randomize();
    // The compressor choice opens beside this window, which shows the progress.
    Writer.ParentWindow = this;
}

TfmCreateSlideAvi::~TfmCreateSlideAvi()
{
    // An unfinished video never takes the place of the file.
    Writer.DiscardFile();
    // The job names the settings; only the copy the album made and noted goes.
    if (!EffectFile.isEmpty())
        RemoveNotedFile(EffectFile);
    QFile::remove(JobFile);
}

void TfmCreateSlideAvi::ReadJob()
{
    TmhQuickIni Job(JobFile);
    Run = Job.ReadBool("Common", "Run", false);
    OutFile = Path(Job.ReadString("Common", "OutFile", ""));
    EffectFile = LibProgramFolder() + Path(Job.ReadString("Image", "EffectConfig", ""));
    ValidJob = false;
    if (OutFile.isEmpty() || !QFileInfo(EffectFile).isFile())
        return;
    MaxW = Job.ReadInteger("Image", "MaxW", 640);
    MaxH = Job.ReadInteger("Image", "MaxH", 480);
    const int Count = Job.ReadInteger("Image", "Count", 0);
    for (int I = 1; I <= Count; ++I) {
        const QString Name = Path(Job.ReadString("Image", Format(AnsiString("Img%d"), {I}), ""));
        if (!Name.isEmpty() && QFileInfo(Name).isFile())
            Pictures.Add(WideToAnsiPath(Name));
    }
    ValidJob = Pictures.Count() > 0 && MaxW > 0 && MaxH > 0;
    if (!ValidJob)
        return;
    TmhQuickIni Effects(EffectFile);
    Interval = Effects.ReadInteger("Video", "Interval", 3);
    Order = Effects.ReadInteger("Video", "Order", 0);
    BgColor = StringToColor(Effects.ReadString("Video", "Color", "clBlack"));
    TStringList Numbers;
    ParseEffectList(Numbers, Effects.ReadString("Video", "SlideEffect", ""), SlideEffectCount);
    while (Numbers.Count() > 0) {
        const int I = Random(Numbers.Count());
        EffectList.Add(Numbers[I]);
        Numbers.Delete(I);
    }
    Panel1->setStyleSheet(QStringLiteral("background-color: %1;").arg(TColorToQColor(BgColor).name()));
    Image1->Bitmap.SetPixelFormat(pf24bit);
    Image1->Bitmap.SetSize(MaxW, MaxH);
    Fill(Image1->Bitmap, BgColor);
}

void TfmCreateSlideAvi::showEvent(QShowEvent *Event)
{
    TLibForm::showEvent(Event);
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TfmCreateSlideAvi::FormCloseQuery(bool &CanClose)
{
    // Closing while frames are written cancels; the work then closes the dialog.
    if (Busy && !Finished) {
        Cancelled = true;
        CanClose = false;
    }
}

void TfmCreateSlideAvi::FormActivate()
{
    Cancelled = false;
    Busy = false;
    Timer1->start();
}

void TfmCreateSlideAvi::Timer1Timer()
{
    if (Busy)
        return;
    Busy = true;
    Timer1->stop();
    Writer.Width = MaxW;
    Writer.Height = MaxH;
    FrameCount = 0;
    if (!Writer.OpenFile(OutFile)) {
        ShowInfoBox(WithReason(QStringLiteral("创建目标视频文件失败！")));
        Finished = true;
        close();
        return;
    }
    const int Begun = Writer.BeginStream(Image1->Bitmap, 30);
    if (Begun != 0) {
        // A cancelled compressor choice ends the job without a file.
        if (Begun == 1)
            ShowInfoBox(QStringLiteral("初始化视频编码失败！"));
        else if (Begun == 2)
            ShowInfoBox(WithReason(QStringLiteral("创建目标视频文件失败！")));
        Writer.CloseFile();
        Finished = true;
        close();
        return;
    }
    FPicturesTotal = Pictures.Count();
    FPicture = 0;
    FPrev = Pictures.Count();
    // The first picture comes without a transition's 50 frames.
    ProgressBar1->setRange(0, std::max(1, FPicturesTotal * (Interval * 30 + 50) - 50));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    Schedule(&TfmCreateSlideAvi::NextPicture);
}

void TfmCreateSlideAvi::Schedule(void (TfmCreateSlideAvi::*Step)())
{
    QMetaObject::invokeMethod(this, [this, Step] { (this->*Step)(); }, Qt::QueuedConnection);
}

void TfmCreateSlideAvi::NextPicture()
{
    if (FPicture >= FPicturesTotal || Cancelled || Pictures.Count() == 0) {
        EndWork(false);
        return;
    }
    int Pos = 0;
    if (Order == 1) {
        Pos = FPrev - 1;
        if (Pos < 0 || Pos >= Pictures.Count())
            Pos = Pictures.Count() - 1;
    } else if (Order == 2) {
        Pos = Random(Pictures.Count());
    }
    FPrev = Pos;
    const QString Name = AnsiToWide(Pictures[Pos]);
    TBitmap Loaded;
    const bool Ok = LoadPictureFile(Loaded, Name, 1);
    // The album's prepared copies go once read; the user's pictures stay.
    RemoveNotedFile(Name);
    Pictures.Delete(Pos);
    if (!Ok || Loaded.Empty()) {
        // A failed run is only a failure: no partial video stays.
        ShowInfoBox(QStringLiteral("加载图片时出现错误，请以后重试！"));
        EndWork(true);
        return;
    }
    PrepareFrame(Loaded);
    if (FPicture == 0) {
        // The first picture comes without a transition and is held as long
        // as every other.
        Image1->Bitmap.Assign(FCurrent);
        Image1->update();
        if (!WriteFrame())
            return;
        FHold = Interval * 30 - 1;
        Schedule(&TfmCreateSlideAvi::HoldFrame);
        return;
    }
    FEffect = 1 + (EffectList.Count() > 0 ? StrToIntDef(EffectList[Random(EffectList.Count())], 0)
                                          : Random(SlideEffectCount));
    RandomizeTransitionVariant();
    if (FEffect == 46) {
        FCurrent.SetPixelFormat(pf32bit);
        Image1->Bitmap.SetPixelFormat(pf32bit);
    } else {
        Image1->Bitmap.SetPixelFormat(pf24bit);
    }
    if (FEffect == 43)
        FCopy.Assign(Image1->Bitmap);
    FProgress = 0;
    Schedule(&TfmCreateSlideAvi::TransitionFrame);
}

void TfmCreateSlideAvi::PrepareFrame(TBitmap &Loaded)
{
    FCurrent.SetPixelFormat(pf24bit);
    FCurrent.SetSize(MaxW, MaxH);
    Fill(FCurrent, BgColor);
    int W = 0, H = 0;
    if (!FitPictureSizeDown(Loaded, MaxW, MaxH, W, H) || W <= 0 || H <= 0)
        return;
    TBitmap Resized;
    SafeSmoothResize(Loaded, Resized, W, H, 1);
    FCurrent.Canvas().Draw((MaxW - Resized.Width()) / 2, (MaxH - Resized.Height()) / 2, Resized);
}

void TfmCreateSlideAvi::TransitionFrame()
{
    if (Cancelled) {
        EndWork(false);
        return;
    }
    FProgress = std::min(100, FProgress + 2);
    try {
        TBitmap &Screen = Image1->Bitmap;
        if (FProgress >= 100) {
            Screen.Assign(FCurrent);
        } else {
            if (FEffect == 43)
                Screen.Assign(FCopy);
            DrawSlideTransition(FEffect, Screen, FCurrent, 2, FProgress);
        }
        Image1->update();
    } catch (...) {
    }
    if (!WriteFrame())
        return;
    if (FProgress < 100) {
        Schedule(&TfmCreateSlideAvi::TransitionFrame);
        return;
    }
    FHold = Interval * 30;
    Schedule(&TfmCreateSlideAvi::HoldFrame);
}

void TfmCreateSlideAvi::HoldFrame()
{
    if (FHold <= 0) {
        ++FPicture;
        Schedule(&TfmCreateSlideAvi::NextPicture);
        return;
    }
    if (!WriteFrame())
        return;
    --FHold;
    Schedule(&TfmCreateSlideAvi::HoldFrame);
}

bool TfmCreateSlideAvi::WriteFrame()
{
    if (Cancelled) {
        EndWork(false);
        return false;
    }
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    if (Image1->Bitmap.PixelFormat() != pf24bit)
        Image1->Bitmap.SetPixelFormat(pf24bit);
    if (!Writer.AddFrame(Image1->Bitmap, FrameCount)) {
        ShowInfoBox(WithReason(QStringLiteral("写入视频文件失败！")));
        EndWork(true);
        return false;
    }
    ++FrameCount;
    return true;
}

void TfmCreateSlideAvi::EndWork(bool Failed)
{
    Writer.CloseStreams();
    const int Frames = Writer.FramesWritten();
    // Closing puts a complete file in the place of an older one; anything
    // less leaves that one as it was.
    const bool Written = !Cancelled && !Failed && Writer.CloseFile();
    if (Cancelled || Failed) {
        Writer.DiscardFile();
    } else if (!Written) {
        ShowInfoBox(Frames == 0 ? QStringLiteral("没有可写入的画面，未生成视频文件！")
                                : WithReason(QStringLiteral("写入视频文件失败！")));
    } else if (!Run) {
        ShowInfoBox(QStringLiteral("视频相册创建完成！\r\n文件位置：%1").arg(OutFile));
    } else {
        // A player that fails is told by the hand-over, with the file's place.
        ExecuteFileW(OutFile, QStringLiteral("open"), QString(), QString(), 10);
    }
    Finished = true;
    Busy = false;
    close();
}

void ShowCreateSlideAviDialog(const QString &JobFile)
{
    TfmCreateSlideAvi Form(JobFile);
    Form.ReadJob();
    if (!Form.ValidJob)
        return;
    try {
        Form.ShowModal();
    } catch (...) {
    }
}

#include "core/ui/uUpdownInfo.h"

#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZySkin.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <thread>

namespace {

constexpr int LabelMargin = 16;

QPointer<TfmUpdownInfo> WaitNote;

} // namespace

TfmUpdownInfo::TfmUpdownInfo(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmUpdownInfo"));
    SetCaption(QStringLiteral("处理进度"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    auto *Client = new QWidget(this);
    auto *Box = new QVBoxLayout(Client);
    Box->setContentsMargins(LabelMargin, 14, LabelMargin, 12);
    lblInfo = new QLabel(Client);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    Box->addWidget(lblInfo, 1);
    Box->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    setCentralWidget(Client);
    setFixedSize(340, 110);
    lblInfo->setFixedWidth(width() - 2 * LabelMargin);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(400);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    ApplySkin(this, false);
    // Progress comes on the transfer's thread; a cancel cuts the transfer.
    FNet = std::make_unique<TZyNet>(TZyNet::TStatusEvent(), [this](int64_t Done, int64_t Total) {
        if (FCancel) {
            FNet->CloseConnection(true);
            return;
        }
        QMetaObject::invokeMethod(this, [this, Done, Total] { Progress(Done, Total); }, Qt::QueuedConnection);
    });
}

TfmUpdownInfo::~TfmUpdownInfo()
{
    if (FWorker.joinable()) {
        FCancel = true;
        FNet->CloseConnection(true);
        FWorker.join();
    }
}

void TfmUpdownInfo::CentreOn(int CenterX, int CenterY)
{
    if (CenterX > 0 && CenterY > 0)
        move(CenterX - width() / 2, CenterY - height() / 2);
    else if (QScreen *Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfmUpdownInfo::Timer1Timer()
{
    Timer1->stop();
    if (Mode != 0 || FWorker.joinable()) {
        Finished(false);
        return;
    }
    const AnsiString Address = WideToAnsi(Url), Target = WideToAnsiPath(LocalFile);
    FWorker = std::thread([this, Address, Target] {
        const bool Ok = FNet->DownloadFresh(Address, Target, true);
        QMetaObject::invokeMethod(this, [this, Ok] { Finished(Ok); }, Qt::QueuedConnection);
    });
}

void TfmUpdownInfo::Progress(qint64 Done, qint64 Total)
{
    if (Mode != 0 || FCancel || Total <= 0)
        return;
    lblInfo->setText(Pattern + QString::number(std::lround(100.0 * double(Done) / double(Total))) + QStringLiteral("％"));
}

void TfmUpdownInfo::Finished(bool Ok)
{
    if (FWorker.joinable())
        FWorker.join();
    if (Ok && QFile::exists(LocalFile))
        Result = 1;
    else if (FCancel)
        Result = 2;
    Mode = -1;
    SetModalResult(Result == 1 ? mrOk : mrCancel);
}

void TfmUpdownInfo::BtnCancelClick()
{
    if (Mode != 0) {
        if (ModalResult() == mrNone)
            SetModalResult(mrCancel);
        close();
        return;
    }
    FCancel = true;
    // Not started yet: nothing to wait for.
    if (!FWorker.joinable() && Timer1->isActive()) {
        Timer1->stop();
        Finished(false);
    } else if (FWorker.joinable()) {
        FNet->CloseConnection(true);
    }
}

void TfmUpdownInfo::FormCloseQuery(bool &CanClose)
{
    // Only the end of the transfer closes the window; anything else cancels.
    if (ModalResult() == mrNone && Mode == 0 && isModal()) {
        CanClose = false;
        BtnCancelClick();
    }
}

int RunDownloadDialog(const QString &Url, const QString &LocalFile, int Mode, int CenterY, int CenterX,
                      const QString &Caption)
{
    TfmUpdownInfo Form(QApplication::activeWindow());
    Form.setWindowModality(Qt::ApplicationModal);
    Form.Url = Url;
    Form.LocalFile = LocalFile;
    Form.Mode = Mode;
    Form.Pattern = Caption + QStringLiteral("，当前进度 ");
    Form.lblInfo->setText(Form.Pattern + QStringLiteral("0％"));
    Form.CentreOn(CenterX, CenterY);
    Form.Timer1->start();
    Form.ShowModal();
    return Form.Result;
}

bool RunWithCancelNote(const QString &Text, const QString &ButtonCaption,
                       const std::function<void(const std::atomic<bool> &Cancel)> &Work)
{
    TfmUpdownInfo Note(QApplication::activeWindow());
    Note.setWindowModality(Qt::ApplicationModal);
    Note.Mode = -1; // no transfer of its own: the button only asks the work to stop
    Note.lblInfo->setText(Text);
    Note.BtnCancel->setText(ButtonCaption);
    Note.CentreOn(0, 0);
    std::atomic<bool> Cancel{false}, Done{false};
    QObject::disconnect(Note.BtnCancel, nullptr, &Note, nullptr);
    QObject::connect(Note.BtnCancel, &QPushButton::clicked, &Note, [&Note, &Cancel] {
        Cancel = true;
        Note.BtnCancelClick();
    });
    std::thread Worker([&] {
        Work(Cancel);
        Done = true;
        QMetaObject::invokeMethod(&Note, [&Note] { Note.BtnCancelClick(); }, Qt::QueuedConnection);
    });
    Note.ShowModal();
    // The note went before the work ended (closed by the user): that is a cancel too.
    if (!Done)
        Cancel = true;
    Worker.join();
    QCoreApplication::removePostedEvents(&Note);
    return !Cancel;
}

void ShowSharedWaitNote(const QString &Text, int CenterX, int CenterY)
{
    if (WaitNote)
        return;
    WaitNote = new TfmUpdownInfo(QApplication::activeWindow());
    WaitNote->setAttribute(Qt::WA_DeleteOnClose, false);
    WaitNote->Mode = -1;
    WaitNote->BtnCancel->hide();
    WaitNote->lblInfo->setText(Text);
    WaitNote->CentreOn(CenterX, CenterY);
    WaitNote->show();
    WaitNote->repaint();
}

void CloseSharedWaitNote()
{
    delete WaitNote.data();
    WaitNote = nullptr;
}

TfmUpdownInfo *SharedWaitNote() { return WaitNote.data(); }

#include "online/uPortalQueue.h"

#include "online/uAlbumService.h"
#include "online/uPluginInstall.h"
#include "online/uWebAlbumInfo.h"
#include "online/uWebUpload.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <initializer_list>

TCommandQueue AlbumInfoQueue, UploadQueue, PluginQueue;

namespace {

std::mutex UserLock;
TUserInfo User;
// The token of the last successful login, not yet in the record.
QString LoginToken;

// One command number for the three queues.
std::atomic<int> FuncCounter{0};

std::mutex WorkersLock;
std::unique_ptr<TPortalWorker> InfoWorker, UpWorker, PlugWorker;

// The attached host. Held while posting through it, so that it cannot leave
// in between; recursive for a host that runs the call at once.
std::recursive_mutex AttachedHostLock;
TPortalWorkerHost *AttachedHost = nullptr;

void CallDone(std::vector<TCommandDone> Calls, bool Ok)
{
    for (TCommandDone &Call : Calls)
        if (Call)
            PostToMainThread([Call = std::move(Call), Ok] { Call(Ok); });
}

// Drops every line and answers their completion calls with false. Under the lock.
std::vector<TCommandDone> ClearLocked(TCommandQueue &Queue)
{
    std::vector<TCommandDone> Calls;
    for (auto &Entry : Queue.Done)
        for (TCommandDone &Call : Entry.second)
            Calls.push_back(std::move(Call));
    Queue.Done.clear();
    if (Queue.Commands)
        Queue.Commands->clear();
    return Calls;
}

int FuncNoOf(const QString &Line)
{
    return TCommaFields(Line).Int(QStringLiteral("FuncNo"), 0);
}

void StopQueueWorker(std::unique_ptr<TPortalWorker> &Worker, TCommandQueue &Queue)
{
    if (Worker) {
        try {
            Worker->Stop();
        } catch (...) {
        }
        Worker.reset();
    }
    std::vector<TCommandDone> Calls;
    {
        std::lock_guard<std::mutex> Guard(Queue.Lock);
        Calls = ClearLocked(Queue);
        Queue.Commands.reset();
        Queue.Semaphore.reset();
    }
    CallDone(std::move(Calls), false);
}

} // namespace

// ---- semaphore ----

bool TQueueSemaphore::Release()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        if (FCount >= FMaximum)
            return false;
        ++FCount;
    }
    FSignal.notify_one();
    return true;
}

bool TQueueSemaphore::Wait(int TimeoutMs)
{
    std::unique_lock<std::mutex> Guard(FLock);
    auto Ready = [this] { return FCount > 0; };
    if (TimeoutMs < 0)
        FSignal.wait(Guard, Ready);
    else if (!FSignal.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), Ready))
        return false;
    --FCount;
    return true;
}

int TQueueSemaphore::Count() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FCount;
}

// ---- user ----

TUserInfo UserInfo()
{
    std::lock_guard<std::mutex> Guard(UserLock);
    return User;
}

void UpdateUserInfo(const std::function<void(TUserInfo &)> &Change)
{
    std::lock_guard<std::mutex> Guard(UserLock);
    Change(User);
}

// ---- host ----

void AttachPortalWorkerHost(TPortalWorkerHost &NewHost)
{
    std::lock_guard<std::recursive_mutex> Guard(AttachedHostLock);
    AttachedHost = &NewHost;
}

void DetachPortalWorkerHost(const TPortalWorkerHost &OldHost)
{
    std::lock_guard<std::recursive_mutex> Guard(AttachedHostLock);
    if (AttachedHost == &OldHost)
        AttachedHost = nullptr;
}

TPortalWorkerHost *PortalWorkerHost()
{
    std::lock_guard<std::recursive_mutex> Guard(AttachedHostLock);
    return AttachedHost;
}

void PostToMainThread(std::function<void()> Call)
{
    std::lock_guard<std::recursive_mutex> Guard(AttachedHostLock);
    if (AttachedHost)
        AttachedHost->RunOnMain(std::move(Call));
    else if (QCoreApplication *App = QCoreApplication::instance())
        QMetaObject::invokeMethod(App, std::move(Call), Qt::QueuedConnection);
}

void PostToPortalHost(std::function<void(TPortalWorkerHost &)> Call)
{
    std::lock_guard<std::recursive_mutex> Guard(AttachedHostLock);
    if (!AttachedHost)
        return;
    AttachedHost->RunOnMain([Call = std::move(Call)] {
        // The host of the moment: one that left meanwhile is not called.
        if (TPortalWorkerHost *Current = PortalWorkerHost())
            Call(*Current);
    });
}

void PostNotice(const QString &Text)
{
    PostToPortalHost([Text](TPortalWorkerHost &Target) { Target.Notice(Text); });
}

bool ReportOnLastTry(const QString &Msg, int TryCount)
{
    if (TryCount > 3)
        PostNotice(Msg);
    return false;
}

// ---- worker ----

TPortalWorker::TPortalWorker(TCommandQueue &Queue, int WaitMs) : Queue(Queue), FWaitMs(WaitMs)
{
    // A service that stops answering fails the try instead of holding the queue.
    Net.SetTimeouts(30000);
}

TPortalWorker::~TPortalWorker()
{
    Stop();
}

void TPortalWorker::Start()
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void TPortalWorker::Stop()
{
    FTerminated.store(true);
    Net.CloseConnection(true);
    if (Queue.Semaphore)
        Queue.Semaphore->Release();
    // A release lost at the maximum count leaves a count to wake on.
    if (FThread.joinable())
        FThread.join();
}

void TPortalWorker::SetEnabled(bool Value)
{
    FEnabled.store(Value);
    if (!Value)
        Net.CloseConnection(true);
}

void TPortalWorker::Execute()
{
    Queue.TryCount = 1;
    Queue.FailCount = 0;
    while (!Terminated()) {
        try {
            if (Queue.Semaphore)
                Queue.Semaphore->Wait(FWaitMs);
            if (Terminated())
                break;
            OnWake();
            RunCommands();
        } catch (...) {
            // An unexpected error ends this pass only.
        }
    }
}

void TPortalWorker::RunCommands()
{
    bool Ran = false;
    for (;;) {
        if (Terminated())
            break;
        QString Line;
        {
            std::unique_lock<std::mutex> Guard(Queue.Lock);
            if (!Queue.Commands || Queue.Commands->isEmpty())
                break;
            if (!FEnabled.load()) {
                std::vector<TCommandDone> Calls = ClearLocked(Queue);
                Guard.unlock();
                CallDone(std::move(Calls), false);
                FEnabled.store(true);
                break;
            }
            Line = Queue.Commands->first();
        }
        const TCommaFields Fields(Line);
        Ran = true;
        ++Queue.TryCount;
        Queue.CurFuncNo = Fields.Int(QStringLiteral("FuncNo"), 0);
        Queue.CurType = Fields.Int(QStringLiteral("Type"), 0);
        Queue.Success = true;
        try {
            RunCommand(Queue.CurType, Fields);
        } catch (...) {
            // A command that broke off failed this try.
            Queue.Success = false;
        }
        if (Queue.Success || Queue.TryCount > 3) {
            if (!Queue.Success && CountsFailure())
                ++Queue.FailCount;
            RemoveQueuedCommand(Queue, Queue.CurFuncNo, Queue.Success);
            Queue.TryCount = 1;
        } else if (RetryDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(RetryDelayMs));
        }
    }
    if (Ran)
        AfterCommands();
}

// ---- queue operations ----

void QueuePortalCommand(TCommandQueue &Queue, const QString &Command, bool Urgent, TCommandDone Done)
{
    const TUserInfo Current = UserInfo();
    // The command (starting with its type) comes first and the login token,
    // a page's text, is quoted after it: the first item of a key wins.
    const QString Tail = Command + QStringLiteral(",CurUser=") + QString::number(Current.UserID) +
                         QStringLiteral(",\"CurPass=") + QuotedValue(Current.Pass) + QStringLiteral("\",iCount=3");
    {
        std::lock_guard<std::mutex> Guard(Queue.Lock);
        if (Queue.Commands) {
            int Same = -1;
            for (int I = 0; I < Queue.Commands->size() && Same < 0; ++I)
                if (Queue.Commands->at(I).contains(Tail))
                    Same = I;
            if (Same >= 0) {
                if (Done)
                    Queue.Done[FuncNoOf(Queue.Commands->at(Same))].push_back(std::move(Done));
            } else {
                const int FuncNo = ++FuncCounter;
                const QString Line = QStringLiteral("FuncNo=%1,%2").arg(FuncNo).arg(Tail);
                if (Urgent)
                    Queue.Commands->prepend(Line);
                else
                    Queue.Commands->append(Line);
                if (Done)
                    Queue.Done[FuncNo].push_back(std::move(Done));
            }
        } else if (Done) {
            // No worker: the request fails at once.
            PostToMainThread([Done = std::move(Done)] { Done(false); });
        }
    }
    if (Queue.Semaphore)
        Queue.Semaphore->Release();
}

void RemoveQueuedCommand(TCommandQueue &Queue, int FuncNo, bool Ok)
{
    std::vector<TCommandDone> Calls;
    {
        std::lock_guard<std::mutex> Guard(Queue.Lock);
        if (!Queue.Commands)
            return;
        for (int I = 0; I < Queue.Commands->size(); ++I)
            if (FuncNoOf(Queue.Commands->at(I)) == FuncNo) {
                Queue.Commands->removeAt(I);
                break;
            }
        auto Found = Queue.Done.find(FuncNo);
        if (Found != Queue.Done.end()) {
            Calls = std::move(Found->second);
            Queue.Done.erase(Found);
        }
    }
    CallDone(std::move(Calls), Ok);
}

void InitCommandQueue(TPortalWorker *Worker, TCommandQueue &Queue)
{
    {
        std::lock_guard<std::mutex> Guard(Queue.Lock);
        Queue.Semaphore = std::make_unique<TQueueSemaphore>(10);
        Queue.Commands = std::make_unique<QStringList>();
        Queue.Done.clear();
        Queue.TryCount = 1;
        Queue.FailCount = 0;
    }
    if (Worker)
        Worker->Start();
}

void StartPortalWorkers()
{
    std::lock_guard<std::mutex> Guard(WorkersLock);
    bool Running = false;
    UpdateUserInfo([&Running](TUserInfo &Info) {
        Running = Info.Started;
        if (!Running) {
            Info.Started = true;
            Info.AlbumList.clear();
            Info.UserID = 0;
        }
    });
    if (Running)
        return;
    InfoWorker = std::make_unique<TThrGetWebAlbumInfo>();
    InitCommandQueue(InfoWorker.get(), AlbumInfoQueue);
    UpWorker = std::make_unique<TThrUploadWebAlbumInfo>();
    InitCommandQueue(UpWorker.get(), UploadQueue);
    PlugWorker = std::make_unique<TThrPlugins>();
    InitCommandQueue(PlugWorker.get(), PluginQueue);
}

void StopPortalWorkers()
{
    std::lock_guard<std::mutex> Guard(WorkersLock);
    StopQueueWorker(InfoWorker, AlbumInfoQueue);
    StopQueueWorker(UpWorker, UploadQueue);
    StopQueueWorker(PlugWorker, PluginQueue);
    UpdateUserInfo([](TUserInfo &Info) {
        Info.AlbumList.clear();
        Info.Started = false;
    });
}

bool PortalWorkersRunning()
{
    return UserInfo().Started;
}

TPortalWorker *AlbumInfoWorker()
{
    return InfoWorker.get();
}

TPortalWorker *UploadWorker()
{
    return UpWorker.get();
}

TPortalWorker *PluginWorker()
{
    return PlugWorker.get();
}

bool QueueHasCommands(TCommandQueue &Queue)
{
    std::lock_guard<std::mutex> Guard(Queue.Lock);
    return Queue.Commands && !Queue.Commands->isEmpty();
}

void NudgePortalQueues()
{
    for (TCommandQueue *Queue : {&UploadQueue, &PluginQueue})
        if (QueueHasCommands(*Queue) && Queue->Semaphore)
            Queue->Semaphore->Release();
}

bool SetLoginState(int UserID, const QString &Pass)
{
    bool Changed = false;
    UpdateUserInfo([&](TUserInfo &Info) {
        Changed = Info.UserID != UserID || Info.Pass != Pass;
        if (Changed) {
            Info.UserID = UserID;
            Info.Pass = Pass;
        }
    });
    if (Changed)
        QueueLoadUserInfo();
    return Changed;
}

int LoginWebUser(const QString &User, const QString &Password, bool Remember)
{
    TZyNet Net;
    const int Code = AlbumLogin(Net, User, Password, Remember);
    if (Code <= 0)
        return 0;
    std::lock_guard<std::mutex> Guard(UserLock);
    LoginToken = PasswordToken(Password);
    return Code;
}

bool SetLoginState(int UserID)
{
    QString Token;
    {
        std::lock_guard<std::mutex> Guard(UserLock);
        Token = LoginToken;
    }
    return SetLoginState(UserID, Token);
}

// ---- queueing operations ----

namespace {

QString Q(const QString &Value)
{
    return QuotedValue(Value);
}

// A number given by a page or the user: its trimmed digits (an optional
// minus first), or empty when it holds anything else.
QString Number(const QString &Text)
{
    const QString T = Text.trimmed();
    const qsizetype First = T.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (T.size() <= First || T.size() > 18)
        return QString();
    for (qsizetype I = First; I < T.size(); ++I)
        if (T[I] < QLatin1Char('0') || T[I] > QLatin1Char('9'))
            return QString();
    return T;
}

bool Numbers(std::initializer_list<QString> Texts)
{
    for (const QString &Text : Texts)
        if (Number(Text).isEmpty())
            return false;
    return true;
}

// A comma list of numbers (empty items aside), at least one.
bool NumberList(const QString &Text)
{
    int Count = 0;
    for (const QString &Item : Text.split(QLatin1Char(','))) {
        if (Item.trimmed().isEmpty())
            continue;
        if (Number(Item).isEmpty())
            return false;
        ++Count;
    }
    return Count > 0;
}

} // namespace

void QueueLoadUserInfo()
{
    QueuePortalCommand(AlbumInfoQueue, QStringLiteral("type=1"), false);
}

void QueueOpenAlbumPicture(int ViewType, const QString &Url, const QString &UserID, const QString &AlbumID,
                           const QString &PicID)
{
    if (!Numbers({UserID, AlbumID, PicID}))
        return;
    QueuePortalCommand(AlbumInfoQueue,
                       QStringLiteral("type=2,viewtype=%1,\"url=%2\",UserID=%3,AlbumID=%4,PicID=%5")
                           .arg(QString::number(ViewType), Q(Url), Number(UserID), Number(AlbumID), Number(PicID)),
                       false);
}

void QueueAlbumPageRequest(int ViewType, int Page, int UserID, int AlbumID, int PicID)
{
    QueuePortalCommand(AlbumInfoQueue,
                       QStringLiteral("type=3,viewtype=%1,Page=%2,UserID=%3,AlbumID=%4,PicID=%5")
                           .arg(ViewType)
                           .arg(Page)
                           .arg(UserID)
                           .arg(AlbumID)
                           .arg(PicID),
                       false);
}

void QueuePictureOperation(int OperateType, const QString &OperateMemo, const QString &Url, const QString &UserID,
                           const QString &AlbumID, const QString &PicID)
{
    if (!Numbers({UserID, AlbumID, PicID}))
        return;
    QueuePortalCommand(
        AlbumInfoQueue,
        QStringLiteral("type=5,OperateType=%1,\"OperateMemo=%2\",\"url=%3\",UserID=%4,AlbumID=%5,PicID=%6")
            .arg(QString::number(OperateType), Q(OperateMemo), Q(Url), Number(UserID), Number(AlbumID), Number(PicID)),
        false);
}

void QueueBatchOperation(int OperateType, const QString &UserID, const QString &AlbumID, const QString &PicIDs)
{
    if (!Numbers({UserID, AlbumID}) || !NumberList(PicIDs))
        return;
    QueuePortalCommand(AlbumInfoQueue,
                       // Quoted: the picture list is a comma text of its own.
                       QStringLiteral("type=6,OperateType=%1,UserID=%2,AlbumID=%3,\"PicIDs=%4\"")
                           .arg(QString::number(OperateType), Number(UserID), Number(AlbumID), Q(PicIDs)),
                       true);
}

void QueueDeletePicture(int AlbumID, int PicID)
{
    QueuePortalCommand(AlbumInfoQueue, QStringLiteral("type=7,AlbumID=%1,PicID=%2").arg(AlbumID).arg(PicID), false);
}

void QueueNewAlbum(const QString &Name, const QString &DirAccess, const QString &DirPass)
{
    const TUserInfo Current = UserInfo();
    if (!Numbers({DirAccess}))
        return;
    QueuePortalCommand(AlbumInfoQueue,
                       QStringLiteral("type=19,UserID=%1,\"Pass=%2\",\"Name=%3\",DirAccess=%4,\"DirPass=%5\"")
                           .arg(QString::number(Current.UserID), Q(Current.Pass), Q(Name), Number(DirAccess), Q(DirPass)),
                       true);
}

void QueueUploadPicture(int AlbumID, int PicID, int MaxW, const QString &FileName)
{
    QueuePortalCommand(UploadQueue,
                       QStringLiteral("type=21,AlbumID=%1,PicID=%2,MaxW=%3,\"File=%4\"")
                           .arg(QString::number(AlbumID), QString::number(PicID), QString::number(MaxW), Q(FileName)),
                       PicID > 0);
}

void QueueUploadBatchEnd(const QString &Url, int Num)
{
    QueuePortalCommand(UploadQueue, QStringLiteral("type=22,\"URL=%1\",Num=%2").arg(Q(Url), QString::number(Num)), false);
}

void QueueAlbumDownload(const QString &ViewID, const QString &AlbumID, const QString &Dir)
{
    if (!Numbers({ViewID, AlbumID}))
        return;
    QueuePortalCommand(UploadQueue,
                       QStringLiteral("type=23,ViewID=%1,AlbumID=%2,\"Dir=%3\"").arg(Number(ViewID), Number(AlbumID), Q(Dir)),
                       true);
}

void QueueDownloadToFolder(const QString &Url, const QString &Dir)
{
    QueuePortalCommand(PluginQueue, QStringLiteral("type=24,\"Url=%1\",\"Dir=%2\"").arg(Q(Url), Q(Dir)), false);
}

void QueueBatchStart(TCommandQueue &Queue)
{
    QueuePortalCommand(Queue, QStringLiteral("type=3"), false);
}

void QueueBatchEnd(TCommandQueue &Queue, const QString &Msg, const QString &ErrMsg)
{
    QueuePortalCommand(Queue, QStringLiteral("type=4,\"Msg=%1\",\"ErrMsg=%2\"").arg(Q(Msg), Q(ErrMsg)), false);
}

void QueuePluginInstall(const QString &ID, const QString &Url, int Prompt)
{
    if (!Numbers({ID}))
        return;
    QueuePortalCommand(PluginQueue,
                       QStringLiteral("type=51,ID=%1,\"Url=%2\",Prompt=%3").arg(Number(ID), Q(Url), QString::number(Prompt)),
                       false);
}

#include "platform/forms/TimerPool.h"

#include <QThread>

TLMDTimerPool::TLMDTimerPool(QObject *Parent) : QObject(Parent) {}

TLMDTimerPool::~TLMDTimerPool() = default;

void TLMDTimerPool::Add(int Ident, int IntervalMs, int CallLimit, std::function<void()> Handler)
{
    auto Timer = std::make_unique<QTimer>();
    Timer->setInterval(IntervalMs);
    Timer->setSingleShot(false);
    connect(Timer.get(), &QTimer::timeout, this, [this, Ident] { Tick(Ident); });
    std::lock_guard<std::mutex> Guard(FLock);
    TItem &Item = FItems[Ident];
    Item.CallLimit = CallLimit;
    Item.Counter = 0;
    Item.Handler = std::move(Handler);
    Item.Timer = std::move(Timer);
}

bool TLMDTimerPool::Exists(int Ident) const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FItems.count(Ident) != 0;
}

bool TLMDTimerPool::Enable(int Ident)
{
    if (!Exists(Ident))
        return false;
    if (QThread::currentThread() == thread())
        EnableHere(Ident);
    else
        QMetaObject::invokeMethod(this, [this, Ident] { EnableHere(Ident); }, Qt::QueuedConnection);
    return true;
}

void TLMDTimerPool::Disable(int Ident)
{
    if (QThread::currentThread() == thread())
        DisableHere(Ident);
    else
        QMetaObject::invokeMethod(this, [this, Ident] { DisableHere(Ident); }, Qt::QueuedConnection);
}

bool TLMDTimerPool::IsEnabled(int Ident) const
{
    std::lock_guard<std::mutex> Guard(FLock);
    const auto It = FItems.find(Ident);
    return It != FItems.end() && It->second.Timer->isActive();
}

void TLMDTimerPool::EnableHere(int Ident)
{
    const auto It = FItems.find(Ident);
    if (It == FItems.end())
        return;
    It->second.Counter = 0;
    It->second.Timer->start();
}

void TLMDTimerPool::DisableHere(int Ident)
{
    const auto It = FItems.find(Ident);
    if (It != FItems.end())
        It->second.Timer->stop();
}

void TLMDTimerPool::Tick(int Ident)
{
    const auto It = FItems.find(Ident);
    if (It == FItems.end())
        return;
    TItem &Item = It->second;
    const int Counter = ++Item.Counter;
    if (Item.CallLimit > 0 && Counter >= Item.CallLimit)
        Item.Timer->stop();
    // The handler may re-arm or replace this timer: take copies first.
    const std::function<void()> Handler = Item.Handler;
    if (Handler)
        Handler();
    else if (OnTimer)
        OnTimer(this, Ident, Counter);
}

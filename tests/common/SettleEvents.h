#pragma once
// Lets the event loop run a few passes: posted events and what they post in turn.
#include <QCoreApplication>

inline void Settle(int Rounds = 3)
{
    for (int Round = 0; Round < Rounds; ++Round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

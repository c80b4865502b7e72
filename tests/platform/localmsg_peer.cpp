// Peer program for the local-message tests.
//   localmsg_peer listen CLASS   answers "two" with 2, "quit" with 1 and ends,
//                                anything else with 1, printing "got:TEXT"
//   localmsg_peer send CLASS TEXT   prints the answer or "none"
#include "platform/ipc/LocalMessages.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() == 4 && Args[1] == "send") {
        const auto Answer = SendLocalMessage(Args[2], Args[3].toUtf8());
        std::printf("%s\n", Answer ? QByteArray::number(*Answer).constData() : "none");
        return 0;
    }
    if (Args.size() != 3 || Args[1] != "listen")
        return 2;
    TLocalMessageServer Server;
    Server.OnMessage = [](const QByteArray &Text) {
        if (Text == "two")
            return 2;
        if (Text == "quit")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        std::printf("got:%s\n", Text.constData());
        std::fflush(stdout);
        return 1;
    };
    if (!Server.Listen(Args[2]))
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    return App.exec();
}

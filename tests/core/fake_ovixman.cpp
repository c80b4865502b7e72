// Stand-in for the manager program in the message tests.
//   fake_ovixman CLASS TEXT    receives on CLASS; appends "start:TEXT" and then
//       "msg:T" for each text T to $OVIX_FAKE_LOG_DIR/CLASS.log; answers 0 to an
//       empty text, 2 to "two", 1 otherwise; "$" ends it.
//   fake_ovixman --kill-by-name NAME    KillProcessesByName(NAME) with its own
//       folder as the program folder, then prints "alive".
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "platform/ipc/LocalMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() == 3 && Args[1] == "--kill-by-name") {
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(QCoreApplication::applicationDirPath() + '/'));
        KillProcessesByName(WideToAnsi(Args[2]));
        std::printf("alive\n");
        return 0;
    }
    if (Args.size() != 3)
        return 2;
    QFile Log(QDir(qEnvironmentVariable("OVIX_FAKE_LOG_DIR")).filePath(Args[1] + ".log"));
    if (!Log.open(QIODevice::Append | QIODevice::Text))
        return 3;
    auto Write = [&Log](const QByteArray &Line) {
        Log.write(Line + '\n');
        Log.flush();
    };
    Write("start:" + Args[2].toUtf8());
    TLocalMessageServer Server;
    Server.OnMessage = [&](const QByteArray &Text) {
        if (Text.isEmpty())
            return 0;
        Write("msg:" + Text);
        if (Text == "$")
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return Text == "two" ? 2 : 1;
    };
    if (!Server.Listen(Args[1]))
        return 4;
    return App.exec();
}

#pragma once
// Programs that need a real X screen (probes) run on a server of their own.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs Probe with Arguments on an X server of its own (Xvfb, Screen as
// "WxHxDepth"); its exit code, or -1 when the server or the probe did not
// run. Errors gets the probe's error output. Bounded waits: a stuck probe is
// killed.
inline int RunOnOwnXServer(const QString &Probe, const QStringList &Arguments, QString &Errors,
                           const QString &Screen = QStringLiteral("320x240x24"))
{
    QProcess Server;
    Server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), Screen, QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!Server.waitForStarted()) {
        Errors = QStringLiteral("Xvfb is needed");
        return -1;
    }
    // Xvfb writes its display number once it accepts clients.
    QByteArray Number;
    while (!Number.contains('\n') && Server.waitForReadyRead(60000))
        Number += Server.readAllStandardOutput();
    int Result = -1;
    if (Number.trimmed().isEmpty()) {
        Errors = QStringLiteral("Xvfb gave no display number");
    } else {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(Number.trimmed()));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The desktop libraries of the X platform keep memory to the end: not the probe's to answer for.
        Env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess Run;
        Run.setProcessEnvironment(Env);
        Run.start(Probe, Arguments);
        if (Run.waitForFinished(120000)) {
            Result = Run.exitStatus() == QProcess::NormalExit ? Run.exitCode() : -1;
        } else {
            Run.kill();
            Run.waitForFinished(5000);
        }
        Errors = QString::fromLocal8Bit(Run.readAllStandardError());
        if (Result < 0)
            Errors += QStringLiteral("\n(the probe did not end by itself)");
    }
    Server.terminate();
    if (!Server.waitForFinished(10000))
        Server.kill();
    return Result;
}

#pragma once
// The quick viewer started as main() starts it, with a small picture, up to the
// first paint of that picture (OVIX_STARTUP_TRACE=quit): what its start does
// with what killed runs left, in this test program's home and cache folders.
// Needs OVIX_QVIEW_PROGRAM.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>

// Its exit code, -1 when it did not end by itself; Folder holds the picture
// and the viewer's own runtime folder.
inline int StartQuickViewer(const QString &Folder)
{
    const QString Picture = Folder + "/start.bmp", Runtime = Folder + "/run";
    QDir().mkpath(Runtime);
    QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QImage Small(8, 8, QImage::Format_RGB32);
    Small.fill(Qt::gray);
    if (!QFileInfo::exists(Picture) && !Small.save(Picture, "BMP"))
        return -1;
    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_RUNTIME_DIR", Runtime);
    Env.insert("OVIX_STARTUP_TRACE", "quit");
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Program.setProcessEnvironment(Env);
    Program.setStandardErrorFile(QProcess::nullDevice());
    Program.start(OVIX_QVIEW_PROGRAM, {Picture});
    if (!Program.waitForFinished(120000)) {
        Program.kill();
        Program.waitForFinished(10000);
        return -1;
    }
    return Program.exitStatus() == QProcess::NormalExit ? Program.exitCode() : -1;
}

#pragma once
// OvixMan's start-up: the job its command line asks for, and what runs after
// the job's window has closed. main() and the tests go through here.
#include "updater/uManCommand.h"
#include "updater/uUpdateTrust.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

class TfmBlank;
class TfmMan;
class TfmUpdate;

struct TManRun {
    TManCommand Command;
    QPointer<TfmUpdate> Update;
    QPointer<TfmBlank> Blank;
    QPointer<TfmMan> Wait;
    // The message loop runs (a job's window is up).
    bool RunLoop = false;
    // The program's exit status: 2 for a refused command line.
    int ExitCode = 0;
    // Filled when the job's window closes: the new copy of this program to put
    // in place, with the hash it must have then.
    std::shared_ptr<TVerifiedFile> OwnNewCopy = std::make_shared<TVerifiedFile>();
};

// ProgramFolder with a trailing '/'; Input gives the silent updater's login.
// The windows delete themselves when they close and then quit the loop.
// The usage text "--help" (or "-h") prints on standard output; the program
// then ends. A refused command line says why on Errors.
QString OvixManHelpText();
// What a refused command line prints.
QString OvixManRefusalText(const TManCommand &Command);
TManRun StartOvixMan(const QStringList &Args, const QString &ProgramFolder, std::FILE *Input,
                     std::FILE *Errors = stderr);
// After the loop: a new copy of this program goes in place of ProgramFile.
void FinishOvixMan(const TManRun &Run, const QString &ProgramFile);

#pragma once
// Runs an outside program (an oracle installed by tools/setup.sh) in tests.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

// The program's standard output; a failure of the test when it does not run or
// ends with an error.
inline std::string RunTool(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    EXPECT_TRUE(P.waitForFinished(60000) && P.exitCode() == 0) << Program.toStdString() << " failed";
    return P.readAllStandardOutput().toStdString();
}

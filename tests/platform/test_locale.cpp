// The programs' locale set-up: Qt reads the Chinese locale (file dialog dates,
// month names) whatever the user's locale, even where Qt's libraries read the
// locale before main, and programs started later get the user's LC_ALL back.
#include "platform/forms/QtTranslation.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTreeView>
#include <gtest/gtest.h>

namespace platform_test_locale {

TEST(ChineseLocale, QtReadsItAndStartedProgramsGetTheUsersLocale)
{
    struct Case {
        const char *LcAll; // nullptr: not set
        const char *Lang;
        const char *Printed;
    };
    // Started once wherever the environment holds an entry to set before the
    // libraries start; with neither LC_ALL nor LANG, started again.
    const Case Cases[] = {
        {nullptr, "C.UTF-8", "zh_CN - C.UTF-8 once"},
        {"C", "C.UTF-8", "zh_CN C C.UTF-8 once"},
        {"en_US.UTF-8", nullptr, "zh_CN en_US.UTF-8 - once"},
        {"", "de_DE.UTF-8", "zh_CN  de_DE.UTF-8 once"},
        {nullptr, "zh_CN.UTF-8", "zh_CN - zh_CN.UTF-8 once"},
        {nullptr, nullptr, "zh_CN - - again"},
    };
    for (const Case &C : Cases) {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.remove(QStringLiteral("LC_ALL"));
        Env.remove(QStringLiteral("LANG"));
        Env.remove(QStringLiteral("OVIX_USER_LC_ALL"));
        if (C.LcAll)
            Env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(C.LcAll));
        if (C.Lang)
            Env.insert(QStringLiteral("LANG"), QString::fromLatin1(C.Lang));
        QProcess Probe;
        Probe.setProcessEnvironment(Env);
        Probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Probe.start(QStringLiteral(OVIX_LOCALE_PROBE), QStringList());
        ASSERT_TRUE(Probe.waitForFinished(120000));
        EXPECT_EQ(Probe.exitCode(), 0);
        EXPECT_EQ(Probe.readAllStandardOutput().trimmed(), QByteArray(C.Printed)) << C.Printed;
    }
}

// Qt's own file dialogs show the whole date and time in their detail view.
TEST(ChineseLocale, FileDialogsShowTheWholeDate)
{
    const TQtChineseTexts Texts;
    QFileDialog Dialog(nullptr, QStringLiteral("选择"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setViewMode(QFileDialog::Detail);
    auto *Tree = Dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(Tree, nullptr);
    Tree->header()->resizeSection(3, 40);
    Dialog.show();
    const QString Date =
        QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    EXPECT_GT(Tree->header()->sectionSize(3), Tree->fontMetrics().horizontalAdvance(Date));
    Dialog.hide();
}

} // namespace platform_test_locale

// The programs' locale set-up: Qt reads the Chinese locale (file dialog dates,
// month names) whatever the user's locale, even where Qt's libraries read the
// locale before main, and programs started later get the user's LC_ALL back.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace platform_test_locale {

TEST(ChineseLocale, QtReadsItAndStartedProgramsGetTheUsersLocale)
{
    struct Case {
        const char *LcAll; // nullptr: not set
        const char *Lang;
        const char *Printed;
    };
    const Case Cases[] = {
        {nullptr, "C.UTF-8", "zh_CN -"},
        {"C", "C.UTF-8", "zh_CN C"},
        {"en_US.UTF-8", nullptr, "zh_CN en_US.UTF-8"},
        {nullptr, "zh_CN.UTF-8", "zh_CN -"},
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
        EXPECT_EQ(Probe.readAllStandardOutput().trimmed(), QByteArray(C.Printed)) << (C.LcAll ? C.LcAll : C.Lang);
    }
}

} // namespace platform_test_locale

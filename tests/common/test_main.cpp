// Shared main of every test executable: a QApplication (offscreen in CI) and GoogleTest.
#include "tests/common/HangWatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Windows that hold the embedded web view start the engine: no sandbox
    // (tests may run as root), no GPU, shared GL contexts.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Every test program has its own home and XDG folders, whatever the
    // environment holds: settings, the registry store, the cache's journals
    // and aliases, the trash and the programs' local message sockets (test
    // programs running side by side must not see each other's windows) never
    // reach the user's own.
    QTemporaryDir Home;
    if (!Home.isValid()) {
        std::fputs("test_main: no temporary folder for HOME and XDG folders\n", stderr);
        return 1;
    }
    // A test that runs its own program as a child hands it the folders it chose
    // (OVIX_TEST_CHILD_FOLDERS set): those given are kept.
    const bool Child = qEnvironmentVariableIsSet("OVIX_TEST_CHILD_FOLDERS");
    const auto Given = [Child](const char *Name) { return Child && !qEnvironmentVariableIsEmpty(Name); };
    const QByteArray HomeBytes = QFile::encodeName(Home.path());
    if (!Given("HOME"))
        qputenv("HOME", HomeBytes);
    const char *const Own[][2] = {{"XDG_CONFIG_HOME", "/config"}, {"XDG_CACHE_HOME", "/cache"},
                                  {"XDG_DATA_HOME", "/data"},     {"XDG_STATE_HOME", "/state"},
                                  {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto &[Name, Leaf] : Own) {
        if (Given(Name))
            continue;
        const QByteArray Folder = HomeBytes + Leaf;
        const QString Path = QFile::decodeName(Folder);
        if (!QDir().mkpath(Path) ||
            !QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            std::fprintf(stderr, "test_main: cannot make %s\n", Folder.constData());
            return 1;
        }
        qputenv(Name, Folder);
    }
    // The suite runs many programs at once: page scripts may answer slowly.
    if (qEnvironmentVariableIsEmpty("OVIX_WEB_SCRIPT_WAIT_MS"))
        qputenv("OVIX_WEB_SCRIPT_WAIT_MS", "30000");
#ifdef OVIX_WEB_MODULE_FILE
    if (qEnvironmentVariableIsEmpty("OVIX_WEB_MODULE"))
        qputenv("OVIX_WEB_MODULE", OVIX_WEB_MODULE_FILE);
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    StartHangWatch();
    const int Result = RUN_ALL_TESTS();
    HangWatchExiting();
    return Result;
}

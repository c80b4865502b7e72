// Shared main of every test executable: a QApplication (offscreen in CI) and GoogleTest.
#include "tests/common/HangWatch.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Windows that hold the embedded web view start the engine: no sandbox
    // (tests may run as root), no GPU, shared GL contexts.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Settings and the registry store of a test stay in its own folder, never the user's.
    QTemporaryDir Config;
    if (Config.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config.path()));
    // So do the cache's name aliases.
    QTemporaryDir Cache;
    if (Cache.isValid() && qEnvironmentVariableIsEmpty("XDG_CACHE_HOME"))
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache.path()));
    // The programs' local message sockets live in the runtime folder: test
    // programs running side by side must not see each other's windows there.
    QTemporaryDir Runtime;
    if (Runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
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

#pragma once
// The web engine offscreen: no sandbox (tests may run as root), no GPU.
// Set before the test's QApplication exists.
#include <QCoreApplication>
#include <QtGlobal>

struct TWebTestEnv {
    TWebTestEnv()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
};

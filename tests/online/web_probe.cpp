// Starts as Ovix starts (no GL share context, no web engine before the
// application), then shows one page through the web engine module and prints
// "loaded-before=0|1", whether a shared GL context was made for the engine, the
// page's text and the colour at the foot of its capture.
#include "platform/web/WebView.h"

#include <QApplication>
#include <QColor>
#include <QOpenGLContext>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QApplication App(argc, argv);
    std::printf("loaded-before=%d\n", WebEngineModuleLoaded() ? 1 : 0);
    TWebView View;
    View.resize(240, 160);
    View.show();
    std::printf("shared-gl=%d\n", QOpenGLContext::globalShareContext() ? 1 : 0);
    if (!View.HasEngine()) {
        std::printf("no engine\n");
        return 2;
    }
    View.Navigate(QStringLiteral("data:text/html,<html><body style='margin:0;background:%2300c000'>"
                                 "<p id='t'>page shown</p></body></html>"));
    QVariant Text;
    QImage Capture;
    if (!View.WaitLoaded(60000) || !View.RunScript(QStringLiteral("document.getElementById('t').textContent"), Text) ||
        !View.CapturePage(Capture, 30000))
        return 3;
    std::printf("text=%s\ncolour=%s\n", qPrintable(Text.toString()),
                qPrintable(Capture.pixelColor(Capture.width() / 2, Capture.height() - 2).name()));
    // The engine's threads are not wound down for a probe.
    std::fflush(nullptr);
    _exit(0);
}

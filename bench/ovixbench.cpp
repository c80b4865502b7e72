// Times the suite's own operations on files named on the command line.
#include "bench/ovixbench.h"

#include "codecs/pxformats.h"
#include "core/uZyGlobal.h"

#include <QGuiApplication>
#ifndef OVIXBENCH_NO_GUI
#include "platform/forms/QtTranslation.h"
#include <QApplication>
#endif
#include <algorithm>
#include <cstdio>

namespace ovixbench {

std::vector<Command> &Commands()
{
    static std::vector<Command> commands;
    return commands;
}

void TimeIt(const std::string &label, int repeat, const std::function<void()> &fn)
{
    using clock = std::chrono::steady_clock;
    double best = 1e300, total = 0;
    for (int i = 0; i < std::max(1, repeat); ++i) {
        auto t0 = clock::now();
        fn();
        double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("%s: best %.3f ms, mean %.3f ms over %d runs\n", label.c_str(), best,
                total / std::max(1, repeat), std::max(1, repeat));
}

QString TakeOption(QStringList &args, const QString &name, const QString &def)
{
    int i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return def;
    QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

} // namespace ovixbench

static void Usage()
{
    std::fprintf(stderr, "usage: ovixbench COMMAND ARGS... [--repeat N]\n");
    for (const auto &c : ovixbench::Commands())
        std::fprintf(stderr, "  ovixbench %s %s\n", c.Name, c.Usage);
}

int main(int argc, char **argv)
{
    // Every command runs as the programs run: a GUI application (offscreen
    // when no platform is named: text in metafiles needs the font database),
    // the program's paths and the codecs registered.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef OVIXBENCH_NO_GUI
    QGuiApplication app(argc, argv);
#else
    UseChineseSystemLocale(nullptr);
    QApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("Ovix"));
    InitGlobalPaths();
    PxCodecStartup();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        Usage();
        return 2;
    }
    QString name = args.takeFirst();
    for (const auto &c : ovixbench::Commands())
        if (name == QLatin1String(c.Name))
            return c.Run(args);
    Usage();
    return 2;
}

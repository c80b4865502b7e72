// Code-page conversion: GBK bytes of a file to UTF-16 and back.
#include "bench/ovixbench.h"
#include "platform/rtl/AnsiString.h"

#include <QFile>
#include <cstdio>

static int RunGbk(const QStringList &argsIn)
{
    QStringList args = argsIn;
    int repeat = ovixbench::TakeOption(args, "--repeat", "5").toInt();
    QString out = ovixbench::TakeOption(args, "--out");
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench gbk FILE [--out OUT.utf16] [--repeat N]\n");
        return 2;
    }
    QFile f(args[0]);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[0]));
        return 1;
    }
    QByteArray bytes = f.readAll();
    AnsiString text(bytes.constData(), size_t(bytes.size()));
    QString wide;
    ovixbench::TimeIt("gbk->utf16", repeat, [&] { wide = AnsiToWide(text); });
    AnsiString back;
    ovixbench::TimeIt("utf16->gbk", repeat, [&] { back = WideToAnsi(wide); });
    if (!out.isEmpty()) {
        QFile o(out);
        if (!o.open(QIODevice::WriteOnly))
            return 1;
        o.write(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    }
    return 0;
}

OVIXBENCH_COMMAND("gbk", "FILE [--out OUT.utf16]", RunGbk);

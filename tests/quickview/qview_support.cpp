#include "qview_support.h"

#include "codecs/pxformats.h"
#include "core/uZyImageSave.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"

#include <QDataStream>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

void Fill(TBitmap &B, int W, int H, QColor C)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
        uint8_t *Row = B.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            Row[x * 3] = uint8_t(C.blue());
            Row[x * 3 + 1] = uint8_t(C.green());
            Row[x * 3 + 2] = uint8_t((C.red() + x) & 255);
        }
    }
}

} // namespace

void QuickViewTestStartup()
{
    static const bool Done = [] {
        PxCodecStartup();
        RegisterGifPicture();
        RegisterPngPicture();
        return true;
    }();
    (void)Done;
}

void WriteJpeg(const QString &FileName, int W, int H, QColor Color)
{
    QuickViewTestStartup();
    TBitmap B;
    Fill(B, W, H, Color);
    ASSERT_TRUE(SavePictureFile(B, FileName, 80, QString(), 5, 0, 0)) << FileName.toStdString();
}

void WritePng(const QString &FileName, int W, int H, QColor Color)
{
    QuickViewTestStartup();
    TBitmap B;
    Fill(B, W, H, Color);
    ASSERT_TRUE(SavePictureFile(B, FileName, -1, QString(), 5, 0, 0)) << FileName.toStdString();
}

QByteArray ReadBytes(const QString &FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteZip(const QString &FileName, const QList<QPair<QString, QByteArray>> &Entries)
{
    QByteArray Out, Central;
    auto Le = [](QByteArray &A, quint32 V, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            A.append(char((V >> (8 * i)) & 0xFF));
    };
    const quint32 DosTime = (0u << 11) | (0u << 5), DosDate = ((2020u - 1980u) << 9) | (1u << 5) | 1u;
    for (const auto &[Name, Data] : Entries) {
        const QByteArray N = Name.toUtf8();
        const quint32 Crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(Data.constData()), uInt(Data.size())));
        const quint32 Offset = quint32(Out.size());
        Le(Out, 0x04034b50, 4); Le(Out, 20, 2); Le(Out, 0x0800, 2); Le(Out, 0, 2);
        Le(Out, DosTime, 2); Le(Out, DosDate, 2); Le(Out, Crc, 4);
        Le(Out, quint32(Data.size()), 4); Le(Out, quint32(Data.size()), 4);
        Le(Out, quint32(N.size()), 2); Le(Out, 0, 2);
        Out += N;
        Out += Data;
        Le(Central, 0x02014b50, 4); Le(Central, 20, 2); Le(Central, 20, 2); Le(Central, 0x0800, 2);
        Le(Central, 0, 2); Le(Central, DosTime, 2); Le(Central, DosDate, 2); Le(Central, Crc, 4);
        Le(Central, quint32(Data.size()), 4); Le(Central, quint32(Data.size()), 4);
        Le(Central, quint32(N.size()), 2); Le(Central, 0, 2); Le(Central, 0, 2); Le(Central, 0, 2);
        Le(Central, 0, 2); Le(Central, 0, 4); Le(Central, Offset, 4);
        Central += N;
    }
    const quint32 CentralOffset = quint32(Out.size());
    Out += Central;
    Le(Out, 0x06054b50, 4); Le(Out, 0, 2); Le(Out, 0, 2);
    Le(Out, quint32(Entries.size()), 2); Le(Out, quint32(Entries.size()), 2);
    Le(Out, quint32(Central.size()), 4); Le(Out, CentralOffset, 4); Le(Out, 0, 2);
    QFile F(FileName);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Out);
}

bool WaitUntil(const std::function<bool()> &Done, int Ms)
{
    QEventLoop Loop;
    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    Tick.start(5);
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    if (!Done())
        Loop.exec();
    return Done();
}

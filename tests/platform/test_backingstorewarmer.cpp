#include "platform/forms/BackingStoreWarmer.h"

#include <QBackingStore>
#include <QColor>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

class TSolidWindow : public QWidget {
public:
    int Paints = 0;

    // Shows the window and waits (bounded) for its first paint.
    bool ShowPainted()
    {
        QEventLoop Loop;
        FPainted = [&] { Loop.quit(); };
        show();
        QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
        if (Paints == 0)
            Loop.exec();
        FPainted = nullptr;
        return Paints > 0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++Paints;
        QPainter(this).fillRect(rect(), QColor(0x20, 0xA0, 0x40));
        if (FPainted)
            FPainted();
    }

private:
    std::function<void()> FPainted;
};

// A store warmed for a larger size: the window's first paint fills the store
// at the window's own size, the thread done before it.
TEST(BackingStoreWarmer, AWindowShownSmallerThanWarmedPaintsWhole)
{
    TSolidWindow W;
    W.resize(320, 200);
    W.winId();
    TBackingStoreWarmer Warmer(W.backingStore(), QSize(640, 480), {&W, W.windowHandle()});
    ASSERT_TRUE(W.ShowPainted());
    QPaintDevice *Device = W.backingStore()->paintDevice();
    ASSERT_EQ(Device->devType(), int(QInternal::Image));
    const QImage &Store = *static_cast<const QImage *>(Device);
    const QSize Size = W.size() * W.devicePixelRatio();
    ASSERT_GE(Store.width(), Size.width());
    ASSERT_GE(Store.height(), Size.height());
    for (const QPoint P : {QPoint(0, 0), QPoint(Size.width() - 1, 0), QPoint(0, Size.height() - 1),
                           QPoint(Size.width() - 1, Size.height() - 1)})
        EXPECT_EQ(Store.pixelColor(P).rgb(), QColor(0x20, 0xA0, 0x40).rgb()) << P.x() << "," << P.y();
}

// Nothing to warm: no store, or no size.
TEST(BackingStoreWarmer, NoStoreOrNoSizeWarmsNothing)
{
    TSolidWindow W;
    W.winId();
    TBackingStoreWarmer NoStore(nullptr, QSize(64, 64), {&W});
    TBackingStoreWarmer NoSize(W.backingStore(), QSize(), {&W});
    NoStore.Finish();
    NoSize.Finish();
    EXPECT_TRUE(W.ShowPainted());
}

} // namespace

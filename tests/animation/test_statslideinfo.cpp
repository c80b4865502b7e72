// The preparation prompt: its texts, the auto-close timer, and the cancel
// button whose flag a collecting worker sees.
#include "animation/ui/uStatSlideInfo.h"
#include "animation/uSlideConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Runs the deferred deletes so a freed window is really gone.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class StatSlideInfo : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseStatSlideInfo();
        FlushDeletes();
        SlideCancelled = false;
    }
};

} // namespace

TEST_F(StatSlideInfo, CountingPromptShowsTheDefaultTexts)
{
    SlideCancelled = true;
    ShowCountingPrompt();
    TfmStatSlideInfo *W = StatSlideInfoWindow();
    ASSERT_NE(W, nullptr);
    EXPECT_FALSE(SlideCancelled.load());  // cleared when the window is made
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(W->Caption(), QStringLiteral("Ovix提示信息"));
    EXPECT_EQ(W->Label1->text(),
              QStringLiteral("正在统计播放的图片信息，请稍候。。。\r\n\r\n按“取消”按钮将取消幻灯片播放。"));
    EXPECT_EQ(W->Button1->text(), QStringLiteral("取消(&C)"));
    EXPECT_TRUE(W->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(W->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(W->Timer1->isActive());
}

TEST_F(StatSlideInfo, AutoCloseArmsTheTimerAndItFreesTheWindow)
{
    ShowStatSlideInfo(QStringLiteral("正在上传图片"), QStringLiteral("关闭"), true);
    QPointer<TfmStatSlideInfo> W = StatSlideInfoWindow();
    ASSERT_TRUE(W);
    EXPECT_EQ(W->Label1->text(), QStringLiteral("正在上传图片"));
    EXPECT_EQ(W->Button1->text(), QStringLiteral("关闭"));
    EXPECT_TRUE(W->Timer1->isActive());
    EXPECT_EQ(W->Timer1->interval(), 2000);
    W->Timer1Timer();
    EXPECT_EQ(StatSlideInfoWindow(), nullptr);
    FlushDeletes();
    EXPECT_FALSE(W);
    EXPECT_FALSE(SlideCancelled.load());
}

TEST_F(StatSlideInfo, ShownAgainTheWindowIsReusedAndKeepsItsTexts)
{
    ShowStatSlideInfo(QStringLiteral("第一"), QStringLiteral("取消(&C)"), true);
    TfmStatSlideInfo *First = StatSlideInfoWindow();
    ShowStatSlideInfo(QStringLiteral("第二"), QStringLiteral("取消(&C)"), false);
    EXPECT_EQ(StatSlideInfoWindow(), First);
    EXPECT_FALSE(First->Timer1->isActive());  // stays until closed
    ShowCountingPrompt();
    EXPECT_EQ(StatSlideInfoWindow(), First);
    EXPECT_EQ(First->Label1->text(), QStringLiteral("第二"));
    CloseStatSlideInfo();
    EXPECT_EQ(StatSlideInfoWindow(), nullptr);
    CloseStatSlideInfo();  // nothing to close
}

TEST_F(StatSlideInfo, CancelButtonAndEscSetTheFlag)
{
    ShowCountingPrompt();
    StatSlideInfoWindow()->Button1->click();
    EXPECT_TRUE(SlideCancelled.load());
    EXPECT_EQ(StatSlideInfoWindow(), nullptr);
    FlushDeletes();

    ShowCountingPrompt();
    EXPECT_FALSE(SlideCancelled.load());
    auto *Esc = StatSlideInfoWindow()->findChild<QShortcut *>();
    ASSERT_NE(Esc, nullptr);
    EXPECT_EQ(Esc->key(), QKeySequence(Qt::Key_Escape));
    emit Esc->activated();
    EXPECT_TRUE(SlideCancelled.load());
    EXPECT_EQ(StatSlideInfoWindow(), nullptr);
}

// A collection on a worker thread stops at the next entry after the user
// presses the prompt's cancel button on the main thread.
TEST_F(StatSlideInfo, CancelStopsACollectionOnAWorker)
{
    QTemporaryDir Dir;
    for (int I = 0; I < 40; ++I) {
        QFile F(Dir.filePath(QStringLiteral("p%1.jpg").arg(I)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    ShowCountingPrompt();

    std::mutex Lock;
    std::condition_variable Changed;
    bool Started = false, Clicked = false;
    TStringList List;
    std::thread Worker([&] {
        CollectFolderPictures(Dir.path(), List, false, [&] {
            std::unique_lock L(Lock);
            if (Started)
                return;
            Started = true;
            Changed.notify_all();
            Changed.wait_for(L, std::chrono::seconds(20), [&] { return Clicked; });
        });
    });
    {
        std::unique_lock L(Lock);
        EXPECT_TRUE(Changed.wait_for(L, std::chrono::seconds(20), [&] { return Started; }));
    }
    StatSlideInfoWindow()->Button1->click();
    {
        std::lock_guard L(Lock);
        Clicked = true;
    }
    Changed.notify_all();
    Worker.join();
    EXPECT_TRUE(SlideCancelled.load());
    EXPECT_EQ(List.Count(), 1);
}

#pragma once
// Counts the opens of one file through inotify.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

// Counts the opens of one file while it lives.
class TOpenCounter {
public:
    explicit TOpenCounter(const QString &FileName)
    {
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd >= 0)
            // Reads and closes keep the kernel from merging opens that follow each other.
            inotify_add_watch(FFd, QFile::encodeName(FileName).constData(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE);
    }
    ~TOpenCounter()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Valid() const { return FFd >= 0; }
    int Handle() const { return FFd; }
    // The opens since the last call (the kernel queued them as they happened).
    int Take()
    {
        int Count = 0;
        alignas(inotify_event) char Buffer[4096];
        for (;;) {
            const ssize_t N = ::read(FFd, Buffer, sizeof Buffer);
            if (N <= 0)
                break;
            for (ssize_t At = 0; At < N;) {
                const auto *E = reinterpret_cast<const inotify_event *>(Buffer + At);
                Count += (E->mask & IN_OPEN) != 0;
                EXPECT_EQ(E->mask & IN_Q_OVERFLOW, 0u);
                At += ssize_t(sizeof(inotify_event) + E->len);
            }
        }
        return Count;
    }

private:
    int FFd = -1;
};

#pragma once
// A full disk for the code under test: while an object lives, every write of
// this process past Bytes in one file fails with EFBIG (the process's file size
// limit) instead of raising SIGXFSZ. Works unprivileged, in CI as root too.
#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        struct sigaction Ignore {};
        Ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &Ignore, &FOldAction);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit Small = FOld;
        Small.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Small);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        sigaction(SIGXFSZ, &FOldAction, nullptr);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FOld{};
    struct sigaction FOldAction {};
};

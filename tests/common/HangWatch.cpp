#include "tests/common/HangWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define OVIX_HANG_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVIX_HANG_SANITIZER 1
#endif
#endif
#ifdef OVIX_HANG_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using TClock = std::chrono::steady_clock;

struct THangState {
    std::mutex Lock;
    std::string What; // the running case, "the exit", or empty between cases
    TClock::time_point Since;
    pthread_t Main{};
    int LimitS = 240;
};

// Never destroyed: the watching thread outlives main().
THangState &HangState()
{
    static auto *Value = new THangState;
    return *Value;
}

std::atomic<bool> StackPrinted{false};

// A signal nothing else in the test programs uses.
int StackSignal()
{
    return SIGRTMIN + 5;
}

void PrintStack(int)
{
#ifdef OVIX_HANG_SANITIZER
    __sanitizer_print_stack_trace();
#else
    void *Frames[64];
    const int Count = backtrace(Frames, 64);
    backtrace_symbols_fd(Frames, Count, STDERR_FILENO);
#endif
    StackPrinted = true;
}

void WatchForHangs()
{
    THangState &W = HangState();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string What;
        long Seconds = 0;
        {
            std::lock_guard<std::mutex> Guard(W.Lock);
            if (W.What.empty())
                continue;
            Seconds = long(std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - W.Since).count());
            if (Seconds < W.LimitS)
                continue;
            What = W.What;
        }
        std::fprintf(stderr, "\n[  HUNG    ] %s: still running after %ld s; the main thread stands here:\n", What.c_str(),
                     Seconds);
        std::fflush(stderr);
        pthread_kill(W.Main, StackSignal());
        for (int I = 0; I < 50 && !StackPrinted; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::fflush(stderr);
        // The runner's time-out ends the program.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// The parent of the process whose /proc folder is Base; 0 when unknown.
int ParentOf(const std::string &Base)
{
    FILE *Stat = std::fopen((Base + "/stat").c_str(), "r");
    if (!Stat)
        return 0;
    char Line[512] = {};
    const bool Read = std::fgets(Line, sizeof Line, Stat) != nullptr;
    std::fclose(Stat);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const char *Close = Read ? std::strrchr(Line, ')') : nullptr;
    char State = 0;
    int Parent = 0;
    return Close && std::sscanf(Close + 1, " %c %d", &State, &Parent) == 2 ? Parent : 0;
}

// The processes besides this one that hold the write end of Fd's pipe: a runner
// waits for the pipe to close, so one of them left running keeps it waiting.
std::vector<std::string> PipeHolders(int Fd)
{
    struct stat Own {};
    if (fstat(Fd, &Own) != 0 || !S_ISFIFO(Own.st_mode))
        return {};
    const std::string Pipe = "pipe:[" + std::to_string(Own.st_ino) + "]";
    std::vector<std::string> Holders;
    DIR *Proc = opendir("/proc");
    if (!Proc)
        return {};
    while (const dirent *Entry = readdir(Proc)) {
        const int Pid = std::atoi(Entry->d_name);
        if (Pid <= 0 || Pid == getpid())
            continue;
        const std::string Base = std::string("/proc/") + Entry->d_name;
        // This program's own children end with it (the web engine's helpers do).
        if (ParentOf(Base) == getpid())
            continue;
        DIR *Fds = opendir((Base + "/fd").c_str());
        if (!Fds)
            continue;
        bool Holds = false;
        while (const dirent *F = readdir(Fds)) {
            char Target[64] = {};
            const std::string Link = Base + "/fd/" + F->d_name;
            if (readlink(Link.c_str(), Target, sizeof Target - 1) <= 0 || Pipe != Target)
                continue;
            // Only a writing end keeps the pipe open for the reader.
            FILE *Info = std::fopen((Base + "/fdinfo/" + F->d_name).c_str(), "r");
            char Line[128];
            while (Info && std::fgets(Line, sizeof Line, Info))
                if (std::strncmp(Line, "flags:", 6) == 0 && (std::strtol(Line + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY)
                    Holds = true;
            if (Info)
                std::fclose(Info);
        }
        closedir(Fds);
        if (!Holds)
            continue;
        std::string Command;
        if (FILE *Cmd = std::fopen((Base + "/cmdline").c_str(), "r")) {
            int C;
            while ((C = std::fgetc(Cmd)) != EOF && Command.size() < 200)
                Command += C ? char(C) : ' ';
            std::fclose(Cmd);
        }
        Holders.push_back(std::to_string(Pid) + " " + Command);
    }
    closedir(Proc);
    return Holders;
}

// At exit: names the programs this one started on their own that still hold
// its output (after a short grace for those ending with it).
void ReportPipeHolders()
{
    std::vector<std::string> Holders;
    for (int Round = 0; Round < 20; ++Round) {
        Holders = PipeHolders(STDERR_FILENO);
        for (const std::string &H : PipeHolders(STDOUT_FILENO))
            Holders.push_back(H);
        if (Holders.empty())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const std::string &H : Holders)
        std::fprintf(stderr, "[  HELD    ] the test's output is still held open by process %s\n", H.c_str());
    std::fflush(stderr);
}

class THangListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &Info) override
    {
        std::lock_guard<std::mutex> Guard(HangState().Lock);
        HangState().What = std::string(Info.test_suite_name()) + "." + Info.name();
        HangState().Since = TClock::now();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        std::lock_guard<std::mutex> Guard(HangState().Lock);
        HangState().What.clear();
    }
};

} // namespace

void StartHangWatch()
{
    THangState &W = HangState();
    W.Main = pthread_self();
    if (const char *Limit = std::getenv("OVIX_TEST_CASE_LIMIT_S"); Limit && std::atoi(Limit) > 0)
        W.LimitS = std::atoi(Limit);
    struct sigaction Action;
    std::memset(&Action, 0, sizeof Action);
    Action.sa_handler = PrintStack;
    sigemptyset(&Action.sa_mask);
    sigaction(StackSignal(), &Action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new THangListener);
    std::thread(WatchForHangs).detach();
    std::atexit(ReportPipeHolders);
}

void HangWatchExiting()
{
    std::lock_guard<std::mutex> Guard(HangState().Lock);
    HangState().What = "the exit after the tests";
    HangState().Since = TClock::now();
}

// Times a program from its launch until a picture shows on the X screen: the bench pictures
// carry a solid block of one colour at their centre, and the screen's centre is read until
// it holds that colour. The program's whole process group is then ended, so its quit is
// never counted.
//
//   ovixpoll --colour RRGGBB [--tolerance N] [--box N] [--timeout S] [--interval-us N] -- CMD ARGS...
//   ovixpoll --colour RRGGBB --may-exit -- CMD ARGS...   (CMD hands the picture to another program)
//   ovixpoll --colour RRGGBB --wait                      (no command: wait until the colour shows)
//   ovixpoll --colour RRGGBB --peak -- CMD ARGS...
//
// Prints the milliseconds from the launch (or the call, with --wait) to the first read that
// holds the colour. With --peak the command is left running until its process group has gone
// idle (under 4 % of a core over half a second) and a second line "peak N MB (idle at T ms)"
// gives the largest peak resident memory of the group's processes. --changes tells on stderr
// each colour the centre shows, with its time (a window's background before the picture...).
// Exit status: 0 seen; 1 time-out or the command failed; 2 usage or no display; 3 the colour
// showed before the launch.
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    uint8_t rgb[3] = {0, 0, 0};
    bool haveColour = false;
    int tolerance = 32;
    int box = 8;
    double timeoutS = 60;
    int intervalUs = 1000;
    bool mayExit = false;
    bool waitOnly = false;
    bool peak = false;
    bool changes = false;
    std::vector<char *> argv;
};

int Usage(const char *why)
{
    std::fprintf(stderr, "ovixpoll: %s\n"
                         "usage: ovixpoll --colour RRGGBB [--tolerance N] [--box N] [--timeout S]\n"
                         "                [--interval-us N] [--may-exit] [--peak] [--changes]\n"
                         "                (-- CMD ARGS... | --wait)\n",
                 why);
    return 2;
}

bool ParseColour(const char *s, uint8_t rgb[3])
{
    if (*s == '#')
        ++s;
    if (std::strlen(s) != 6)
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(s, &end, 16);
    if (*end)
        return false;
    rgb[0] = uint8_t(v >> 16);
    rgb[1] = uint8_t(v >> 8);
    rgb[2] = uint8_t(v);
    return true;
}

// Reads the box at the screen's centre; true when every pixel is within the tolerance.
class CentreReader {
public:
    bool Open(const Options &o)
    {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        root_ = screen->root;
        const xcb_visualtype_t *visual = nullptr;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual) {
                    visual = v.data;
                    break;
                }
        if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
            return Fail("the root window is not true colour");
        int bpp = 0;
        const xcb_setup_t *setup = xcb_get_setup(conn_);
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == screen->root_depth)
                bpp = f.data->bits_per_pixel;
        if (bpp != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return Fail("only 32-bit little-endian pixels are read");
        masks_[0] = visual->red_mask;
        masks_[1] = visual->green_mask;
        masks_[2] = visual->blue_mask;
        box_ = std::max(1, std::min<int>(o.box, std::min(screen->width_in_pixels, screen->height_in_pixels)));
        x_ = int16_t((screen->width_in_pixels - box_) / 2);
        y_ = int16_t((screen->height_in_pixels - box_) / 2);
        std::memcpy(rgb_, o.rgb, 3);
        tolerance_ = o.tolerance;
        return true;
    }
    ~CentreReader()
    {
        if (conn_)
            xcb_disconnect(conn_);
    }
    // -1 when the read failed; seen: the colour of the box's middle pixel.
    int Holds(std::string *seen = nullptr)
    {
        xcb_get_image_cookie_t c = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x_, y_,
                                                 uint16_t(box_), uint16_t(box_), ~0u);
        xcb_get_image_reply_t *r = xcb_get_image_reply(conn_, c, nullptr);
        if (!r)
            return -1;
        const uint8_t *data = xcb_get_image_data(r);
        int n = xcb_get_image_data_length(r) / 4;
        int holds = n >= box_ * box_ ? 1 : -1;
        if (holds == 1 && seen) {
            uint32_t p;
            std::memcpy(&p, data + 4 * ((box_ / 2) * box_ + box_ / 2), 4);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02x%02x%02x", Channel(p, masks_[0]), Channel(p, masks_[1]),
                          Channel(p, masks_[2]));
            *seen = buf;
        }
        for (int i = 0; i < n && holds == 1; ++i) {
            uint32_t p;
            std::memcpy(&p, data + 4 * i, 4);
            for (int ch = 0; ch < 3 && holds == 1; ++ch)
                if (std::abs(Channel(p, masks_[ch]) - rgb_[ch]) > tolerance_)
                    holds = 0;
        }
        std::free(r);
        return holds;
    }

private:
    static int Channel(uint32_t p, uint32_t mask)
    {
        if (!mask)
            return 0;
        int shift = __builtin_ctz(mask);
        uint32_t max = mask >> shift;
        return int(((p & mask) >> shift) * 255 / max);
    }
    bool Fail(const char *why)
    {
        std::fprintf(stderr, "ovixpoll: %s\n", why);
        return false;
    }
    xcb_connection_t *conn_ = nullptr;
    xcb_window_t root_ = 0;
    uint32_t masks_[3] = {};
    int box_ = 8;
    int16_t x_ = 0, y_ = 0;
    uint8_t rgb_[3] = {};
    int tolerance_ = 32;
};

bool Gone(pid_t group)
{
    return kill(-group, 0) != 0 && errno == ESRCH;
}

// Ends the command's process group: SIGTERM, then SIGKILL to whatever is left after a grace time.
void EndGroup(pid_t pid, bool reaped)
{
    kill(-pid, SIGTERM);
    auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until) {
        if (!reaped && waitpid(pid, nullptr, WNOHANG) == pid)
            reaped = true;
        if (reaped && Gone(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(-pid, SIGKILL);
    if (!reaped)
        waitpid(pid, nullptr, 0);
}

struct GroupUse {
    long long cpuTicks = 0;
    long long peakKb = 0;
    int processes = 0;
};

// CPU time and the largest peak resident size over the processes of a group.
GroupUse ReadGroup(pid_t group)
{
    GroupUse use;
    DIR *proc = opendir("/proc");
    if (!proc)
        return use;
    while (dirent *e = readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        std::string dir = std::string("/proc/") + e->d_name;
        FILE *f = std::fopen((dir + "/stat").c_str(), "r");
        if (!f)
            continue;
        char buf[1024];
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        const char *p = std::strrchr(buf, ')');
        long long pgrp = 0, utime = 0, stime = 0;
        // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime.
        if (!p || std::sscanf(p + 1, " %*c %*d %lld %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &pgrp, &utime,
                              &stime) != 3 || pgrp != group)
            continue;
        ++use.processes;
        use.cpuTicks += utime + stime;
        if ((f = std::fopen((dir + "/status").c_str(), "r"))) {
            char line[256];
            long long kb = 0;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1)
                    use.peakKb = std::max(use.peakKb, kb);
            std::fclose(f);
        }
    }
    closedir(proc);
    return use;
}

// Waits until the group uses under 4 % of a core over half a second; its peak memory then.
long long PeakWhenIdle(pid_t group, double timeoutS)
{
    const long hz = sysconf(_SC_CLK_TCK);
    const auto step = std::chrono::milliseconds(100);
    std::vector<long long> ticks;
    auto until = Clock::now() + std::chrono::microseconds(int64_t(timeoutS * 1e6));
    GroupUse use = ReadGroup(group);
    while (Clock::now() < until && use.processes > 0) {
        ticks.push_back(use.cpuTicks);
        if (ticks.size() > 5 && (ticks.back() - ticks[ticks.size() - 6]) * 100 <= 4 * hz / 2)
            return use.peakKb;
        std::this_thread::sleep_for(step);
        GroupUse next = ReadGroup(group);
        if (next.processes > 0)
            use = next;
        else
            break;
    }
    std::fprintf(stderr, "ovixpoll: the command did not go idle within %g s\n", timeoutS);
    return use.peakKb;
}

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ovixpoll: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--colour" || a == "--color") {
            if (!ParseColour(value("--colour"), o.rgb))
                return Usage("the colour is six hex digits, RRGGBB");
            o.haveColour = true;
        } else if (a == "--tolerance") {
            o.tolerance = std::atoi(value("--tolerance"));
        } else if (a == "--box") {
            o.box = std::atoi(value("--box"));
        } else if (a == "--timeout") {
            o.timeoutS = std::atof(value("--timeout"));
        } else if (a == "--interval-us") {
            o.intervalUs = std::max(0, std::atoi(value("--interval-us")));
        } else if (a == "--may-exit") {
            o.mayExit = true;
        } else if (a == "--changes") {
            o.changes = true;
        } else if (a == "--peak") {
            o.peak = true;
        } else if (a == "--wait") {
            o.waitOnly = true;
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    for (; i < argc; ++i)
        o.argv.push_back(argv[i]);
    o.argv.push_back(nullptr);
    if (!o.haveColour)
        return Usage("--colour is needed");
    if (o.waitOnly == (o.argv.size() > 1))
        return Usage("give either a command after -- or --wait");

    CentreReader reader;
    if (!reader.Open(o)) {
        std::fprintf(stderr, "ovixpoll: cannot read the screen of DISPLAY=%s\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    auto deadline = [&](Clock::time_point t0) {
        return t0 + std::chrono::microseconds(int64_t(o.timeoutS * 1e6));
    };
    auto interval = std::chrono::microseconds(o.intervalUs);

    if (o.waitOnly) {
        Clock::time_point t0 = Clock::now();
        while (true) {
            int h = reader.Holds();
            if (h == 1) {
                std::printf("%.1f\n", MsSince(t0));
                return 0;
            }
            if (h < 0 || Clock::now() >= deadline(t0))
                break;
            std::this_thread::sleep_for(interval);
        }
        std::fprintf(stderr, "ovixpoll: the colour did not show within %g s\n", o.timeoutS);
        return 1;
    }

    std::string seen;
    if (reader.Holds(&seen) != 0) {
        std::fprintf(stderr, "ovixpoll: the screen's centre holds the colour before the launch\n");
        return 3;
    }
    std::fflush(nullptr);
    Clock::time_point t0 = Clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("ovixpoll: fork");
        return 1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        execvp(o.argv[0], o.argv.data());
        std::fprintf(stderr, "ovixpoll: cannot start %s: %s\n", o.argv[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);

    bool reaped = false;
    int status = 0;
    const char *why = nullptr;
    double ms = -1;
    std::string last = seen;
    while (true) {
        int h = reader.Holds(&seen);
        if (o.changes && seen != last) {
            std::fprintf(stderr, "ovixpoll: %.1f ms: the centre shows %s\n", MsSince(t0), seen.c_str());
            last = seen;
        }
        if (h == 1) {
            ms = MsSince(t0);
            break;
        }
        if (h < 0) {
            why = "the screen could not be read";
            break;
        }
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!o.mayExit || !ok) {
                why = "the command ended before the colour showed";
                break;
            }
        }
        if (Clock::now() >= deadline(t0)) {
            why = "time-out: the colour did not show";
            break;
        }
        std::this_thread::sleep_for(interval);
    }
    long long peakKb = -1;
    double idleMs = 0;
    if (ms >= 0 && o.peak && !reaped) {
        peakKb = PeakWhenIdle(pid, o.timeoutS);
        idleMs = MsSince(t0);
    }
    EndGroup(pid, reaped);
    if (ms < 0) {
        std::fprintf(stderr, "ovixpoll: %s (after %.0f ms; the centre showed %s", why, MsSince(t0),
                     seen.empty() ? "nothing readable" : seen.c_str());
        if (reaped)
            std::fprintf(stderr, "; exit status %d", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        std::fprintf(stderr, ")\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    if (peakKb >= 0)
        std::printf("peak %lld MB (idle at %.0f ms)\n", (peakKb + 512) / 1024, idleMs);
    return 0;
}

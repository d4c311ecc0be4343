// Time from starting the window program to its main window being mapped, over several starts.
//
//   bench_startup PROGRAM [STARTS]
//
// DISPLAY must name a running X server without a window manager (Xvfb), so that the
// program's top-level windows are children of the root window. Each start spawns PROGRAM,
// waits for the MapNotify of a top-level window whose _NET_WM_PID is the child's, takes the
// time since the spawn, then ends the program with SIGTERM and waits for it. One start before
// the STARTS (default 10) measured ones warms the caches and writes the program's settings.
// Prints every time and their median, in milliseconds.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// Milliseconds from the spawn to the first mapped top-level window of the child; negative
// when none came within `limitMs`.
double timeOneStart(Display* display, const std::string& program, int limitMs) {
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);  // drops events of earlier starts

    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto started = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    double elapsedMs = -1;
    const int fd = ConnectionNumber(display);
    while (elapsedMs < 0) {
        const auto waited = std::chrono::duration<double, std::milli>(Clock::now() - started);
        if (waited.count() > limitMs) break;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root &&
                windowPid(display, event.xmap.window, pidAtom) == pid) {
                elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - started)
                                .count();
                break;
            }
        }
        if (elapsedMs >= 0) break;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return elapsedMs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [STARTS]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    if (timeOneStart(display, program, 30000) < 0) {
        std::fprintf(stderr, "the program mapped no window within 30 s\n");
        return 1;
    }
    std::vector<double> times;
    std::printf("window mapped after (ms):");
    for (int i = 0; i < starts; ++i) {
        const double ms = timeOneStart(display, program, 30000);
        if (ms < 0) {
            std::fprintf(stderr, "\nstart %d mapped no window within 30 s\n", i + 1);
            return 1;
        }
        times.push_back(ms);
        std::printf(" %.0f", ms);
        std::fflush(stdout);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("\nmedian of %zu starts: %.0f ms (target under 250)\n", n, median);
    XCloseDisplay(display);
    return 0;
}

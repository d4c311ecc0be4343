/*
 * Turns SIGTERM and SIGHUP into a call on the Qt event loop. The handler writes one byte into a
 * socket pair, and a notifier on the read end runs readSignal, which calls onEnd_. If socketpair
 * fails, no handler is installed.
 */
#include "app/endsignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace tarvo {
namespace {

// The write end of the pipe, for the signal handler: a handler can reach nothing else.
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kHandled[] = {SIGTERM, SIGHUP};
struct sigaction previous[std::size(kHandled)];

extern "C" void onEndSignal(int) {
    // write may change errno, which the interrupted code could be reading.
    const int saved = errno;
    const char byte = 1;
    const ssize_t ignored = ::write(writeEnd.load(), &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so the handler never stalls when the buffer is full.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) != 0) return;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
        sigaction(kHandled[i], &action, &previous[i]);
}

EndSignals::~EndSignals() {
    if (pipe_[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
        sigaction(kHandled[i], &previous[i], nullptr);
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndSignals::readSignal() {
    char bytes[16];
    // Drains every pending byte, so several signals that arrive together give one call.
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (onEnd_) onEnd_();
}

}  // namespace tarvo

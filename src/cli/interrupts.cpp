/*
 * Installs one C handler for SIGINT, SIGTERM and SIGHUP that keeps the count and the latest signal
 * number in atomics, which count() and lastSignal() read from the main loop. The constructor saves
 * the old dispositions, SIGPIPE's included, and the destructor puts them back.
 */
#include "cli/interrupts.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace tarvo::cli {
namespace {

std::atomic<int> received{0};
std::atomic<int> latest{0};
std::atomic<const char*> patienceNote{"tarvo-cli: finishing; please wait\n"};
// The handler touches these atomics, so they must work without locks to be usable inside it.
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(kHandled)];
struct sigaction previousPipe;

extern "C" void onSignal(int number) {
    latest.store(number);
    // fetch_add returns the count before this signal, so the first signal is silent and only later
    // ones write the note, using write() because stdio cannot be used in a handler.
    if (received.fetch_add(1) >= 1) {
        const char* note = patienceNote.load();
        const ssize_t ignored = ::write(STDERR_FILENO, note, std::strlen(note));
        (void)ignored;
    }
}

}  // namespace

Interrupts::Interrupts() {
    received = 0;
    latest = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: a save in progress must not fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
        sigaction(kHandled[i], &action, &previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
}

Interrupts::~Interrupts() {
    for (std::size_t i = 0; i < std::size(kHandled); ++i)
        sigaction(kHandled[i], &previous[i], nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
}

int Interrupts::count() const {
    return received.load();
}

int Interrupts::lastSignal() const {
    return latest.load();
}

void Interrupts::setPatienceNote(const char* text) {
    patienceNote = text;
}

}  // namespace tarvo::cli

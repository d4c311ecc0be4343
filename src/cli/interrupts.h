#pragma once

namespace tarvo::cli {

// Counts SIGINT, SIGTERM and SIGHUP instead of letting them end the process, so that the
// main loop can stop and save first. The handler only bumps a lock-free counter and, from
// the second signal on, writes a note that the work is being finished. SIGPIPE is ignored,
// so that a closed output pipe cannot end a recording. One instance per process; the
// previous dispositions come back when it is destroyed.
class Interrupts {
public:
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // Signals received since the instance was made.
    int count() const;
    // The number of the latest of them (SIGINT, SIGTERM, SIGHUP); 0 before any.
    int lastSignal() const;
    // The note written from the second signal on (`text` must outlive the instance).
    static void setPatienceNote(const char* text);
};

}  // namespace tarvo::cli

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// A command-line encoder started with an argument vector (no shell): its standard input is
// a stream this object writes, its standard output is discarded and its error output is kept
// in an unnamed temporary file whose last lines stop() returns. It runs in a process group of
// its own, so a terminal's Ctrl+C goes to this program only.
class EncoderProcess {
public:
    // nullptr when the program could not be started.
    static std::unique_ptr<EncoderProcess> start(const std::vector<std::string>& argv);
    ~EncoderProcess();  // kills a process still running
    EncoderProcess(const EncoderProcess&) = delete;
    EncoderProcess& operator=(const EncoderProcess&) = delete;

    // Writes all bytes, blocking while the process is busy; false once the process no longer
    // reads (it ended or was killed). Never raises SIGPIPE.
    bool write(const void* data, std::size_t lengthBytes);
    bool accepting() const { return accepting_; }
    // Closes the input and waits for the process to end.
    EncoderExit stop();
    // Kills the process; callable from any thread, also while another thread is in write().
    void kill();

private:
    EncoderProcess(int pid, int input, int errorFile);
    std::string errorTail() const;

    mutable std::mutex mutex_;  // guards pid_ against reuse after reaping
    int pid_;
    bool reaped_ = false;
    int input_;
    int errorFile_;
    bool accepting_ = true;
    bool inputComplete_ = true;
};

}  // namespace tarvo::platform::ffmpeg

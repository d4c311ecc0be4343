/*
 * Runs an external encoder as a child process, feeding it bytes through a socket on its standard
 * input and collecting its standard error in a temporary file. start creates the socket pair and
 * the error file, spawns the child in a process group of its own, and keeps the parent's socket
 * end. write sends until every byte has gone; stop closes the input, waits for the child, reaps it
 * under the mutex, and returns its exit status with the cleaned tail of its messages. kill may
 * come from another thread; the mutex and reaped_ keep it from signalling a pid that was already
 * reaped. The destructor kills and reaps a child that was not stopped.
 */
#include "platform/ffmpeg/encoderprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace tarvo::platform::ffmpeg {

namespace {

// Only this many bytes of the encoder's messages, counted from their end, are reported.
constexpr off_t kErrorTailBytes = 2048;

// Destroys the file actions on every return path of start.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::unique_ptr<EncoderProcess> EncoderProcess::start(const std::vector<std::string>& argv) {
    // argv[0] is used as the program's path; posix_spawn does not search PATH.
    if (argv.empty() || argv[0].empty()) return nullptr;
    // A socket rather than a pipe: send() with MSG_NOSIGNAL reports a reader that went away
    // without a process-wide SIGPIPE disposition.
    int fds[2];
    // Close-on-exec keeps both ends out of the child except where dup2 places one; dup2 clears the
    // flag on its target.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    std::FILE* errors = std::tmpfile();
    if (!errors) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    // The duplicate, at descriptor 3 or above and close-on-exec, keeps the open file after the
    // stdio stream is closed.
    const int errorFile = fcntl(fileno(errors), F_DUPFD_CLOEXEC, 3);
    std::fclose(errors);
    if (errorFile < 0) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    // The child's end can only read.
    shutdown(fds[0], SHUT_WR);
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), errorFile, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A process group of its own: Ctrl+C in a terminal reaches only this program, which
    // decides whether the encoder is stopped (encodeAbort), not the encoder itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, argv[0].c_str(), actions.get(), &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // The parent's copy of the child's end is closed so that, once the child exits, send fails
    // instead of writing to a socket still held open.
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        close(errorFile);
        return nullptr;
    }
    return std::unique_ptr<EncoderProcess>(new EncoderProcess(pid, fds[1], errorFile));
}

EncoderProcess::EncoderProcess(int pid, int input, int errorFile)
    : pid_(pid), input_(input), errorFile_(errorFile) {}

// Killing before stop makes the wait end promptly; stop then reaps the child so no zombie remains.
EncoderProcess::~EncoderProcess() {
    if (!reaped_) {
        kill();
        stop();
    }
    if (input_ >= 0) close(input_);
    close(errorFile_);
}

bool EncoderProcess::write(const void* data, std::size_t lengthBytes) {
    if (!accepting_) return false;
    const auto* p = static_cast<const char*>(data);
    while (lengthBytes > 0) {
        // Partial sends are continued and EINTR is retried; any other error, such as EPIPE after
        // the encoder has exited, ends all further writes.
        const ssize_t n = send(input_, p, lengthBytes, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            accepting_ = false;
            inputComplete_ = false;
            return false;
        }
        p += n;
        lengthBytes -= static_cast<std::size_t>(n);
    }
    return true;
}

EncoderExit EncoderProcess::stop() {
    EncoderExit exit;
    exit.started = true;
    if (input_ >= 0) {
        // Closing the input gives the encoder end-of-file so it can finish.
        close(input_);
        input_ = -1;
    }
    accepting_ = false;
    if (!reaped_) {
        // Wait without reaping, so that kill() from another thread never hits a reused pid.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        std::lock_guard lock(mutex_);
        int status = 0;
        // Reaping happens under the lock, so kill either signals a live child or sees reaped_ set.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        exit.exitedNormally = WIFEXITED(status);
        // A child ended by a signal gets the exit code -1.
        exit.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    exit.inputComplete = inputComplete_;
    exit.messages = errorTail();
    return exit;
}

void EncoderProcess::kill() {
    std::lock_guard lock(mutex_);
    // Signals only while the child has not been reaped.
    if (!reaped_) ::kill(pid_, SIGKILL);
}

std::string EncoderProcess::errorTail() const {
    // pread below leaves the file offset alone, so the seek to the end only measures the size.
    const off_t size = lseek(errorFile_, 0, SEEK_END);
    if (size <= 0) return {};
    // Example: 5000 bytes are read from offset 2952.
    const off_t from = size > kErrorTailBytes ? size - kErrorTailBytes : 0;
    std::string text(static_cast<std::size_t>(size - from), '\0');
    const ssize_t n = pread(errorFile_, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // Progress lines end in carriage returns; keep what follows the last one on each line.
    std::string cleaned;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lone carriage return drops the line being built, and \r\n ends a line; "frame 1\rframe
        // 2\n" yields "frame 2". Empty lines are dropped.
        if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            line.clear();
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            if (!line.empty()) cleaned += line + '\n';
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) cleaned += line + '\n';
    while (!cleaned.empty() && cleaned.back() == '\n') cleaned.pop_back();
    return cleaned;
}

}  // namespace tarvo::platform::ffmpeg

/*
 * Implements the program swap over plain POSIX files. A new program is written into a locked
 * temporary file in the target's folder, with writes buffered through a small vector. Leftover
 * temporaries are swept only when their lock can be taken. A program is locked through a sibling
 * ".<name>.installed" file, which also stores a checksum-and-version record that inspect()
 * compares against the target's current SHA-256. install() expects a staged file from stage(): it
 * finishes it, copies the target's mode and owner, backs the target up, then renames the staged
 * file over it.
 */
#include "platform/debian/posixprogramswap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "common/writeall.h"

namespace tarvo::platform::debian {
namespace {

// Shared by stage() and removeLeftovers(): mkostemp turns it into ".tarvo-update-" plus six random
// characters, and the sweep only considers names that start with it.
constexpr std::string_view kPrefix = ".tarvo-update-";

// Identity by device and inode, so a name that now points to a different file than the open
// descriptor does not compare equal.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// For example, "/usr/bin/tarvo" gives "/usr/bin", "/tarvo" gives "/" and "tarvo" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads errno when called, so callers build the message before close() or unlink() can change it.
std::string Failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Owns the descriptor, and with it the flock taken in stage(); the file is removed on destruction
// unless install() renamed it into place.
class PosixStagedProgram : public StagedProgram {
public:
    PosixStagedProgram(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        buffer_.reserve(kBufferBytes);
    }
    // The name is unlinked while the lock is still held, so a sweep never finds it unlocked.
    ~PosixStagedProgram() override {
        if (!installed_) ::unlink(path_.c_str());
        ::close(fd_);  // releases the lock
    }

    const std::string& path() const override { return path_; }
    int descriptor() const override { return fd_; }
    int fd() const { return fd_; }
    void markInstalled() { installed_ = true; }

    // Example: with 60 KiB buffered, an 8 KiB write overflows 64 KiB, so the buffer is flushed
    // first and the 8 KiB then buffered. Blocks of 64 KiB or more go straight to the file after
    // that flush, which keeps byte order. failed_ is sticky: once a write fails, every later call
    // returns false.
    bool write(const std::uint8_t* data, std::size_t size) override {
        if (buffer_.size() + size > kBufferBytes && !flush()) return false;
        if (size >= kBufferBytes) {
            if (!WriteAll(fd_, data, size)) failed_ = true;
        } else {
            buffer_.insert(buffer_.end(), data, data + size);
        }
        return !failed_;
    }

    // install() calls this, so all buffered bytes reach the disk before the file is renamed.
    bool finish() override { return flush() && ::fsync(fd_) == 0; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    // The buffer is cleared even when writing fails; failed_ records the loss.
    bool flush() {
        if (!buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
        buffer_.clear();
        return !failed_;
    }

    int fd_;
    std::string path_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
    bool installed_ = false;
};

// Copies the file at `from` to the new file `to` (never through a link found there) with
// `mode`, synced; removes what it made when it fails.
std::string CopyInto(const std::string& from, const std::string& to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Failed("the program could not be read for its backup " + to);
    // O_EXCL with O_NOFOLLOW fails on anything already at `to`, a symbolic link included;
    // install() unlinks the backup name before calling this.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        const std::string reason = Failed("the backup " + to + " could not be made");
        ::close(in);
        return reason;
    }
    std::vector<std::uint8_t> block(1 << 16);
    std::string reason;
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = Failed("the program could not be read for its backup " + to);
        // Zero means end of file; a negative count ends the loop with its reason already set.
        if (n <= 0) break;
        if (!WriteAll(out, block.data(), static_cast<std::size_t>(n))) {
            reason = Failed("the backup " + to + " could not be written");
            break;
        }
    }
    // Synced only when everything was copied; any failure below removes the partial backup.
    if (reason.empty() && ::fsync(out) != 0)
        reason = Failed("the backup " + to + " could not be written");
    ::close(out);
    ::close(in);
    if (!reason.empty()) ::unlink(to.c_str());
    return reason;
}

// The version after the first marker in `text` that is followed by one ("1.145": digits
// and dots, starting with a digit, at most 32 characters); empty when none is. `complete`:
// `text` runs to the end of the file, so a marker at its very end is judged as it is.
// `searched` is set to where a later search may begin.
std::string FindDeclaredVersion(std::string_view text, bool complete, std::size_t& searched) {
    // Example: a marker followed by "1.145 " returns "1.145". A marker followed by "1.1" at the
    // end of an incomplete block sets `searched` to the marker and returns empty, so the caller
    // keeps it for the next block. A leading '.', no digits at all, or more than 32 characters
    // skip to the next marker.
    const std::string_view marker = kProgramMarker;
    constexpr std::size_t kLongest = 32;
    std::size_t at = 0;
    while ((at = text.find(marker, at)) != std::string_view::npos) {
        const std::size_t start = at + marker.size();
        std::size_t end = start;
        while (end < text.size() && end - start <= kLongest &&
               ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
            ++end;
        if (end == text.size() && !complete) {  // it may go on in the next block
            searched = at;
            return {};
        }
        if (end > start && end - start <= kLongest && text[start] != '.')
            return std::string(text.substr(start, end - start));
        at = start;
    }
    // The last marker-length bytes are kept, so a marker split across two blocks is found once the
    // next block is appended.
    searched = text.size() > marker.size() ? text.size() - marker.size() : 0;
    return {};
}

// fd_ is both the held flock and the storage of the update record, read and written at offset 0.
class PosixProgramLock : public ProgramLock {
public:
    PosixProgramLock(int fd, std::string target) : fd_(fd), target_(std::move(target)) {}
    ~PosixProgramLock() override { ::close(fd_); }  // releases the lock

    ProgramFacts inspect() override {
        ProgramFacts facts;
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, which is reported as NotRegular.
        // O_NONBLOCK keeps a FIFO from blocking the open; any other failure leaves the default
        // kind.
        const int fd = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat file {};
        if (fd < 0) {
            if (errno == ELOOP) facts.kind = ProgramFacts::Kind::NotRegular;
            return facts;
        }
        if (::fstat(fd, &file) != 0) {
            ::close(fd);
            return facts;
        }
        if (!S_ISREG(file.st_mode)) {
            ::close(fd);
            facts.kind = ProgramFacts::Kind::NotRegular;
            return facts;
        }
        std::string checksum;
        if (!readThrough(fd, facts.declaredVersion, checksum, nullptr, &facts.carriesModules)) {
            ::close(fd);
            return facts;
        }
        ::close(fd);
        // Any execute bit (user, group or other) counts; a file with none is NotExecutable
        // whatever it declares.
        if ((file.st_mode & 0111) == 0)
            facts.kind = ProgramFacts::Kind::NotExecutable;
        else if (facts.declaredVersion.empty())
            facts.kind = ProgramFacts::Kind::NotTarvo;
        else
            facts.kind = ProgramFacts::Kind::Program;
        // The record: "<sha-256 in hex> <version>\n".
        char text[256];
        // A record counts only when its checksum equals the target's current one. For example,
        // "<hash> 1.145\n" gives recordedVersion "1.145", while a target changed since then gets
        // no recorded version.
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n > 0) {
            const std::string_view record(text, static_cast<std::size_t>(n));
            const std::size_t blank = record.find(' ');
            const std::size_t end = record.find('\n');
            if (blank != std::string_view::npos && end != std::string_view::npos && blank < end &&
                record.substr(0, blank) == checksum)
                facts.recordedVersion = std::string(record.substr(blank + 1, end - blank - 1));
        }
        // What an update installed is Tarvo's program by that record, marked or not.
        if (facts.kind == ProgramFacts::Kind::NotTarvo && !facts.recordedVersion.empty())
            facts.kind = ProgramFacts::Kind::Program;
        return facts;
    }

    // Computes the checksum of `path` ahead of record(); it can be cancelled through `stop`. On
    // failure nothing is kept, so record() falls back to reading the target.
    bool prepareRecord(const std::string& path, const std::atomic<bool>* stop,
                       bool* carriesModules) override {
        prepared_.clear();
        if (carriesModules) *carriesModules = false;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        std::string declared;
        const bool read = readThrough(fd, declared, prepared_, stop, carriesModules);
        ::close(fd);
        if (!read) prepared_.clear();
        return read;
    }

    // The prepared checksum is used once, then cleared; without one, the target is read now. The
    // record is written by truncating, writing at offset 0 and syncing.
    bool record(const std::string& version) override {
        std::string checksum = std::move(prepared_);
        prepared_.clear();
        if (checksum.empty()) {
            const int fd = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return false;
            std::string declared;
            const bool read = readThrough(fd, declared, checksum);
            ::close(fd);
            if (!read) return false;
        }
        const std::string text = checksum + " " + version + "\n";
        return ::ftruncate(fd_, 0) == 0 &&
               ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
               ::fsync(fd_) == 0;
    }

private:
    // Reads the whole file: its declared version, its SHA-256 in hex and (when asked)
    // whether it declares that it carries its modules.
    static bool readThrough(int fd, std::string& declared, std::string& checksum,
                            const std::atomic<bool>* stop = nullptr,
                            bool* carriesModules = nullptr) {
        // Every byte goes into the hash. The version search stops once a version is found. The
        // modules window keeps its last modules.size()-1 bytes, so a marker split across blocks
        // still matches. The final zero-length read passes through the loop once, so
        // FindDeclaredVersion judges the end as complete.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::string window;
        std::vector<char> block(1 << 20);
        bool found = false;
        const std::string modules = std::string(kModulesMarker) + kModulesEmbedded;
        std::string modulesWindow;  // the last block's end, for a marker across blocks
        bool carries = false;
        for (;;) {
            // Checked before each 1 MiB read; a stop returns false without a checksum.
            if (stop && stop->load()) return false;
            const ssize_t n = ::read(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n > 0) hash.addData(QByteArrayView(block.data(), n));
            if (!found) {
                window.append(block.data(), static_cast<std::size_t>(n));
                std::size_t searched = 0;
                declared = FindDeclaredVersion(window, n == 0, searched);
                found = !declared.empty();
                window.erase(0, searched);
            }
            if (carriesModules && !carries && n > 0) {
                modulesWindow.append(block.data(), static_cast<std::size_t>(n));
                carries = modulesWindow.find(modules) != std::string::npos;
                if (modulesWindow.size() >= modules.size())
                    modulesWindow.erase(0, modulesWindow.size() - (modules.size() - 1));
            }
            if (n == 0) break;
        }
        // toHex gives lowercase hex, the same text record() stores and inspect() compares.
        checksum = hash.result().toHex().toStdString();
        if (carriesModules) *carriesModules = carries;
        return true;
    }

    int fd_;
    std::string target_;
    std::string prepared_;  // the checksum prepareRecord read
};

}  // namespace

// Example: "/usr/bin/tarvo" is locked through "/usr/bin/.tarvo.installed". `busy` is true only
// when another holder has the flock; other failures return null with busy false.
std::unique_ptr<ProgramLock> PosixProgramSwap::lock(const std::string& target, bool& busy) {
    busy = false;
    const std::size_t slash = target.find_last_of('/');
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string path = FolderOf(target) + "/." + name + ".installed";
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixProgramLock>(fd, target);
}

// Up to three tries. A sweep elsewhere can lock and unlink a fresh file before flock here
// succeeds, so the name is checked to still be this file. Otherwise the descriptor is closed and a
// new name is made.
std::unique_ptr<StagedProgram> PosixProgramSwap::stage(const std::string& folder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string path = folder + "/" + std::string(kPrefix) + "XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        // Held before anyone's leftover sweep could take it; still ours once held.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
            return std::make_unique<PosixStagedProgram>(fd, std::move(path));
        ::close(fd);
    }
    return nullptr;
}

// Names are collected before anything is unlinked. A live staged file holds its lock, so flock
// fails and it is skipped. The identity check keeps a name that was replaced after the lstat from
// being removed. Returns the count removed, or 0 when the folder cannot be opened.
int PosixProgramSwap::removeLeftovers(const std::string& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::string_view(entry->d_name).substr(0, kPrefix.size()) == kPrefix)
            names.emplace_back(entry->d_name);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat named {
        }, held{};
        if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            SameFile(held, named) && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);  // closes dirFd
    return removed;
}

// stat follows links, so mode and owner come from the file the target leads to. Only the 0777
// permission bits are copied, and a failed fchown is ignored. A failure after the backup step
// leaves the new backup and an untouched target.
std::string PosixProgramSwap::install(StagedProgram& staged, const std::string& target,
                                      const std::string& backup) {
    auto* file = dynamic_cast<PosixStagedProgram*>(&staged);
    if (!file) return "the new program was not staged by this service";
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) return Failed("the program " + target + " is gone");
    if (!file->finish()) return Failed("the new program could not be written");
    if (::fchmod(file->fd(), old.st_mode & 0777) != 0)
        return Failed("the new program's permissions could not be set");
    // As the old program's owner where this process may say so (root); else it stays ours.
    const int ownerKept = ::fchown(file->fd(), old.st_uid, old.st_gid);
    (void)ownerKept;
    if (::fsync(file->fd()) != 0) return Failed("the new program could not be written");

    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        return Failed("the old backup " + backup + " could not be removed");
    // A hard link makes the backup without copying; the listed errors mean links are refused
    // there, so the bytes are copied instead.
    if (::link(target.c_str(), backup.c_str()) != 0) {
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            return Failed("the backup " + backup + " could not be made");
        if (std::string reason = CopyInto(target, backup, old.st_mode & 0777); !reason.empty())
            return reason;
    }
    // rename replaces the target in one step; markInstalled then stops the destructor from
    // unlinking the staged name.
    if (::rename(file->path().c_str(), target.c_str()) != 0)
        return Failed("the new program could not be renamed to " + target);
    file->markInstalled();
    // The rename has happened: a folder that cannot be synced leaves only its durability in
    // doubt, which nothing here could mend.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

// The folder is captured by value and the thread detached, so the caller neither waits for it nor
// keeps the string alive.
void RemoveLeftoversInBackground(const std::string& folder) {
    std::thread([folder] { PosixProgramSwap().removeLeftovers(folder); }).detach();
}

}  // namespace tarvo::platform::debian

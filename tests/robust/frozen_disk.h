#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tarvo::testing {

// A small ext4 file system in an image file, mounted through a loop device on a fresh folder
// of its own, that the test can freeze (FIFREEZE): every write to it then waits in the kernel
// until thaw(), as on a disk that stopped answering. Thawed, unmounted and removed with the
// object. mounted() is false (and error() says why) where loop mounts are not allowed, as
// for a user who is not root or a container without loop devices.
class FreezableDisk {
public:
    explicit FreezableDisk(unsigned sizeMb) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvo-frozen-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error_ = std::strerror(errno);
            return;
        }
        folder_ = pattern;
        image_ = folder_ + "/disk.img";
        path_ = folder_ + "/mnt";
        std::error_code ec;
        std::filesystem::create_directory(path_, ec);
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t{sizeMb} << 20) == 0;
        if (fd >= 0) ::close(fd);
        if (!sized) {
            error_ = std::string("making the disk image failed: ") + std::strerror(errno);
            return;
        }
        if (!run({"mkfs.ext4", "-q", "-F", image_})) {
            error_ = "mkfs.ext4 failed or is missing";
            return;
        }
        if (!run({"mount", "-o", "loop", image_, path_})) {
            error_ = "mounting the image through a loop device failed";
            return;
        }
        mounted_ = true;
    }
    ~FreezableDisk() {
        if (mounted_) {
            thaw();
            if (::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
        }
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    FreezableDisk(const FreezableDisk&) = delete;
    FreezableDisk& operator=(const FreezableDisk&) = delete;

    // False where the file system cannot be frozen. A process of its own thaws it after
    // `atMostSeconds`, or as soon as this thread ends (a crash included): a thread of the
    // test's process that waits for the disk would otherwise keep it from ever ending.
    bool freeze(unsigned atMostSeconds = 120) {
        if (!ioctlOnRoot(FIFREEZE)) return false;
        frozen_ = true;
        const pid_t parent = ::getpid();
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &term, &before);
        guard_ = ::fork();
        if (guard_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() == parent) {
                const timespec limit{static_cast<time_t>(atMostSeconds), 0};
                ::sigtimedwait(&term, nullptr, &limit);
            }
            ioctlOnRoot(FITHAW);
            ::_exit(0);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return true;
    }
    void thaw() {
        if (frozen_ && ioctlOnRoot(FITHAW)) frozen_ = false;
        if (guard_ > 0) {
            ::kill(guard_, SIGKILL);
            while (::waitpid(guard_, nullptr, 0) < 0 && errno == EINTR) {
            }
            guard_ = 0;
        }
    }

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    static bool run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool ioctlOnRoot(unsigned long request) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::ioctl(fd, request, 0) == 0;
        ::close(fd);
        return ok;
    }

    std::string folder_, image_, path_, error_;
    bool mounted_ = false;
    bool frozen_ = false;
    pid_t guard_ = 0;
};

}  // namespace tarvo::testing

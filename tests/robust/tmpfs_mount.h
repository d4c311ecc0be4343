#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarvo::testing {

// A small tmpfs of `sizeKb` kilobytes mounted on a fresh folder of its own, unmounted and
// removed with the object. mounted() is false (and error() says why) where mounting is
// not allowed, as for a user who is not root.
class TmpfsMount {
public:
    explicit TmpfsMount(unsigned sizeKb) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvo-tmpfs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error_ = std::strerror(errno);
            return;
        }
        path_ = pattern;
        const std::string options = "size=" + std::to_string(sizeKb) + "k,mode=0700";
        if (::mount("tarvo-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
            0) {
            error_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string error_;
    bool mounted_ = false;
};

}  // namespace tarvo::testing

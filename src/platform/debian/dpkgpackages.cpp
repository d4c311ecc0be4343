#include "platform/debian/dpkgpackages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvo::platform::debian {
namespace {

// The whole file into `text`; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
}

bool SameFile(const std::string& path, const struct stat& wanted) {
    struct stat found {};
    return ::stat(path.c_str(), &found) == 0 && found.st_dev == wanted.st_dev &&
           found.st_ino == wanted.st_ino;
}

// The names of the package lists in the folder, sorted.
std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > 5 && name.substr(name.size() - 5) == ".list") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

struct Lookup {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

struct DpkgPackages::Impl {
    std::string database;
    QObject context;  // lives on the constructing thread; receives posted answers
    std::vector<Lookup> lookups;

    void reap() {
        auto finished = std::partition(lookups.begin(), lookups.end(),
                                       [](const Lookup& l) { return !l.done->load(); });
        for (auto it = finished; it != lookups.end(); ++it) it->thread.join();
        lookups.erase(finished, lookups.end());
    }
};

DpkgPackages::DpkgPackages(std::string database) : impl_(std::make_unique<Impl>()) {
    impl_->database = std::move(database);
}

DpkgPackages::~DpkgPackages() {
    for (Lookup& l : impl_->lookups) l.thread.join();
}

std::string DpkgPackages::platformName() {
    struct utsname system {};
    if (::uname(&system) != 0) return "linux-unknown";
    return std::string("linux-") + system.machine;
}

std::optional<std::string> DpkgPackages::owner(const std::string& path) const {
    struct stat wanted {};
    if (path.empty() || ::stat(path.c_str(), &wanted) != 0) return std::nullopt;
    const std::size_t slash = path.find_last_of('/');
    const std::string ending = "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string folder = impl_->database + "/info";
    std::string text;
    for (const std::string& list : ListFiles(folder)) {
        if (!ReadFile(folder + "/" + list, text)) continue;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + start, end - start);
            if (line.size() >= ending.size() &&
                line.substr(line.size() - ending.size()) == ending &&
                SameFile(std::string(line), wanted))
                return list.substr(0, list.size() - 5);
            start = end + 1;
        }
    }
    return std::nullopt;
}

void DpkgPackages::findOwner(const std::string& path,
                             std::function<void(const std::optional<std::string>&)> onDone) {
    impl_->reap();
    Lookup lookup;
    QObject* context = &impl_->context;
    lookup.thread = std::thread([this, context, path, onDone = std::move(onDone),
                                 done = lookup.done] {
        std::optional<std::string> found = owner(path);
        QMetaObject::invokeMethod(
            context, [onDone, found = std::move(found)] { onDone(found); }, Qt::QueuedConnection);
        done->store(true);
    });
    impl_->lookups.push_back(std::move(lookup));
}

}  // namespace tarvo::platform::debian

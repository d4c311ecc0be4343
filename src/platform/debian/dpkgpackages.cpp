#include "platform/debian/dpkgpackages.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QObject>
#include <QThreadPool>
#include <cerrno>
#include <string_view>
#include <vector>

namespace tarvo::platform::debian {
namespace {

// What `dpkg-query --admindir=<database> --search <pattern>` prints on standard output, in
// the C locale (the words of diversion lines are not translated), standard error dropped;
// empty when it cannot be run or finds nothing.
std::string Search(const std::string& database, const std::string& pattern) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG", 0) != 0)
            environment.emplace_back(entry);
    }
    environment.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string admin = "--admindir=" + database;
    std::string program = "dpkg-query", search = "--search", wanted = pattern;
    char* argv[] = {program.data(), admin.data(), search.data(), wanted.data(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "dpkg-query", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string text;
    if (spawned == 0) {
        char block[1 << 16];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(block, static_cast<std::size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    if (spawned == 0)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    return text;
}

// The pattern dpkg-query takes for exactly `text` (its wildcards and backslash escaped).
std::string Literal(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool SameFile(const std::string& path, const struct stat& wanted) {
    struct stat found {};
    return ::stat(path.c_str(), &found) == 0 && found.st_dev == wanted.st_dev &&
           found.st_ino == wanted.st_ino;
}

// One line of dpkg-query's answer: "pkg[, pkg...]: /path", "diversion by pkg from: /path",
// "diversion by pkg to: /path", "local diversion from: /path" or "local diversion to: /path".
struct Entry {
    std::string packages;  // the listing packages, or for a diversion the diverting one
    std::string path;
    enum class Kind { Listed, DivertedFrom, DivertedTo } kind = Kind::Listed;
};

std::vector<Entry> Entries(const std::string& text) {
    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(": /");
        if (colon == std::string::npos) continue;
        Entry entry;
        entry.path = line.substr(colon + 2);
        std::string left = line.substr(0, colon);
        const bool diversion =
            left.rfind("diversion by ", 0) == 0 || left.rfind("local diversion", 0) == 0;
        if (diversion) {
            const bool to = left.size() > 3 && left.compare(left.size() - 3, 3, " to") == 0;
            entry.kind = to ? Entry::Kind::DivertedTo : Entry::Kind::DivertedFrom;
            left.erase(left.size() - (to ? 3 : 5));
            entry.packages = left.rfind("diversion by ", 0) == 0 ? left.substr(13) : std::string();
        } else {
            entry.packages = left;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

struct DpkgPackages::Impl {
    std::string database;
    QObject context;   // lives on the constructing thread; receives posted answers
    QThreadPool pool;  // the lookups' threads
};

DpkgPackages::DpkgPackages(std::string database) : impl_(std::make_unique<Impl>()) {
    impl_->database = std::move(database);
}

DpkgPackages::~DpkgPackages() {
    impl_->pool.waitForDone();
}

std::string DpkgPackages::platformName() {
    struct utsname system {};
    if (::uname(&system) != 0) return "linux-unknown";
    return std::string("linux-") + system.machine;
}

std::optional<std::string> DpkgPackages::owner(const std::string& path) const {
    struct stat wanted {};
    if (path.empty() || ::stat(path.c_str(), &wanted) != 0) return std::nullopt;
    // The package a search's answer names for this file: one that lists a name of it, or,
    // for a file a diversion moved aside, the one that lists its original name.
    const auto ownerIn = [&](const std::string& answer) -> std::optional<std::string> {
        std::string lastFrom, lastDiverter;
        for (const Entry& entry : Entries(answer)) {
            switch (entry.kind) {
                case Entry::Kind::Listed:
                    if (SameFile(entry.path, wanted)) return entry.packages;
                    break;
                case Entry::Kind::DivertedFrom:
                    lastFrom = entry.path;
                    lastDiverter = entry.packages;
                    break;
                case Entry::Kind::DivertedTo:
                    if (!SameFile(entry.path, wanted)) break;
                    for (const Entry& original :
                         Entries(Search(impl_->database, Literal(lastFrom))))
                        if (original.kind == Entry::Kind::Listed && original.path == lastFrom)
                            return original.packages;
                    // No package lists the original name: still the package manager's file.
                    return lastDiverter.empty() ? std::string("local diversion") : lastDiverter;
            }
        }
        return std::nullopt;
    };
    // The exact name first: a packaged file is refused as fast as the database is read.
    if (auto found = ownerIn(Search(impl_->database, Literal(path)))) return found;
    // Then every listed or diverted path of that last name: a merged /usr, a folder reached
    // through a link or a hard link lists the file under another name of the same file.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return ownerIn(Search(impl_->database, "*/" + Literal(name)));
}

void DpkgPackages::findOwner(const std::string& path,
                             std::function<void(const std::optional<std::string>&)> onDone) {
    QObject* context = &impl_->context;
    impl_->pool.start([this, context, path, onDone = std::move(onDone)] {
        std::optional<std::string> found = owner(path);
        QMetaObject::invokeMethod(
            context, [onDone, found = std::move(found)] { onDone(found); }, Qt::QueuedConnection);
    });
}

}  // namespace tarvo::platform::debian

/*
 * Opens documents by spawning xdg-open with posix_spawn and watching its exit through a pidfd, so
 * a failed open reaches the caller's callback without blocking the event loop. Programs start
 * detached through QProcess, and PATH lookups go through QStandardPaths. Each OpenerWatch is a
 * child QObject of the shell, so watches still pending are destroyed with it and their callbacks
 * cannot run afterwards. When no pidfd is available, a detached thread reaps the opener instead,
 * and the callback is never called.
 */
#include "platform/qt/qtshell.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <thread>

// The process environment, passed unchanged to the spawned opener.
extern char** environ;

namespace tarvo::platform {
namespace {

QUrl documentUrl(const std::string& pathOrUrl) {
    // A scheme needs a letter plus at least one more character before the colon, so a prefix such
    // as "C:" is read as a path, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString text = QString::fromStdString(pathOrUrl);
    if (scheme.match(text).hasMatch()) return QUrl(text);
    // A relative path is made absolute against the current working folder before it becomes a file
    // URL.
    return QUrl::fromLocalFile(
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(pathOrUrl))).absoluteFilePath());
}

// Reaps a child nobody watches, so that it leaves no zombie behind.
void reapLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        // Retries only when a signal interrupted the wait; any other error ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

// One running opener, a child of the shell: its end is seen through a pidfd, which turns
// readable when the opener exits, so the user-interface thread never waits for it. An opener
// still running when the shell goes is left to run.
class QtShell::OpenerWatch : public QObject {
public:
    OpenerWatch(pid_t pid, int pidfd, std::function<void()> notOpened, QObject* parent)
        : QObject(parent), pid_(pid), pidfd_(pidfd), notOpened_(std::move(notOpened)) {
        auto* notifier = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            int status = 0;
            pid_t reaped = 0;
            // WNOHANG keeps the user-interface thread from blocking; the loop repeats only on
            // EINTR.
            while ((reaped = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            if (reaped == 0) return;  // not ended yet
            // Disabled so that the pidfd, which stays readable, does not fire again before the
            // deferred deletion happens.
            notifier->setEnabled(false);
            // Only a normal exit with status 0 counts as opened; a failed waitpid (-1) or a death
            // by signal counts as not opened.
            const bool opened = reaped == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // The call may open a message box, whose loop may delete this watch.
            const std::function<void()> notOpened = std::move(notOpened_);
            // Deferred deletion: the watch goes only after control returns to the event loop, so
            // this lambda can still finish.
            deleteLater();
            if (!opened && notOpened) notOpened();
        });
    }
    // Closing the pidfd neither ends nor reaps the opener.
    ~OpenerWatch() override { ::close(pidfd_); }
    OpenerWatch(const OpenerWatch&) = delete;
    OpenerWatch& operator=(const OpenerWatch&) = delete;

private:
    pid_t pid_;
    int pidfd_;
    std::function<void()> notOpened_;
};

QtShell::QtShell() = default;

QtShell::~QtShell() = default;

bool QtShell::openDocument(const std::string& pathOrUrl, int, std::function<void()> notOpened) {
    if (pathOrUrl.empty()) return false;
    const QUrl url = documentUrl(pathOrUrl);
    if (!url.isValid()) return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // On this path notOpened is never called; the result of openUrl is the only report.
    if (opener.isEmpty()) return QDesktopServices::openUrl(url);

    const QByteArray program = QFile::encodeName(opener);
    const QByteArray address = url.toEncoded();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(address.constData()),
                    nullptr};
    pid_t pid = 0;
    // A nonzero result means the opener could not be started at all.
    if (::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return false;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a pidfd the opener still runs, so the call counts as a success, but nobody learns
    // its exit status.
    if (pidfd < 0) {
        reapLater(pid);
        return true;
    }
    // Parented to the shell, which deletes it; no pointer to it is kept.
    new OpenerWatch(pid, pidfd, std::move(notOpened), this);
    return true;
}

bool QtShell::startProgram(const std::vector<std::string>& argv, int) {
    if (argv.empty() || argv.front().empty()) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    // The program path is decoded as file-system bytes, while the arguments are decoded as UTF-8.
    return QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(argv.front())),
                                   arguments);
}

bool QtShell::programExists(const std::string& program) {
    return !program.empty() &&
           !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace tarvo::platform

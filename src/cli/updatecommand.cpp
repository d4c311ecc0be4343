/*
 * Runs the update command. The check fetches the server's version text and prints it; the full
 * update hands the work to UpdateDownload and shows its progress through ConsoleDownloadView. Both
 * wait in one QEventLoop, which the fetch callback or the view's finished call quits.
 * RunUntilSignal polls the interrupt count so that a signal cancels the fetch or the download and
 * ends the loop. The server and public key come from the settings, overridden by the request's
 * values.
 */
#include "cli/updatecommand.h"

#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <functional>
#include <optional>

#include "settings/inilocation.h"
#include "update/printabletext.h"
#include "update/updatedownload.h"
#include "update/updatetexts.h"

namespace tarvo::cli {
namespace {

// A failure as one line on standard error: "tarvo-cli: " and the message's lines joined.
void Fail(Console& console, const std::string& message) {
    std::string line;
    // The lines are joined with single blanks: 'No server.' and 'Set one.' give 'No server. Set
    // one.'
    for (const std::string& part : TextLines(message)) line += (line.empty() ? "" : " ") + part;
    console.note(line);
}

// The download's progress on standard error, its failure as one line there.
class ConsoleDownloadView : public UpdateDownloadView {
public:
    ConsoleDownloadView(Console& console, std::string settingsFile, QEventLoop& loop)
        : console_(console), settingsFile_(std::move(settingsFile)), loop_(loop) {}

    // Read only after the loop has ended; it stays false unless finished reports done.
    bool installed = false;

    void showState(int state) override { show(UpdateStateText(state)); }
    void showStarted() override { show(kUpdateWaitText); }
    void showDownloaded(std::int64_t bytes, int percent) override {
        show(UpdateDownloadedText(bytes, percent));
    }
    void showProblem(const UpdateReport& report) override {
        // Progress is flushed first, so the problem line comes after the last progress line
        // instead of running into it.
        flush();
        Fail(console_, UpdateProblemText(report, settingsFile_, true));
    }
    void showInstalled(const std::string& backupPath) override {
        flush();
        console_.message("Tarvo", kUpdateCompleteText);
        console_.result("The previous program is kept as " + backupPath);
    }
    void finished(bool done) override {
        flush();
        // Quitting here ends RunUntilSignal's loop, so RunUpdate reads installed only after this
        // call has set it.
        installed = done;
        loop_.quit();
    }

private:
    // Lines shown at most once a second off a terminal; the latest is always shown before
    // a message, so the last progress line is never lost.
    void show(const std::string& line) {
        console_.progress().show({line});
        // The latest line is kept, so flush can show it once more, with its second argument set,
        // before closing the progress.
        pending_ = line;
    }
    void flush() {
        if (!pending_.empty()) console_.progress().show({pending_}, true);
        pending_.clear();
        console_.progress().close();
    }

    std::string pending_;
    Console& console_;
    std::string settingsFile_;
    QEventLoop& loop_;
};

// Runs `loop` until it is quit or a signal arrives; then `stop` runs at once, wherever the
// program waits (also inside a nested event pump), and the loop ends. The signal's number,
// or 0.
int RunUntilSignal(QEventLoop& loop, const Interrupts& interrupts,
                   const std::function<void()>& stop) {
    QTimer watch;
    // Polled every 50 ms, so a signal ends the wait within about that time.
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (interrupts.count() == 0) return;
        // The timer stops before stop runs, so a second tick cannot call stop again.
        watch.stop();
        stop();
        loop.quit();
    });
    watch.start();
    loop.exec();
    // Returns 0 when the loop ended through its own quit with no signal counted.
    return interrupts.count() > 0 ? interrupts.lastSignal() : 0;
}

int Stopped(Console& console, int signal) {
    const char* name = signal == SIGINT    ? "SIGINT"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : "a signal";
    console.note(std::string("update stopped by ") + name + "; Tarvo was not changed.");
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143, the statuses UpdateHelp names.
    return 128 + signal;
}

}  // namespace

int RunUpdate(const UpdateRequest& request, Services& services, Console& console,
              const Interrupts& interrupts) {
    platform::FileSystem& files = services.files();
    const std::string settingsFile = settingsStorePath(files);
    UpdateConfig config = LoadUpdateConfig(services.settingsStore());
    if (request.server) config.server = *request.server;
    if (request.publicKey) config.publicKey = *request.publicKey;
    platform::Internet& internet = services.internet();
    QEventLoop loop;

    if (request.check) {
        std::string base;
        // CheckServer either returns a problem or fills base with the server address that the
        // version path is appended to.
        if (auto problem = CheckServer(config, base)) {
            problem->forCheck = true;
            Fail(console, UpdateProblemText(*problem, settingsFile, true));
            return 1;
        }
        std::optional<platform::FetchResult> answer;
        const int fetch = internet.openUrlAsync(base + kVersionPath, kVersionTextLimit,
                                                [&](const platform::FetchResult& result) {
                                                    answer = result;
                                                    loop.quit();
                                                });
        const int signal = RunUntilSignal(loop, interrupts, [&] { internet.cancelFetch(fetch); });
        // With no answer, the loop was ended by the signal watch before the callback ran.
        if (!answer) return Stopped(console, signal);
        const platform::FetchResult& result = *answer;
        if (!result.ok) {
            UpdateReport report{UpdateProblem::TransferError};
            report.failure = result.failure;
            report.detail = result.detail;
            report.forCheck = true;
            Fail(console, UpdateProblemText(report, settingsFile, true));
            return 1;
        }
        // Any status outside 200 to 299 counts as a failure; for example, 404 means the version
        // file is missing.
        if (result.status < 200 || result.status > 299) {
            console.note("the update server answered " + std::string(kVersionPath) +
                         " with HTTP status " + std::to_string(result.status) +
                         "; check the server's address (Update\\Server or --server URL).");
            return 1;
        }
        // A terminal obeys what it is sent: only printable text reaches it.
        const std::string text = PrintableText(result.body, kVersionTextLimit, true);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // A newline is added when the text lacks one, so the next output starts on its own line.
        // Empty text prints nothing.
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
        if (result.truncated)
            console.note("the version text goes on past " + std::to_string(kVersionTextLimit) +
                         " bytes; only its start is shown.");
        return 0;
    }

    // The window program must sit beside this program in the same folder; otherwise nothing is
    // downloaded.
    const std::string target = files.programFolder() + "/tarvo";
    if (!files.exists(target)) {
        console.note("there is no window program to update at " + target +
                     "; update runs from the folder that holds Tarvo's window program.");
        return 1;
    }
    ConsoleDownloadView view(console, settingsFile, loop);
    UpdateDownload download(internet, services.verifier(), services.packages(),
                            services.programSwap(), files, services.events(), view);
    download.start(config, target);
    // When the download is not running after start, no loop runs, and the status comes from what
    // the view has recorded.
    if (download.running()) {
        bool stopped = false;
        // The transfer stops, the temporary file goes.
        const int signal = RunUntilSignal(loop, interrupts, [&] {
            // Checked before cancelling: a signal that arrives after the download has ended does
            // not turn a finished run into a stopped one.
            stopped = download.running();
            download.cancel();
        });
        if (stopped) return Stopped(console, signal);
    }
    return view.installed ? 0 : 1;
}

}  // namespace tarvo::cli

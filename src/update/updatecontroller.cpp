#include "update/updatecontroller.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "common/uitext.h"
#include "update/updatetexts.h"

namespace tarvo {
namespace {

template <typename T>
T* Find(QWidget* page, const char* name) {
    return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

UpdateController::UpdateController(QWidget* page, UpdatePageServices services)
    : QObject(page),
      services_(std::move(services)),
      cmdCheck_(Find<QPushButton>(page, "cmdCheck")),
      txtCheck_(Find<QPlainTextEdit>(page, "txtCheck")),
      cmdUpdate_(Find<QPushButton>(page, "cmdUpdate")),
      lblProgressInfo_(Find<QLabel>(page, "lblProgressInfo")),
      xpPb_(Find<QProgressBar>(page, "XpPb")),
      download_(services_.internet, services_.verifier, services_.packages, services_.swap,
                services_.files, services_.pump, *this) {
    if (cmdCheck_) connect(cmdCheck_, &QPushButton::clicked, this, [this] { checkVersion(); });
    if (cmdUpdate_) connect(cmdUpdate_, &QPushButton::clicked, this, [this] { startUpdate(); });
    // The bar's text is its value, so that a last value past 100 reads as such.
    if (xpPb_) xpPb_->setFormat(QStringLiteral("%v%"));
}

UpdateController::~UpdateController() {
    if (checking_) services_.internet.cancelFetch(checkFetch_);
}

void UpdateController::checkVersion() {
    if (checking_) return;  // the answer to the running check is still to come
    std::string base;
    if (auto problem = CheckServer(LoadUpdateConfig(services_.store), base)) {
        problem->forCheck = true;
        showProblem(*problem);
        return;
    }
    checking_ = true;
    // While no download uses the status text, it says the host is being contacted.
    const bool showing = !download_.running() && lblProgressInfo_;
    if (showing) lblProgressInfo_->setText(uiText(UpdateStateText(3)));
    const QPointer<UpdateController> alive = this;
    checkFetch_ = services_.internet.openUrlAsync(
        base + kVersionPath, kVersionTextLimit,
        [this, alive, showing](const platform::FetchResult& result) {
            if (!alive) return;
            checking_ = false;
            if (showing && !download_.running()) lblProgressInfo_->clear();
            if (result.ok) {  // an error page is shown like any other text
                if (txtCheck_) txtCheck_->setPlainText(QString::fromStdString(result.body));
                return;
            }
            // The text box keeps what it showed; the message says what failed.
            UpdateReport report{UpdateProblem::TransferError};
            report.failure = result.failure;
            report.detail = result.detail;
            report.forCheck = true;
            showProblem(report);
        });
}

void UpdateController::startUpdate() {
    download_.start(LoadUpdateConfig(services_.store), services_.target);
}

void UpdateController::showState(int state) {
    if (lblProgressInfo_) lblProgressInfo_->setText(uiText(UpdateStateText(state)));
}

void UpdateController::showStarted() {
    if (lblProgressInfo_) lblProgressInfo_->clear();
    setProgress(0);
    if (lblProgressInfo_) lblProgressInfo_->setText(uiText(kUpdateWaitText));
}

void UpdateController::showDownloaded(std::int64_t bytes, int percent) {
    if (lblProgressInfo_) lblProgressInfo_->setText(uiText(UpdateDownloadedText(bytes, percent)));
    setProgress(percent);
}

void UpdateController::setProgress(int percent) {
    if (!xpPb_) return;
    // The last value may pass 100: the bar grows its range to hold it, and shrinks back to
    // 0-100 at the next start.
    xpPb_->setMaximum(std::max(100, percent));
    xpPb_->setValue(percent);
}

void UpdateController::showProblem(const UpdateReport& report) {
    services_.dialogs.messageBox(UpdateProblemText(report, services_.settingsFile),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION, "Tarvo");
}

void UpdateController::showInstalled(const std::string&) {
    services_.dialogs.messageBox(kUpdateCompleteText,
                                 platform::MB_OK | platform::MB_ICONINFORMATION, "Tarvo");
}

void UpdateController::finished(bool) {}

}  // namespace tarvo

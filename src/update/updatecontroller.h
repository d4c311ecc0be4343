#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/filesystem.h"
#include "platform/internet.h"
#include "platform/packages.h"
#include "platform/programswap.h"
#include "platform/settingsstore.h"
#include "platform/signature.h"
#include "update/updatedownload.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tarvo {

// What the update page works with; all outlive it.
struct UpdatePageServices {
    platform::Internet& internet;
    platform::SignatureVerifier& verifier;
    platform::Packages& packages;
    platform::ProgramSwap& swap;
    platform::FileSystem& files;
    platform::EventPump& pump;
    platform::Dialogs& dialogs;
    platform::SettingsStore& store;
    std::string settingsFile;  // shown where the user has to set the server or the key
    std::string target;        // the program file an update replaces
};

// The behaviour of the options dialog's "Update" page: finds the page's controls by their
// object names (cmdCheck, txtCheck, cmdUpdate, lblProgressInfo, XpPb) and handles them.
// cmdCheck fetches kVersionPath (at most kVersionTextLimit bytes) on a worker and shows the
// body unchanged in txtCheck when it arrives; while it runs, lblProgressInfo reads "Just
// contact the host..." unless a download uses it, and is cleared when the answer comes. A
// fetch that fails leaves txtCheck as it was and shows why in a message box (an error page
// is shown like any other text). A click while one runs is ignored. cmdUpdate
// runs an UpdateDownload of the target; a second click while one runs is ignored. The server
// and the key are read from the settings store at each click. Message boxes have the caption
// "Tarvo" and the exclamation icon, the completion message the information icon. A child of
// the page: it goes with it.
class UpdateController : public QObject, private UpdateDownloadView {
    Q_OBJECT
public:
    UpdateController(QWidget* page, UpdatePageServices services);
    ~UpdateController() override;

    void checkVersion();  // cmdCheck
    void startUpdate();   // cmdUpdate
    const UpdateDownload& download() const { return download_; }

private:
    void showState(int state) override;
    void showStarted() override;
    void showDownloaded(std::int64_t bytes, int percent) override;
    void showProblem(const UpdateReport& report) override;
    void showInstalled(const std::string& backupPath) override;
    void finished(bool installed) override;
    void setProgress(int percent);

    UpdatePageServices services_;
    QPushButton* cmdCheck_ = nullptr;
    QPlainTextEdit* txtCheck_ = nullptr;
    QPushButton* cmdUpdate_ = nullptr;
    QLabel* lblProgressInfo_ = nullptr;
    QProgressBar* xpPb_ = nullptr;
    UpdateDownload download_;
    bool checking_ = false;  // a version check runs; further clicks wait for its answer
    int checkFetch_ = 0;     // its number
};

}  // namespace tarvo

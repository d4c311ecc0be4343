#pragma once

#include <QDialog>
#include <functional>

#include "capture/savejob.h"
#include "session/encodingsaver.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvo {

// The window a save shows while it runs (a WAVE copy, or an encoding): what is being saved,
// a progress bar and Cancel (also Escape and the close box). It is application modal, so no
// other command runs meanwhile, and the windows go on repainting and the timer ticking.
// Cancel stops the save; the dialog closes when it has finished.
class SaveProgressDialog : public QDialog {
    Q_OBJECT
public:
    SaveProgressDialog(EncodeEngine& engine, const QString& what, QWidget* parent = nullptr);
    SaveProgressDialog(SaveJob& job, const QString& what, QWidget* parent = nullptr);

    // Shows the dialog until the save has finished, or every event loop is told to end.
    void runUntilFinished();

protected:
    void reject() override;  // Escape and the close box cancel as the button does

private:
    explicit SaveProgressDialog(const QString& what, QWidget* parent);
    void cancel();
    void showProgress(qint64 position, qint64 length);

    std::function<bool()> running_;
    std::function<void()> stop_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QEventLoop* loop_ = nullptr;  // while runUntilFinished() waits
};

// EncodingProgress and SaveWaiter through SaveProgressDialog, over the active window.
class SaveProgressView : public EncodingProgress, public SaveWaiter {
public:
    void follow(EncodeEngine& engine, const std::string& what) override;
    void wait(SaveJob& job, const std::string& what) override;
};

}  // namespace tarvo

/*
 * Shows a modal progress window over a running save and blocks its caller in a nested event loop
 * until the save finishes. The two public constructors bind the dialog to an EncodeEngine or a
 * SaveJob through the running_ and stop_ callbacks and connect its progress and finished signals.
 * runUntilFinished spins the loop, which the finished signal quits; Cancel, Escape and the close
 * box all go through cancel, which asks the save to stop once.
 */
#include "app/saveprogressdialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {
namespace {

// The bar counts thousandths of the save: position 3 of length 8 shows 3*1000/8 = 375.
constexpr int kSteps = 1000;

}  // namespace

SaveProgressDialog::SaveProgressDialog(const QString& what, QWidget* parent) : QDialog(parent) {
    setObjectName("frmSaveProgress");
    setWindowTitle("Tarvo");
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    label_ = new QLabel(what, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    column->addWidget(label_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kSteps);
    bar_->setValue(0);
    column->addWidget(bar_);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("cmdCancelSave");
    column->addWidget(cancel_, 0, Qt::AlignRight);
    cancel_->setDefault(true);
    cancel_->setFocus();
    setMinimumWidth(420);
    connect(cancel_, &QPushButton::clicked, this, &SaveProgressDialog::cancel);
}

SaveProgressDialog::SaveProgressDialog(EncodeEngine& engine, const QString& what, QWidget* parent)
    : SaveProgressDialog(what, parent) {
    // Both callbacks hold engine by reference, so the engine must outlive the dialog.
    running_ = [&engine] { return engine.isEncoding(); };
    stop_ = [&engine] { engine.Exit(); };
    connect(&engine, &EncodeEngine::progress, this, &SaveProgressDialog::showProgress);
    connect(&engine, &EncodeEngine::finished, this, [this] {
        // loop_ is null outside runUntilFinished, so a finished signal arriving before or after
        // the wait does nothing.
        if (loop_) loop_->quit();
    });
}

SaveProgressDialog::SaveProgressDialog(SaveJob& job, const QString& what, QWidget* parent)
    : SaveProgressDialog(what, parent) {
    running_ = [&job] { return job.running(); };
    stop_ = [&job] { job.cancel(); };
    connect(&job, &SaveJob::progress, this, &SaveProgressDialog::showProgress);
    connect(&job, &SaveJob::finished, this, [this] {
        if (loop_) loop_->quit();
    });
}

void SaveProgressDialog::showProgress(qint64 position, qint64 length) {
    // A zero or negative length leaves the bar where it was instead of dividing by it.
    if (length > 0) bar_->setValue(static_cast<int>(position * kSteps / length));
}

void SaveProgressDialog::runUntilFinished() {
    QEventLoop loop;
    loop_ = &loop;
    show();
    // When the save already ended before the dialog showed, the loop is not entered, since no
    // finished signal would come to quit it.
    if (running_()) loop.exec();
    // Cleared before the local loop goes out of scope, so a late finished signal never reaches a
    // destroyed loop.
    loop_ = nullptr;
    hide();
}

void SaveProgressDialog::reject() {
    // Replacing QDialog's reject keeps Escape and the close box from closing the dialog while the
    // save runs; they only ask to cancel.
    cancel();
}

void SaveProgressDialog::cancel() {
    // Does nothing once the save has ended or Cancel is already disabled, so repeated presses stop
    // the save only once.
    if (!running_() || !cancel_->isEnabled()) return;
    cancel_->setEnabled(false);
    label_->setText(tr("Cancelling the save..."));
    stop_();
}

void SaveProgressView::follow(EncodeEngine& engine, const std::string& what) {
    // The dialog lives on the stack and is destroyed as soon as the wait returns.
    SaveProgressDialog dialog(engine, QString::fromStdString(what), QApplication::activeWindow());
    dialog.runUntilFinished();
}

void SaveProgressView::wait(SaveJob& job, const std::string& what) {
    SaveProgressDialog dialog(job, QString::fromStdString(what), QApplication::activeWindow());
    dialog.runUntilFinished();
}

}  // namespace tarvo

#include "app/saveprogressdialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {
namespace {

constexpr int kSteps = 1000;

}  // namespace

SaveProgressDialog::SaveProgressDialog(EncodeEngine& engine, const QString& what, QWidget* parent)
    : QDialog(parent), engine_(engine) {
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
    connect(&engine_, &EncodeEngine::progress, this, [this](qint64 position, qint64 length) {
        if (length > 0) bar_->setValue(static_cast<int>(position * kSteps / length));
    });
}

void SaveProgressDialog::runUntilFinished() {
    QEventLoop loop;
    connect(&engine_, &EncodeEngine::finished, &loop, &QEventLoop::quit);
    show();
    if (engine_.isEncoding()) loop.exec();
    hide();
}

void SaveProgressDialog::reject() {
    cancel();
}

void SaveProgressDialog::cancel() {
    if (!engine_.isEncoding() || !cancel_->isEnabled()) return;
    cancel_->setEnabled(false);
    label_->setText(tr("Cancelling the save..."));
    engine_.Exit();
}

void SaveProgressView::follow(EncodeEngine& engine, const std::string& what) {
    SaveProgressDialog dialog(engine, QString::fromStdString(what), QApplication::activeWindow());
    dialog.runUntilFinished();
}

}  // namespace tarvo

#pragma once

#include <QDialog>

#include "session/encodingsaver.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvo {

// The window a save in a compressed format shows while it encodes: what is being saved, a
// progress bar and Cancel (also Escape and the close box). It is application modal, so no
// other command runs meanwhile, and the windows go on repainting and the timer ticking.
// Cancel stops the encoding; the dialog closes when the engine has finished.
class SaveProgressDialog : public QDialog {
    Q_OBJECT
public:
    SaveProgressDialog(EncodeEngine& engine, const QString& what, QWidget* parent = nullptr);

    // Shows the dialog until the engine's encoding has finished, or every event loop is told
    // to end.
    void runUntilFinished();

protected:
    void reject() override;  // Escape and the close box cancel as the button does

private:
    void cancel();

    EncodeEngine& engine_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// EncodingProgress through SaveProgressDialog, over the active window.
class SaveProgressView : public EncodingProgress {
public:
    void follow(EncodeEngine& engine, const std::string& what) override;
};

}  // namespace tarvo

#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tarvo {

// The Update page of the options dialog: inside the frame xpFrame3 ("Update Tarvo") the
// button cmdCheck ("Check The Edition"), the label Label4 ("View Version:") over the
// read-only text txtCheck, the button cmdUpdate ("Update Tarvo"), the label Label2
// ("Appearance:") over the white status label lblProgressInfo, and the label Label5 ("Update
// the degree of progress:") over the progress bar XpPb (0 to 100). Laid out without actions.
class UpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit UpdatePage(QWidget* parent = nullptr);
    ~UpdatePage() override;

private:
    QPushButton* cmdCheck_ = nullptr;
    QPlainTextEdit* txtCheck_ = nullptr;
    QPushButton* cmdUpdate_ = nullptr;
    QLabel* lblProgressInfo_ = nullptr;
    QProgressBar* xpPb_ = nullptr;
};

}  // namespace tarvo

/*
 * Builds the Update page as one titled group inside a vertical layout, with an eight-row,
 * two-column grid: the buttons and captions sit in column 0, and the version text, status label
 * and progress bar each span both columns. No signals are connected here; the widgets that change
 * are kept as members.
 */
#include "update/updatepage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/formbuilder.h"

namespace tarvo {

UpdatePage::UpdatePage(QWidget* parent) : QWidget(parent) {
    auto* pageLayout = new QVBoxLayout(this);
    auto* xpFrame3 = form::group("xpFrame3", "Update Tarvo", this);
    pageLayout->addWidget(xpFrame3);
    auto* grid = new QGridLayout(xpFrame3);

    cmdCheck_ = form::button("cmdCheck", "Check The Edition", xpFrame3);
    auto* label4 = form::label("Label4", "View Version:", xpFrame3);
    txtCheck_ = form::named(new QPlainTextEdit(xpFrame3), "txtCheck");
    txtCheck_->setReadOnly(true);
    // Caps the version text at five lines of its font, so a long answer scrolls instead of growing
    // the page.
    txtCheck_->setMaximumHeight(5 * txtCheck_->fontMetrics().lineSpacing());
    cmdUpdate_ = form::button("cmdUpdate", "Update Tarvo", xpFrame3);
    auto* label2 = form::label("Label2", "Appearance:", xpFrame3);
    lblProgressInfo_ = form::label("lblProgressInfo", "", xpFrame3);
    // The white Window colour set below only shows because auto-fill makes the label paint its own
    // background.
    lblProgressInfo_->setAutoFillBackground(true);
    QPalette white = lblProgressInfo_->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblProgressInfo_->setPalette(white);
    lblProgressInfo_->setFrameShape(QFrame::StyledPanel);
    // One text line plus 6 pixels keeps the framed box visible while the label is still empty.
    lblProgressInfo_->setMinimumHeight(lblProgressInfo_->fontMetrics().lineSpacing() + 6);
    auto* label5 = form::label("Label5", "Update the degree of progress:", xpFrame3);
    xpPb_ = form::named(new QProgressBar(xpFrame3), "XpPb");
    xpPb_->setRange(0, 100);
    xpPb_->setValue(0);

    grid->addWidget(cmdCheck_, 0, 0);
    grid->addWidget(label4, 1, 0);
    grid->addWidget(txtCheck_, 2, 0, 1, 2);
    grid->addWidget(cmdUpdate_, 3, 0);
    grid->addWidget(label2, 4, 0);
    grid->addWidget(lblProgressInfo_, 5, 0, 1, 2);
    grid->addWidget(label5, 6, 0);
    grid->addWidget(xpPb_, 7, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    pageLayout->addStretch(1);
}

UpdatePage::~UpdatePage() = default;

}  // namespace tarvo

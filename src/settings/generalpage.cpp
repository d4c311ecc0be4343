/*
 * Builds and runs the General page of the options dialog. The constructor lays out two columns
 * inside freOption using the form helpers, then wires each control. Font box edits and language
 * choices go out through the dialog's callbacks, while the register button and the start option
 * act directly on the shared Registrations. load and startOptionClicked keep the start option in
 * step with whether the session entry really exists. The setters let the dialog fill the font box
 * and the language list.
 */
#include "settings/generalpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/fonts.h"
#include "settings/registrations.h"
#include "widgets/formbuilder.h"

namespace tarvo {

GeneralPage::GeneralPage(Registrations& registrations, OptionsDialogCallbacks callbacks,
                         QWidget* recordingSource, QWidget* parent)
    : QWidget(parent), registrations_(registrations), callbacks_(std::move(callbacks)) {
    auto* pageLayout = new QVBoxLayout(this);
    auto* freOption = form::group("freOption", "Options", this);
    pageLayout->addWidget(freOption);
    auto* grid = new QGridLayout(freOption);

    auto* interfaceColumn = new QVBoxLayout;
    chkVerdana_ = form::named(new QCheckBox("  Default Font", freOption), "chkVerdana");
    cmbFonts_ = form::list("cmbFonts", freOption);
    // The box is editable so that any font name can be typed, and NoInsert keeps typed text out of
    // the list. A minimum contents length of 16 characters sizes the box instead of its longest
    // entry.
    cmbFonts_->setEditable(true);
    cmbFonts_->setInsertPolicy(QComboBox::NoInsert);
    cmbFonts_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFonts_->setMinimumContentsLength(16);
    fileLanguage_ = form::named(new QListWidget(freOption), "fileLanguage");
    fileLanguage_->setMinimumHeight(96);
    interfaceColumn->addWidget(chkVerdana_);
    interfaceColumn->addWidget(cmbFonts_);
    interfaceColumn->addWidget(fileLanguage_, 1);
    grid->addLayout(interfaceColumn, 0, 0);

    auto* systemColumn = new QVBoxLayout;
    auto* fraStart = form::group("fraStart", "", freOption);
    auto* startLayout = new QVBoxLayout(fraStart);
    optStart_ = form::option("Optstart", "Start the Windows to circulate automatically", fraStart);
    // With auto-exclusivity off, a click can untick the lone radio button. startOptionClicked
    // needs this to receive both ticked and unticked clicks.
    optStart_->setAutoExclusive(false);
    startLayout->addWidget(optStart_);
    systemColumn->addWidget(fraStart);
    cmdReg_ = form::button("cmdReg", "Register all connection documents ", freOption);
    systemColumn->addWidget(cmdReg_);
    if (recordingSource) {
        // Reparented into the frame, so the page owns it through Qt's parent chain.
        recordingSource->setParent(freOption);
        systemColumn->addWidget(recordingSource);
    }
    systemColumn->addStretch(1);
    grid->addLayout(systemColumn, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // editTextChanged fires both for typing and for setEditText from code. setFontBoxText and the
    // Default Font click therefore reach fontBoxChanged too, when that callback is set.
    connect(cmbFonts_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (callbacks_.fontBoxChanged) callbacks_.fontBoxChanged(text.toStdString());
    });
    // Only ticking puts the layout font into the box; unticking leaves the text as it is.
    connect(chkVerdana_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) cmbFonts_->setEditText(kLayoutFontName);
    });
    connect(fileLanguage_, &QListWidget::itemDoubleClicked, this,
            [this](const QListWidgetItem* item) { chooseLanguage(item); });
    // Enter in the list is handled by eventFilter below, and double-clicks arrive through the
    // signal above.
    fileLanguage_->installEventFilter(this);
    connect(cmdReg_, &QPushButton::clicked, this,
            [this] { registrations_.registerFileAssociation(); });
    // clicked passes the new ticked state, which decides whether to register or unregister.
    connect(optStart_, &QRadioButton::clicked, this, &GeneralPage::startOptionClicked);
}

GeneralPage::~GeneralPage() = default;

void GeneralPage::load() {
    optStart_->setChecked(registrations_.startsWithSession());
}

void GeneralPage::startOptionClicked(bool ticked) {
    if (ticked)
        registrations_.registerStartWithSession();
    else
        registrations_.unregisterStartWithSession();
    // Reads the entry's real state back after the attempt, so a failed register or unregister
    // leaves the option showing what actually exists.
    optStart_->setChecked(registrations_.startsWithSession());
}

void GeneralPage::chooseLanguage(const QListWidgetItem* item) {
    if (item && callbacks_.languageChosen) callbacks_.languageChosen(item->text().toStdString());
}

bool GeneralPage::eventFilter(QObject* watched, QEvent* event) {
    // Return and Enter on the list are consumed, so they go no further; every other event passes
    // on to the base class.
    if (watched == fileLanguage_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // currentItem can be null when the list is empty, and chooseLanguage then does
            // nothing.
            chooseLanguage(fileLanguage_->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GeneralPage::setFontList(const std::vector<std::string>& names) {
    // Signals are blocked during the refill so that clear and addItem, which change the edit text,
    // never run fontBoxChanged. Index -1 and an empty edit text leave the box blank instead of
    // showing the first name.
    const QSignalBlocker block(cmbFonts_);
    cmbFonts_->clear();
    for (const std::string& name : names) cmbFonts_->addItem(QString::fromStdString(name));
    cmbFonts_->setCurrentIndex(-1);
    cmbFonts_->setEditText(QString());
}

std::string GeneralPage::fontBoxText() const {
    return cmbFonts_->currentText().toStdString();
}

void GeneralPage::setFontBoxText(const std::string& text) {
    // Signals are not blocked here, so fontBoxChanged runs.
    cmbFonts_->setEditText(QString::fromStdString(text));
}

void GeneralPage::setLanguageFiles(const std::vector<std::string>& names) {
    // clear deletes the old items before the new names are added.
    fileLanguage_->clear();
    for (const std::string& name : names) fileLanguage_->addItem(QString::fromStdString(name));
}

}  // namespace tarvo

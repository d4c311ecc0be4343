/*
 * Builds a modeless dialog with a column of buttons on the left and a stack of four captioned
 * frames on the right, each button switching the stack to one frame through showFrame. Each frame
 * holds one rich-text label whose HTML is assembled from uiText sentences, escaped, around fixed
 * tags. showTexts fills the labels by looking them up by object name, once in the constructor and
 * again on each language change, so the names made in frame() and those listed in showTexts must
 * stay in step.
 */
#include "app/aboutbox.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/auxcommands.h"
#include "common/uitext.h"

namespace tarvo {
namespace {

// The button is owned by parent and carries the control's name as its object name.
QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The label is named name + "Text", the name showTexts searches for. It allows link interaction
// but never opens links itself, and the trailing stretch keeps the text at the top of the frame.
QGroupBox* frame(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    auto* body = new QLabel(box);
    body->setObjectName(QString(name) + "Text");
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setTextInteractionFlags(Qt::TextBrowserInteraction);
    body->setOpenExternalLinks(false);
    layout->addWidget(body);
    layout->addStretch(1);
    return box;
}

// Only the translated sentences are escaped, so a < or & in a translation shows as text instead of
// breaking the markup. versionText goes in unescaped.
QString aboutText() {
    return "<p><b style='font-size:large'>" + AboutBox::versionText() +
           "</b></p>"
           "<p>" +
           uiText("A sound recorder for the desktop: record what reaches the recording input, "
                  "listen to it, save it as a WAVE file, record at a programmed date and time, "
                  "and convert recordings to MP3, MPEG Layer I and II, Ogg Vorbis or Windows "
                  "Media Audio.")
               .toHtmlEscaped() +
           "</p><p>" +
           uiText("Bug reports: " + std::string(kBugReportAddress)).toHtmlEscaped() + "</p>";
}

// Same pattern: fixed markup around one escaped sentence.
QString historyText() {
    return "<p><b>1.145</b> &mdash; " +
           uiText("Records through PulseAudio into a spool file, so long recordings keep "
                  "memory flat; plays MIDI files through FluidSynth while recording; converts "
                  "with LAME, oggenc and FFmpeg, and writes MPEG Layer I itself; the live "
                  "visualiser; language files for English, German and Finnish; registration as "
                  "the desktop's program for WAVE files and start with the session.")
               .toHtmlEscaped() +
           "</p>";
}

QString thanksText() {
    return "<p>" +
           uiText("Tarvo is built on the work of others. Thanks to the projects behind Qt, "
                  "PulseAudio, FFmpeg, FluidSynth and its General MIDI sound font, LAME, the "
                  "Vorbis tools, TwoLAME and curl, and to everyone who tried Tarvo and reported "
                  "what went wrong.")
               .toHtmlEscaped() +
           "</p>";
}

QString contributorsText() {
    return "<p>" +
           uiText("The Tarvo developers: the main window and recording session, the capture "
                  "engine, settings, options and language files, the encoders, the mixer "
                  "control, the visualiser and the update check were each written by a member "
                  "of the team.")
               .toHtmlEscaped() +
           "</p><p>" +
           uiText("Translations: German and Finnish by the Tarvo developers.").toHtmlEscaped() +
           "</p>";
}

}  // namespace

// Every control is parented to the dialog, so Qt deletes them with it.
AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About Tarvo");
    setModal(false);

    auto* root = new QHBoxLayout(this);
    auto* buttons = new QVBoxLayout;
    auto* cmdAbout = button("cmdAbout", "About Tarvo", this);
    auto* cmDver = button("cmDver", "Version history", this);
    auto* cmdThank = button("cmdThank", "Thanks", this);
    auto* cmdContributors = button("cmdContributors", "Contributors", this);
    auto* cmdOK = button("cmdOK", "O                        K", this);
    // cmdOK is kept out of this loop so the stretch can push it to the bottom of the column.
    for (QPushButton* b : {cmdAbout, cmDver, cmdThank, cmdContributors}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    root->addLayout(buttons);

    // The order of addWidget fixes the mapping: stack index 0 to 3 holds Frame1 to Frame4, which
    // showFrame and shownFrame reach by adding or removing one.
    frames_ = new QStackedWidget(this);
    frames_->setObjectName("frames");
    frames_->addWidget(frame("Frame1", "About Tarvo", this));
    frames_->addWidget(frame("Frame2", "Program Version", this));
    frames_->addWidget(frame("Frame3", "Thanks", this));
    frames_->addWidget(frame("Frame4", "Contributors", this));
    frames_->setMinimumWidth(380);
    // This must follow the four addWidget calls, because findChild only finds labels that are
    // already children of the dialog.
    showTexts();
    root->addWidget(frames_, 1);

    // The lambdas use this dialog as context, so the connections end when it is destroyed.
    connect(cmdAbout, &QPushButton::clicked, this, [this] { showFrame(1); });
    connect(cmDver, &QPushButton::clicked, this, [this] { showFrame(2); });
    connect(cmdThank, &QPushButton::clicked, this, [this] { showFrame(3); });
    connect(cmdContributors, &QPushButton::clicked, this, [this] { showFrame(4); });
    // Hiding rather than destroying keeps the dialog and its chosen frame for the next time it is
    // shown.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::hide);
    cmdOK->setDefault(true);
}

void AboutBox::showTexts() {
    const std::pair<const char*, QString> texts[] = {{"Frame1Text", aboutText()},
                                                     {"Frame2Text", historyText()},
                                                     {"Frame3Text", thanksText()},
                                                     {"Frame4Text", contributorsText()}};
    // A label that is not found is skipped without notice.
    for (const auto& [name, text] : texts)
        if (auto* body = findChild<QLabel*>(name)) body->setText(text);
}

void AboutBox::changeEvent(QEvent* event) {
    // The texts are rebuilt with the same builder functions before the base class handles the
    // event.
    if (event->type() == QEvent::LanguageChange) showTexts();
    QDialog::changeEvent(event);
}

void AboutBox::showFrame(int frame) {
    // Out-of-range numbers are ignored, for example showFrame(0) or showFrame(5) with four frames.
    if (frame >= 1 && frame <= frames_->count()) frames_->setCurrentIndex(frame - 1);
}

int AboutBox::shownFrame() const {
    return frames_->currentIndex() + 1;
}

QString AboutBox::versionText() {
    // TARVO_VERSION is joined to the literal at compile time, so no runtime string is built.
    return QStringLiteral("Tarvo " TARVO_VERSION);
}

}  // namespace tarvo

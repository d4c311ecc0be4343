#pragma once

#include <QDialog>

class QGroupBox;
class QStackedWidget;

namespace tarvo {

// The about box frmAbout, shown without modality: four buttons choose what the box shows,
// "About Tarvo" (name, version and purpose, frame Frame1), "Version history" (Frame2),
// "Thanks" (Frame3) and "Contributors" (Frame4); cmdOK hides the box. Controls carry their
// names as object names (cmdAbout, cmDver, cmdThank, cmdContributors, cmdOK, Frame1..Frame4).
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Shows the frame 1 to 4.
    void showFrame(int frame);
    // The frame shown now, 1 to 4.
    int shownFrame() const;

    // "Tarvo <major>.<minor>".
    static QString versionText();

protected:
    // A language chosen since (QEvent::LanguageChange): the texts are shown again in it.
    void changeEvent(QEvent* event) override;

private:
    void showTexts();
    QStackedWidget* frames_ = nullptr;
};

}  // namespace tarvo

#include "platform/qt/qtdialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace tarvo::platform {
namespace {

// Waits (through the running dialog's own event loop) for a visible modal widget of type W
// and hands it to `act`; gives up with a failure after 60 s so that a missing dialog cannot
// hang the test.
template <typename W>
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(W*)> act) : act_(std::move(act)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }
    bool seen() const { return seen_; }

private:
    void poll() {
        if (auto* widget = qobject_cast<W*>(QApplication::activeModalWidget());
            widget && widget->isVisible()) {
            timer_.stop();
            seen_ = true;
            act_(widget);
        } else if (clock_.elapsed() > 60000) {
            timer_.stop();
            ADD_FAILURE() << "the expected dialog never showed; active: "
                          << (QApplication::activeModalWidget()
                                  ? QApplication::activeModalWidget()->metaObject()->className()
                                  : "none");
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    }
    std::function<void(W*)> act_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool seen_ = false;
};

// A message box shows the text with line breaks, the title, the style's buttons with the
// first as default, and its icon; the answer is the button pressed, Escape's when closed.
TEST(QtDialogs, MessageBoxButtonsIconAndAnswer) {
    using B = QMessageBox;
    struct Case {
        int style;
        B::StandardButtons buttons;
        B::StandardButton defaultButton;
        B::Icon icon;
        B::StandardButton press;  // NoButton: close the box
        int answer;
    };
    const Case cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION, B::Yes | B::No | B::Cancel, B::Yes, B::Question, B::No,
         IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, B::Yes | B::No | B::Cancel, B::Yes, B::Question,
         B::NoButton, IDCANCEL},
        {MB_OK, B::Ok, B::Ok, B::NoIcon, B::NoButton, IDOK},
        {MB_RETRYCANCEL | MB_ICONCRITICAL, B::Retry | B::Cancel, B::Retry, B::Critical, B::Retry,
         IDRETRY},
    };
    QtDialogs dialogs;
    for (const Case& c : cases) {
        ModalWatcher<QMessageBox> watcher([&c](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Confirm");
            EXPECT_EQ(box->text(), "First <b>line</b>\nSecond line");
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            EXPECT_EQ(box->icon(), c.icon);
            if (c.press == QMessageBox::NoButton)
                box->close();
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(dialogs.messageBox("First <b>line</b>\r\nSecond line", c.style, "Confirm"),
                  c.answer);
        EXPECT_TRUE(watcher.seen());
    }
}

// The save dialog shows title, filters and the chosen filter; a name without extension gets
// the default one; an existing file is questioned only with OFN_OVERWRITEPROMPT.
TEST(QtDialogs, SaveFileFiltersExtensionAndOverwrite) {
    struct Case {
        QString typed;
        bool existing;
        unsigned flags;
        bool asked;
        QString result;
        int chooseFilter = -1;  // the filter the user picks before typing; -1: none
    };
    const Case cases[] = {
        {"take", false, OFN_OVERWRITEPROMPT, false, "take.wav"},
        {"take.mp3", false, OFN_OVERWRITEPROMPT, false, "take.mp3"},
        {"old", true, OFN_OVERWRITEPROMPT, true, "old.wav"},
        {"old", true, 0, false, "old.wav"},
        // A chosen filter's extension goes to a name typed without one.
        {"take", false, OFN_OVERWRITEPROMPT, false, "take.flac", 2},
        {"take.mp3", false, OFN_OVERWRITEPROMPT, false, "take.mp3", 2},
        {"take", false, OFN_OVERWRITEPROMPT, false, "take.wav", 0},
    };
    QtDialogs dialogs;
    for (const Case& c : cases) {
        QTemporaryDir dir;
        if (c.existing) {
            QFile file(dir.filePath(c.result));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        FileDialogRequest request;
        request.title = "Save recording";
        request.filter = "WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*|FLAC Audio (*.FLAC)|*.flac";
        request.filterIndex = 2;
        request.defaultExt = "wav";
        request.flags = c.flags;
        request.initialDir = dir.path().toStdString();
        ModalWatcher<QMessageBox> question(
            [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        ModalWatcher<QFileDialog> watcher([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Save recording");
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->nameFilters(),
                      (QStringList{"WAVE Files (*.wav)", "All Files (*)", "FLAC Audio (*.flac)"}));
            EXPECT_EQ(dialog->selectedNameFilter(), "All Files (*)");
            if (c.chooseFilter >= 0) {
                auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
                ASSERT_NE(types, nullptr);
                types->setFocus();
                types->setCurrentIndex(c.chooseFilter == 0 ? 1 : c.chooseFilter - 1);
                QTest::keyClick(types, c.chooseFilter == 0 ? Qt::Key_Up : Qt::Key_Down);
                EXPECT_EQ(dialog->selectedNameFilter(), dialog->nameFilters()[c.chooseFilter]);
            }
            EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
            auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (nameEdit == nullptr) {
                ADD_FAILURE() << "the save dialog has no file name field";
                dialog->reject();
                return;
            }
            nameEdit->setText(c.typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        const auto chosen = dialogs.saveFile(request);
        ASSERT_TRUE(chosen.has_value()) << c.typed.toStdString();
        EXPECT_EQ(*chosen, dir.filePath(c.result).toStdString());
        EXPECT_EQ(question.seen(), c.asked) << c.typed.toStdString();
    }
}

// The open dialog with OFN_FILEMUSTEXIST accepts existing files only, starts on the given
// name, and answers nothing when cancelled.
TEST(QtDialogs, OpenFileMustExistAndCancel) {
    QTemporaryDir dir;
    const QString song = dir.filePath("my song.mid");
    QFile(song).open(QIODevice::WriteOnly);
    FileDialogRequest request;
    request.filter = "Midi file (*.mid)|*.mid";
    request.defaultExt = "Midi";
    request.fileName = song.toStdString();
    request.flags = OFN_FILEMUSTEXIST;
    QtDialogs dialogs;
    {
        ModalWatcher<QFileDialog> watcher([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->selectedFiles(), QStringList{song});
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(dialogs.openFile(request), song.toStdString());
    }
    {
        ModalWatcher<QFileDialog> watcher([](QFileDialog* dialog) { dialog->reject(); });
        EXPECT_EQ(dialogs.openFile(request), std::nullopt);
    }
}

// The input box shows prompt, title and default text; it answers the text entered, or the
// empty text when cancelled.
TEST(QtDialogs, InputBoxAnswers) {
    QtDialogs dialogs;
    for (const bool accept : {true, false}) {
        ModalWatcher<QInputDialog> watcher([accept](QInputDialog* dialog) {
            EXPECT_EQ(dialog->labelText(), "File name\nwithout folder");
            EXPECT_EQ(dialog->windowTitle(), "Tarvo");
            EXPECT_EQ(dialog->textValue(), "take.wav");
            dialog->setTextValue("other take.wav");
            accept ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(dialogs.inputBox("File name\r\nwithout folder", "Tarvo", "take.wav"),
                  accept ? "other take.wav" : "");
    }
}

// A long title (a translated one) fits beside the title bar's buttons: the box is made at
// least as wide as its title needs.
TEST(QtDialogs, InputBoxIsAsWideAsItsTitle) {
    QtDialogs dialogs;
    const std::string title = "Automaattisen tallennuksen tiedostonimi";
    int width = 0, needed = 0;
    ModalWatcher<QInputDialog> watcher([&](QInputDialog* dialog) {
        width = dialog->width();
        needed = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                     .horizontalAdvance(QString::fromStdString(title));
        dialog->reject();
    });
    dialogs.inputBox("Tiedoston nimi:", title, "");
    EXPECT_GT(needed, 0);
    EXPECT_GT(width, needed);
}

// The installed font families include the font the project installs.
TEST(QtDialogs, InstalledFonts) {
    const auto fonts = QtDialogs().installedFonts();
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans"), fonts.end());
}

}  // namespace
}  // namespace tarvo::platform

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Shows Qt's modal file, message and text-input dialogs for requests given in classic file-dialog
 * and message-box terms, translated by the dialogmapping helpers. Each dialog is parented to the
 * active window and run with exec(), so each call waits for the user's answer. Paths cross as
 * local file-name bytes through QFile's encodeName and decodeName, other text as UTF-8. A
 * cancelled file dialog gives nullopt, a cancelled input box an empty string, and a message box
 * closed without a button its escape button's code.
 */
#include "platform/qt/qtdialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

#include "platform/qt/dialogmapping.h"

namespace tarvo::platform {
namespace {

// std::string text is read as UTF-8.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

std::optional<std::string> runFileDialog(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open dialog with OFN_FILEMUSTEXIST is limited to existing files; a save dialog
    // always accepts any name.
    dialog.setFileMode(!save && (request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                    : QFileDialog::AnyFile);
    if (!request.title.empty()) dialog.setWindowTitle(text(request.title));
    const QStringList filters = nameFiltersFromFilter(text(request.filter));
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1; 0 or an index past the end selects the first filter. Example:
        // filterIndex 3 with two filters gives index 2, which is out of range, so filter 0 is
        // chosen.
        const int index = request.filterIndex - 1;
        dialog.selectNameFilter(filters.value(index >= 0 && index < filters.size() ? index : 0));
    }
    QString extension = text(request.defaultExt);
    // The leading dot is stripped, because the suffix is stored without it.
    if (extension.startsWith(u'.')) extension.remove(0, 1);
    if (!extension.isEmpty()) dialog.setDefaultSuffix(extension);
    // A filter the user chooses gives a name typed without extension its own, as the classic
    // dialog does; a filter of every file, the default extension.
    if (save) {
        // The lambda holds the dialog by reference and the extension by value; the connection is
        // tied to the dialog and ends with it.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, extension](const QString& filter) {
                             const QString chosen = extensionOfNameFilter(filter);
                             dialog.setDefaultSuffix(chosen.isEmpty() ? extension : chosen);
                         });
    }
    // The overwrite question is asked only when the request's flags ask for it.
    if (save && !(request.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.initialDir.empty())
        dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.initialDir)));
    if (!request.fileName.empty())
        dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.fileName)));
    // A cancelled dialog gives no path.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    // The current suffix, possibly set by the filter lambda, is added when the chosen file name
    // has no dot at all.
    return QFile::encodeName(withDefaultExtension(chosen.first(), dialog.defaultSuffix()))
        .toStdString();
}

}  // namespace

int QtDialogs::messageBox(const std::string& message, int style, const std::string& title) {
    const MessageBoxLayout layout = messageBoxLayout(style);
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(text(title));
    // Plain text, so characters that look like markup are shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(messageText(text(message)));
    box.setIcon(layout.icon);
    for (QMessageBox::StandardButton button : layout.buttons) box.addButton(button);
    // messageBoxLayout always yields at least one button, and the first becomes the default.
    box.setDefaultButton(layout.buttons.front());
    box.setEscapeButton(layout.escapeButton);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // With no button clicked (Escape or the close box), the answer is that of the escape button.
    return messageBoxAnswer(clicked ? box.standardButton(clicked) : layout.escapeButton);
}

std::optional<std::string> QtDialogs::openFile(const FileDialogRequest& request) {
    return runFileDialog(request, false);
}

std::optional<std::string> QtDialogs::saveFile(const FileDialogRequest& request) {
    return runFileDialog(request, true);
}

std::string QtDialogs::inputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultText) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(text(title));
    // The prompt gets the same line-end handling as message-box text.
    dialog.setLabelText(messageText(text(prompt)));
    dialog.setTextValue(text(defaultText));
    // Wide enough for its title beside a title bar's buttons (window managers cut a long
    // title, e.g. a translated one, to the dialog's width). The dialog's layout sets its
    // minimum size, so the text field asks for the room.
    const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMinimumWidth(std::max(
            field->minimumSizeHint().width(),
            titleMetrics.horizontalAdvance(dialog.windowTitle()) + 6 * titleMetrics.height()));
    // A cancelled box returns the same empty string as an accepted empty entry.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue().toStdString();
}

std::vector<std::string> QtDialogs::installedFonts() {
    std::vector<std::string> fonts;
    // Family names are handed over as UTF-8 text, in the order the font database lists them.
    for (const QString& family : QFontDatabase::families()) fonts.push_back(family.toStdString());
    return fonts;
}

}  // namespace tarvo::platform

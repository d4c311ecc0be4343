#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarvo::platform {

// The pure translations behind QtDialogs, kept apart so that they can be checked without
// showing a dialog.

// Filter text "Desc|*.ext|Desc 2|*.a;*.b|" (pairs, '|' separated, a trailing '|' allowed) as
// Qt name filters "Desc (*.ext)", "Desc 2 (*.a *.b)". A description that already ends in its
// pattern list in parentheses is not given it twice. "*.*" and "*" both mean every file and
// become "*". A description without a pattern is dropped.
QStringList nameFiltersFromFilter(const QString& filter);

// `path` with "." + `defaultExt` appended when its file name (the part after the last '/')
// holds no '.'; unchanged when defaultExt is empty. A leading '.' of defaultExt is ignored.
QString withDefaultExtension(const QString& path, const QString& defaultExt);

// The extension a Qt name filter stands for, without the dot: "flac" for "FLAC Audio
// (*.flac)"; empty for a filter of every file ("(*)"), of several patterns or of none. A save
// dialog gives a typed name without extension the chosen filter's extension.
QString extensionOfNameFilter(const QString& nameFilter);

// Message-box text with CR LF (and lone CR) turned into line breaks.
QString messageText(const QString& text);

// Buttons and icon of a message-box style (MessageBoxStyle bits); an unknown button set
// gives OK, an unknown icon none. Escape (and the close box) answers Cancel where there is
// one, else OK, No or Abort.
struct MessageBoxLayout {
    std::vector<QMessageBox::StandardButton> buttons;  // in the order shown; first is default
    QMessageBox::Icon icon;
    QMessageBox::StandardButton escapeButton;
};
MessageBoxLayout messageBoxLayout(int style);

// The answer code (MessageBoxResult) of a pressed button; IDCANCEL for none.
int messageBoxAnswer(QMessageBox::StandardButton button);

}  // namespace tarvo::platform

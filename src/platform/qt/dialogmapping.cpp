/*
 * Translates classic dialog parameters into Qt terms and back, without any widget. Filter strings
 * become Qt name filters, a default extension is added to a chosen path, and a single-extension
 * name filter is turned back into its extension. Line ends in message text are made into newlines.
 * Message-box style bits become buttons, an icon and an escape button, and a pressed button
 * becomes an answer code. Pattern lists are split the same way everywhere, on runs of ';', ',' or
 * white space.
 */
#include "platform/qt/dialogmapping.h"

#include <QRegularExpression>

#include "platform/dialogs.h"

namespace tarvo::platform {
namespace {

QStringList splitPatterns(const QString& text) {
    // Static, so the expression is built once. SkipEmptyParts drops the empty pieces that leading
    // or trailing separators leave, so "*.a; *.b;" gives two patterns.
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

QStringList nameFiltersFromFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList result;
    // Walks description/pattern pairs; an unpaired last part is ignored. Example: "Desc|*.ext|Desc
    // 2|*.a;*.b|" splits into five parts ending in "", so pairs start at 0 and 2 and the trailing
    // "" is skipped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QStringList patterns = splitPatterns(parts[i + 1]);
        if (patterns.isEmpty()) continue;
        QStringList qtPatterns;
        for (const QString& pattern : patterns) {
            const QString qtPattern = (pattern == u"*.*") ? QStringLiteral("*") : pattern;
            // Duplicates are dropped and the first order is kept: "*.*;*" gives just "*".
            if (!qtPatterns.contains(qtPattern)) qtPatterns << qtPattern;
        }
        // A description that already names the patterns loses that list, however its case
        // differs, so the list is not shown twice; the patterns themselves are used as given.
        const qsizetype open = description.lastIndexOf(u'(');
        // The split patterns inside the last parentheses are compared with the raw pattern part,
        // before any "*.*" mapping. Example: "Text (*.TXT)|*.txt" gives "Text (*.txt)".
        if (description.endsWith(u')') && open >= 0 &&
            splitPatterns(description.mid(open + 1, description.size() - open - 2).toLower()) ==
                splitPatterns(parts[i + 1].toLower()))
            description = description.left(open).trimmed();
        const QString list = qtPatterns.join(u' ');
        // An empty description is replaced by the list itself: "|*.wav" gives "*.wav (*.wav)".
        result << (description.isEmpty() ? list : description) + QStringLiteral(" (") + list + u')';
    }
    return result;
}

QString withDefaultExtension(const QString& path, const QString& defaultExt) {
    QString extension = defaultExt;
    if (extension.startsWith(u'.')) extension.remove(0, 1);
    // With no '/', lastIndexOf gives -1 and the whole path is the name. Example: "/tmp/song" with
    // ".flac" gives "/tmp/song.flac". A name such as ".hidden" or "a.b" is left unchanged, and so
    // is a path ending in '/'.
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    if (extension.isEmpty() || fileName.isEmpty() || fileName.contains(u'.')) return path;
    return path + u'.' + extension;
}

QString extensionOfNameFilter(const QString& nameFilter) {
    const qsizetype open = nameFilter.lastIndexOf(u'(');
    if (open < 0 || !nameFilter.endsWith(u')')) return {};
    const QStringList patterns =
        splitPatterns(nameFilter.mid(open + 1, nameFilter.size() - open - 2));
    // "(*)" fails the "*." test.
    if (patterns.size() != 1 || !patterns.front().startsWith(QStringLiteral("*."))) return {};
    const QString extension = patterns.front().mid(2);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    // Only letters and digits count: "*.tar.gz" leaves "tar.gz", which does not match, so the
    // result is empty.
    return plain.match(extension).hasMatch() ? extension : QString();
}

QString messageText(const QString& text) {
    QString result = text;
    // CR LF pairs go first, so each pair becomes one break and not two.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

MessageBoxLayout messageBoxLayout(int style) {
    using B = QMessageBox;
    // Start from one OK button, no icon and OK on escape; each switch overrides only the fields it
    // knows, reading its own bits of the style.
    MessageBoxLayout layout{{B::Ok}, B::NoIcon, B::Ok};
    switch (style & MB_BUTTONS_MASK) {
        case MB_OKCANCEL:
            layout.buttons = {B::Ok, B::Cancel};
            layout.escapeButton = B::Cancel;
            break;
        case MB_ABORTRETRYIGNORE:
            layout.buttons = {B::Abort, B::Retry, B::Ignore};
            layout.escapeButton = B::Abort;
            break;
        case MB_YESNOCANCEL:
            layout.buttons = {B::Yes, B::No, B::Cancel};
            layout.escapeButton = B::Cancel;
            break;
        case MB_YESNO:
            layout.buttons = {B::Yes, B::No};
            layout.escapeButton = B::No;
            break;
        case MB_RETRYCANCEL:
            layout.buttons = {B::Retry, B::Cancel};
            layout.escapeButton = B::Cancel;
            break;
        default:
            break;
    }
    switch (style & MB_ICON_MASK) {
        case MB_ICONCRITICAL:
            layout.icon = B::Critical;
            break;
        case MB_ICONQUESTION:
            layout.icon = B::Question;
            break;
        case MB_ICONEXCLAMATION:
            layout.icon = B::Warning;
            break;
        case MB_ICONINFORMATION:
            layout.icon = B::Information;
            break;
        default:
            break;
    }
    return layout;
}

int messageBoxAnswer(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Ignore:
            return IDIGNORE;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        // Cancel and any button not listed, NoButton included, answer IDCANCEL.
        default:
            return IDCANCEL;
    }
}

}  // namespace tarvo::platform

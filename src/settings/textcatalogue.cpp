/*
 * Builds and applies the translation table. add puts each English key into an exact map or, when
 * it holds %1 to %9, into a pattern list ordered by literal length. translate looks up the whole
 * text, then each line. translateLine tries the exact map, then each pattern, translating captured
 * parts before substitute fills the translation's placeholders. It localizes %L parts with the
 * locale chosen by setLocale.
 */
#include "settings/textcatalogue.h"

#include <QLocale>
#include <algorithm>

namespace tarvo {
namespace {

bool isPlaceholderAt(const std::string& text, std::size_t i) {
    return text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
}

bool isNumberPlaceholderAt(const std::string& text, std::size_t i) {
    return text[i] == '%' && i + 2 < text.size() && text[i + 1] == 'L' && text[i + 2] >= '1' &&
           text[i + 2] <= '9';
}

}  // namespace

std::string LocalizedNumbers(const std::string& text, const QLocale& locale) {
    // The C locale, set by clear and by an empty setLocale, returns the text unchanged.
    if (locale.language() == QLocale::C) return text;
    // A number of the program's own form: digits without a leading zero, at most one "." and
    // digits after it, not next to a letter, a digit, "." or ",". Anything else (times,
    // dates, numbers already in a locale's form) is left as it is.
    static const QRegularExpression number(
        QStringLiteral("(?<![\\w.,])(\\d+)(?:\\.(\\d+))?(?![\\w.,])"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString source = QString::fromStdString(text);
    QString out;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = number.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += source.mid(at, m.capturedStart() - at);
        bool ok = false;
        const qulonglong whole = m.captured(1).toULongLong(&ok);
        // A whole part too large for an unsigned 64-bit value, or one with a leading zero such as
        // "05", is copied as matched. Otherwise, in German, "48000" becomes "48.000" and "12.5"
        // becomes "12,5", with the decimals kept digit for digit.
        if (!ok || (m.capturedLength(1) > 1 && m.captured(1).front() == u'0')) {
            out += m.captured(0);
        } else {
            out += locale.toString(whole);
            if (m.capturedLength(2) > 0) out += locale.decimalPoint() + m.captured(2);
        }
        at = m.capturedEnd();
    }
    out += source.mid(at);
    return out.toStdString();
}

namespace {

// Replaces %1 to %9 in `text` by the parts given, and %L1 to %L9 by the parts with their
// numbers in the forms of `locale`, in one pass (a part holding "%2" stays).
std::string substitute(const std::string& text, const std::vector<std::string>& parts,
                       const QLocale& locale) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool number = isNumberPlaceholderAt(text, i);
        if (number || isPlaceholderAt(text, i)) {
            // The digit after % or %L is 1 to 9, so n is 0 to 8. translateLine always passes nine
            // parts, empty where the key had no such placeholder, so an extra %N in a translation
            // becomes empty text.
            const auto n = static_cast<std::size_t>(text[i + (number ? 2 : 1)] - '1');
            if (n < parts.size()) {
                out += number ? LocalizedNumbers(parts[n], locale) : parts[n];
                i += number ? 2 : 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

void TextCatalogue::clear() {
    exact_.clear();
    patterns_.clear();
    locale_.clear();
    numberForms_ = QLocale::c();
}

void TextCatalogue::setLocale(std::string locale) {
    locale_ = std::move(locale);
    numberForms_ = locale_.empty() ? QLocale::c() : QLocale(QString::fromStdString(locale_));
}

void TextCatalogue::add(const std::string& english, const std::string& translation) {
    // A text kept as it is needs no entry: English files cost nothing per text shown.
    if (english == translation) return;
    Pattern pattern;
    QString expression = "^";
    std::string literal;
    bool placeholders = false;
    std::size_t literalLength = 0;
    for (std::size_t i = 0; i < english.size(); ++i) {
        if (isPlaceholderAt(english, i)) {
            if (!placeholders) pattern.prefix = literal;
            placeholders = true;
            // Each placeholder becomes a lazy capture. With the key "%1 of %2" and the line "1 of
            // 2 of 3", the first capture takes "1" and the second takes "2 of 3".
            expression += QRegularExpression::escape(QString::fromStdString(literal)) + "(.+?)";
            pattern.order.push_back(english[i + 1] - '0');
            literal.clear();
            ++i;
            continue;
        }
        literal += english[i];
        if (english[i] != ' ') ++literalLength;
    }
    // literalLength counts non-blank literal characters, so a key made only of placeholders and
    // blanks gets no entry.
    if (literalLength == 0) return;
    if (!placeholders) {
        exact_[english] = translation;
        return;
    }
    expression += QRegularExpression::escape(QString::fromStdString(literal)) + "$";
    pattern.expression = QRegularExpression(expression);
    pattern.translation = translation;
    pattern.literalLength = literalLength;
    // The pattern with the most literal text wins where several match.
    const auto at = std::find_if(patterns_.begin(), patterns_.end(),
                                 [&](const Pattern& p) { return p.literalLength < literalLength; });
    patterns_.insert(at, std::move(pattern));
}

const std::string* TextCatalogue::exact(const std::string& text) const {
    const auto found = exact_.find(text);
    return found == exact_.end() ? nullptr : &found->second;
}

std::string TextCatalogue::translateLine(const std::string& line, int depth) const {
    if (const std::string* found = exact(line)) return *found;
    if (patterns_.empty() || line.empty()) return line;
    QString text;
    for (const Pattern& pattern : patterns_) {
        // The prefix test filters cheaply before the regular expression runs. The line is
        // converted to a QString once, and only when some prefix fits.
        if (line.compare(0, pattern.prefix.size(), pattern.prefix) != 0) continue;
        if (text.isEmpty()) text = QString::fromStdString(line);
        const QRegularExpressionMatch match = pattern.expression.match(text);
        if (!match.hasMatch()) continue;
        std::vector<std::string> parts(9);
        for (std::size_t c = 0; c < pattern.order.size(); ++c) {
            std::string part = match.captured(static_cast<int>(c) + 1).toStdString();
            // Parts are translated as lines up to kMaxPartDepth and stay as captured at that
            // depth. A repeated placeholder number keeps its last capture.
            if (depth < kMaxPartDepth) part = translateLine(part, depth + 1);
            parts[static_cast<std::size_t>(pattern.order[c] - 1)] = std::move(part);
        }
        return substitute(pattern.translation, parts, numberForms_);
    }
    return line;
}

std::string TextCatalogue::translate(const std::string& english) const {
    if (empty() || english.empty()) return english;
    if (const std::string* found = exact(english)) return *found;
    std::string out;
    std::size_t start = 0;
    // The <= test lets a text ending in a line break yield a last empty line, so "a\n" becomes the
    // translation of "a" followed by "\n".
    while (start <= english.size()) {
        const std::size_t end = english.find('\n', start);
        std::size_t lineEnd = end == std::string::npos ? english.size() : end;
        const bool cr = lineEnd > start && english[lineEnd - 1] == '\r';
        if (cr) --lineEnd;
        out += translateLine(english.substr(start, lineEnd - start), 0);
        if (end == std::string::npos) break;
        out += cr ? "\r\n" : "\n";
        start = end + 1;
    }
    return out;
}

}  // namespace tarvo

/*
 * Formats and reads the date-time texts the user sees, after adapting the locale's formats. split
 * breaks a QDateTime format into letter-run tokens and literal pieces, so that widenTwoDigitYear
 * and withoutTimeZone can edit tokens without touching quoted text; join puts the pieces back
 * together. forLocale passes the locale's short date and long time through those two functions.
 * format and parse then use that pair joined by one blank, and parse also falls back to fixed ISO
 * forms read in the C locale.
 */
#include "settings/datetext.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarvo {
namespace {

// A format split into letter runs (tokens) and everything else (literals, quoted text kept
// with its quotes).
struct Piece {
    QString text;
    bool token = false;
};

std::vector<Piece> split(const QString& format) {
    std::vector<Piece> pieces;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar ch = format[i];
        // A quote starts literal text that runs to the next lone quote. A doubled quote inside is
        // an escaped quote and does not end the text, so "'o''clock'" stays one piece. An unclosed
        // quote takes the rest of the format.
        if (ch == u'\'') {
            qsizetype end = i + 1;
            while (end < format.size()) {
                if (format[end] == u'\'') {
                    if (end + 1 < format.size() && format[end + 1] == u'\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // end is on the closing quote, or at size when there is none; min keeps end + 1 inside
            // the string.
            end = std::min(end + 1, format.size());
            pieces.push_back({format.mid(i, end - i), false});
            i = end;
        } else if (ch.isLetter() && ch.unicode() < 128) {
            qsizetype end = i + 1;
            while (end < format.size() && format[end] == ch) ++end;
            pieces.push_back({format.mid(i, end - i), true});
            i = end;
        } else {
            qsizetype end = i + 1;
            while (end < format.size() && format[end] != u'\'' &&
                   !(format[end].isLetter() && format[end].unicode() < 128))
                ++end;
            pieces.push_back({format.mid(i, end - i), false});
            i = end;
        }
    }
    return pieces;
}

QString join(const std::vector<Piece>& pieces) {
    QString out;
    for (const auto& p : pieces) out += p.text;
    return out;
}

}  // namespace

QString widenTwoDigitYear(const QString& dateFormat) {
    auto pieces = split(dateFormat);
    for (auto& p : pieces)
        if (p.token && p.text == QStringLiteral("yy")) p.text = QStringLiteral("yyyy");
    return join(pieces);
}

QString withoutTimeZone(const QString& timeFormat) {
    auto pieces = split(timeFormat);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Every token beginning with t is dropped, whatever its length.
        if (!pieces[i].token || !pieces[i].text.startsWith(u't')) continue;
        pieces[i].text.clear();
        // One blank beside the removed token goes as well, the one after it first. For "HH:mm:ss
        // t" nothing follows the t, so the " " before it is chopped, giving "HH:mm:ss".
        if (i + 1 < pieces.size() && !pieces[i + 1].token && pieces[i + 1].text.startsWith(u' '))
            pieces[i + 1].text.remove(0, 1);
        else if (i > 0 && !pieces[i - 1].token && pieces[i - 1].text.endsWith(u' '))
            pieces[i - 1].text.chop(1);
    }
    // trimmed clears any blank left at either end.
    return join(pieces).trimmed();
}

DateText::DateText() : DateText(forLocale(QLocale::system())) {}

DateText DateText::forLocale(const QLocale& locale) {
    return DateText(widenTwoDigitYear(locale.dateFormat(QLocale::ShortFormat)),
                    withoutTimeZone(locale.timeFormat(QLocale::LongFormat)), locale);
}

DateText::DateText(QString dateFormat, QString timeFormat, QLocale locale)
    : dateFormat_(std::move(dateFormat)),
      timeFormat_(std::move(timeFormat)),
      locale_(std::move(locale)) {}

std::string DateText::format(const QDateTime& when) const {
    const QDateTime local = when.toLocalTime();
    // Converting to local time first shows the instant on the user's clock. Date and time are
    // joined by exactly one blank, the separator that parse expects.
    return (locale_.toString(local.date(), dateFormat_) + u' ' + formatTime(local.time()))
        .toStdString();
}

QString DateText::formatTime(const QTime& time) const {
    return locale_.toString(time, timeFormat_);
}

std::optional<QDateTime> DateText::parse(std::string_view text) const {
    // simplified turns each run of whitespace into one blank and trims the ends, matching the
    // single blank of the combined format.
    const QString simple =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).simplified();
    if (simple.isEmpty()) return std::nullopt;
    const QLocale c = QLocale::c();
    const std::array<QString, 4> isoForms = {
        QStringLiteral("yyyy-M-d H:mm:ss"), QStringLiteral("yyyy-M-dTH:mm:ss"),
        QStringLiteral("yyyy-M-d H:mm"), QStringLiteral("yyyy-M-dTH:mm")};
    // The locale's own form is tried first. The loop then tries the ISO forms in order only while
    // no valid value has been read, and it stops at the first match.
    QDateTime when = locale_.toDateTime(simple, dateFormat_ + u' ' + timeFormat_);
    for (const auto& form : isoForms) {
        if (when.isValid()) break;
        when = c.toDateTime(simple, form);
    }
    // A sign before the year reads as a year before Christ: no date a recording can have.
    if (!when.isValid() || when.date().year() < 1) return std::nullopt;
    return when;
}

}  // namespace tarvo

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// Dates with times as the user reads them: the regional short date and long time separated
// by one blank, never with a time zone (for example «2007-5-1 15:30:00» or
// «5/1/2007 3:30:00 PM»). A two-digit year in the regional short date is widened to four
// digits. Texts are UTF-8.
class DateText {
public:
    // The user's regional forms (the system locale).
    DateText();
    // The regional forms of `locale`.
    static DateText forLocale(const QLocale& locale);
    // Explicit formats in QDateTime format syntax ("yyyy-M-d", "H:mm:ss", "h:mm:ss AP"),
    // used as given; names of months, days and AM/PM come from `locale`.
    DateText(QString dateFormat, QString timeFormat, QLocale locale = QLocale::c());

    // `when` in the form above, read as local time.
    std::string format(const QDateTime& when) const;
    // `time` alone, in the time part of that form.
    QString formatTime(const QTime& time) const;

    // Reads a date with a time back: this object's form, or the ISO forms
    // «2005-05-08 22:39:12» and «2005-05-08T22:39:12», with or without the seconds (month, day
    // and hour also with one digit). Runs of blanks count as one blank and surrounding blanks
    // are ignored. Nothing when no form matches, the date does not exist or its year is
    // before year 1 (a minus sign before the year).
    std::optional<QDateTime> parse(std::string_view text) const;

    const QString& dateFormat() const { return dateFormat_; }
    const QString& timeFormat() const { return timeFormat_; }

    // Same formats and locale: the same texts.
    bool operator==(const DateText&) const = default;

private:
    QString dateFormat_;
    QString timeFormat_;
    QLocale locale_;
};

// A date format with a two-digit year token "yy" widened to "yyyy"; quoted text is left alone.
QString widenTwoDigitYear(const QString& dateFormat);
// A time format without its time-zone tokens ("t" runs) and one blank beside each; quoted
// text is left alone.
QString withoutTimeZone(const QString& timeFormat);

}  // namespace tarvo

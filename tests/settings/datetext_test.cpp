#include "settings/datetext.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

const QDateTime kMay1 = QDateTime(QDate(2007, 5, 1), QTime(15, 30, 0));

// Explicit formats give exactly the pinned regional texts.
TEST(DateText, FormatsWithExplicitForms) {
    struct Case {
        const char* date;
        const char* time;
        const char* want;
    };
    const Case cases[] = {
        {"yyyy-M-d", "H:mm:ss", "2007-5-1 15:30:00"},
        {"M/d/yyyy", "h:mm:ss AP", "5/1/2007 3:30:00 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText(c.date, c.time).format(kMay1), c.want) << c.date;
    }
}

// A locale's short date has its two-digit year widened and its long time loses the zone.
TEST(DateText, RegionalFormsOfLocales) {
    struct Case {
        QLocale locale;
        const char* date;
        const char* time;
        const char* text;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "M/d/yyyy", "h:mm:ss AP",
         "5/1/2007 3:30:00 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "dd.MM.yyyy", "HH:mm:ss",
         "01.05.2007 15:30:00"},
        {QLocale(QLocale::Chinese, QLocale::China), "yyyy/M/d", "HH:mm:ss", "2007/5/1 15:30:00"},
    };
    for (const auto& c : cases) {
        const DateText dates = DateText::forLocale(c.locale);
        EXPECT_EQ(dates.dateFormat(), c.date) << c.locale.name().toStdString();
        EXPECT_EQ(dates.timeFormat(), c.time) << c.locale.name().toStdString();
        EXPECT_EQ(dates.format(kMay1), c.text) << c.locale.name().toStdString();
    }
}

// Format rewriting leaves quoted text and longer year tokens alone.
TEST(DateText, FormatRewritingRespectsQuotesAndTokens) {
    EXPECT_EQ(widenTwoDigitYear("d.M.yy"), "d.M.yyyy");
    EXPECT_EQ(widenTwoDigitYear("yyyy-MM-dd"), "yyyy-MM-dd");
    EXPECT_EQ(widenTwoDigitYear("'yy' yy"), "'yy' yyyy");
    EXPECT_EQ(withoutTimeZone("h:mm:ss AP t"), "h:mm:ss AP");
    EXPECT_EQ(withoutTimeZone("t HH:mm:ss"), "HH:mm:ss");
    EXPECT_EQ(withoutTimeZone("HH 'at' mm tttt"), "HH 'at' mm");
}

// Parsing accepts the object's own form, the example with two blanks, and ISO forms, and
// refuses text that is no existing date.
TEST(DateText, ParsesOwnAndIsoForms) {
    const DateText us("M/d/yyyy", "h:mm:ss AP");
    struct Case {
        const char* text;
        std::optional<QDateTime> want;
    };
    const Case cases[] = {
        {"5/1/2007 3:30:00 PM", kMay1},
        {"  5/1/2007   3:30:00 PM ", kMay1},
        {"2005-05-08  22:39:12", QDateTime(QDate(2005, 5, 8), QTime(22, 39, 12))},
        {"2007-05-01T15:30:00", kMay1},
        {"2007-5-1 15:30", kMay1},
        {"2005-02-30 22:39:12", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
        {"-2007-5-1 15:30:00", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(us.parse(c.text), c.want) << c.text;
    }
    const DateText iso("yyyy-M-d", "H:mm:ss");
    EXPECT_EQ(iso.parse(iso.format(kMay1)), kMay1);
}

}  // namespace
}  // namespace tarvo

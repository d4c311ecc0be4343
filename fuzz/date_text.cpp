// Reading a date with a time typed by the user, in a numeric form and regional ones: a
// text that reads as a date must come back the same when written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "settings/datetext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Local time without summer time, so that every written time exists.
    static const bool utc = [] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        return true;
    }();
    (void)utc;
    static const tarvo::DateText forms[] = {
        tarvo::DateText("yyyy-M-d", "H:mm:ss"),
        tarvo::DateText::forLocale(QLocale(QLocale::English, QLocale::UnitedStates)),
        tarvo::DateText::forLocale(QLocale(QLocale::Finnish, QLocale::Finland)),
        tarvo::DateText::forLocale(QLocale(QLocale::German, QLocale::Germany)),
    };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const tarvo::DateText& form : forms) {
        const auto when = form.parse(text);
        if (!when) continue;
        if (!when->isValid()) __builtin_trap();
        const auto again = form.parse(form.format(*when));
        if (!again || *again != *when) __builtin_trap();
    }
    return 0;
}

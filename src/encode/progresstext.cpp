/*
 * Builds the two progress labels as std::string: a plain pair of byte counts, and a percentage
 * rounded to tenths in the user's locale.
 */
#include "encode/progresstext.h"

#include <QLocale>
#include <cmath>

namespace tarvo {

std::string PositionLengthText(std::int64_t positionBytes, std::int64_t lengthBytes) {
    return std::to_string(positionBytes) + "/" + std::to_string(lengthBytes) + " [Position/Length]";
}

std::string PercentText(std::int64_t positionBytes, std::int64_t lengthBytes) {
    double percent = 0.0;
    // A length of zero or less leaves percent at 0 and so avoids a division by zero.
    if (lengthBytes > 0) {
        percent = (100.0 / static_cast<double>(lengthBytes)) * static_cast<double>(positionBytes);
    }
    // nearbyint rounds half to even in the default rounding mode.
    const double tenths = std::nearbyint(percent * 10.0);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // A whole number of tenths prints without a decimal: 1000 tenths gives "100", not "100.0".
    const bool whole = std::fmod(tenths, 10.0) == 0.0;
    const QString number = whole ? locale.toString(static_cast<qlonglong>(tenths / 10.0))
                                 : locale.toString(tenths / 10.0, 'f', 1);
    return number.toStdString() + " % ";
}

}  // namespace tarvo

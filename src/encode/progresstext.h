#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// lblPL: «500/1000 [Position/Length]», both plain decimal byte counts.
std::string PositionLengthText(std::int64_t positionBytes, std::int64_t lengthBytes);

// lblPosition: (100 / length) * position in double precision, rounded to one decimal with
// ties to even, without trailing zeros, in the user's number format (QLocale()), followed by
// " % ": «0 % », «33.3 % », «0.2 % » (1 of 400), «100 % ». A length of 0 or less (unknown)
// gives «0 % ».
std::string PercentText(std::int64_t positionBytes, std::int64_t lengthBytes);

}  // namespace tarvo

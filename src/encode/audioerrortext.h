#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// The text shown for an audio-library error code (platform::AudioError and the codes the
// original library had); the empty text for a code without one.
std::string AudioErrorText(std::int32_t code);

}  // namespace tarvo

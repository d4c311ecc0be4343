#pragma once

#include <cstdint>
#include <string>

#include "platform/mci/mcicommand.h"

namespace tarvo::platform::mci {

// A device opened under an alias. Open and close are the interpreter's; every other
// command of the alias comes here.
class MciDevice {
public:
    virtual ~MciDevice() = default;
    // Carries out `command` and returns 0 or an MciError code; `reply` receives the
    // device's answer (decimal numbers, or words such as "stopped").
    virtual std::uint32_t execute(const MciCommand& command, std::string& reply) = 0;
};

}  // namespace tarvo::platform::mci

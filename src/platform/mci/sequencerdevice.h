#pragma once

#include <memory>

#include "platform/mci/mcidevice.h"
#include "platform/mci/sequencer.h"

namespace tarvo::platform::mci {

// The sequencer device ("open FILE type sequencer alias ..."): "play" starts or continues
// the file, "stop" and "pause" halt it, "resume" continues it, "status mode" answers
// "playing" or "stopped". Time formats are accepted; nothing else is supported.
class SequencerDevice : public MciDevice {
public:
    explicit SequencerDevice(std::unique_ptr<Sequence> sequence);
    std::uint32_t execute(const MciCommand& command, std::string& reply) override;

private:
    std::unique_ptr<Sequence> sequence_;
};

}  // namespace tarvo::platform::mci

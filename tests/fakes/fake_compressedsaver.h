#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/compressedsaver.h"

namespace tarvo::fakes {

// A compressed save that writes the WAVE copy (to the target's name + ".copy.wav") and then
// answers `result`: the save path without an encoder. Logs each save; `whileEncoding` runs
// where the real saver would wait for its encoding.
class FakeCompressedSaver : public CompressedSaver {
public:
    struct Call {
        SaveFormat format;
        std::string target;
        std::uint32_t waveCode;  // what the WAVE copy's writer returned
    };

    CompressedSaveResult save(const WaveWriter& writeWave, SaveFormat format,
                              const std::string& target) override {
        const std::uint32_t code = writeWave(target + ".copy.wav");
        calls.push_back({format, target, code});
        if (code != 0) return {CompressedSaveResult::Status::Failed, "the WAVE copy failed"};
        if (whileEncoding) whileEncoding();
        return result;
    }

    CompressedSaveResult result{CompressedSaveResult::Status::Saved, {}};
    std::function<void()> whileEncoding;
    std::vector<Call> calls;
};

}  // namespace tarvo::fakes

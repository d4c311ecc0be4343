// The MCI command interpreter with its waveaudio and sequencer devices, over an audio
// backend without a server. The input is command lines; after each, a few bytes of input
// (as many as the line is long, in whole frames) reach an open recording. Lines naming a
// folder ('/') are skipped, so files are written only inside the scratch folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_folder.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/synthetic_audio.h"

namespace {

class SilentSequencer : public tarvo::platform::mci::SequencerBackend {
public:
    struct Seq : tarvo::platform::mci::Sequence {
        std::uint32_t play() override {
            playing = true;
            return 0;
        }
        void stop() override { playing = false; }
        bool isPlaying() const override { return playing; }
        bool playing = false;
    };
    Opened open(const std::string& fileName) override {
        Opened result;
        if (fileName.size() % 3 == 0) {
            result.error = tarvo::platform::MCIERR_FILE_NOT_FOUND;
        } else {
            result.sequence = std::make_unique<Seq>();
        }
        return result;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool inScratch = ::chdir(tarvo::fuzz::scratchFolder().c_str()) == 0;
    if (!inScratch) return 0;
    {
        tarvo::testing::SyntheticAudio audio;
        SilentSequencer sequencer;
        tarvo::platform::mci::MciInterpreter mci(audio, sequencer, "spool");
        std::string_view text(reinterpret_cast<const char*>(data), size);
        int lines = 0;
        while (!text.empty() && lines++ < 64) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (line.find('/') != std::string_view::npos) continue;
            char reply[64];
            const std::uint32_t replyLength = static_cast<std::uint32_t>(line.size() % 65);
            mci.mciSendString(line, replyLength ? reply : nullptr, replyLength);
            std::vector<std::uint8_t> samples(line.size() * 4,
                                              static_cast<std::uint8_t>(line.size()));
            audio.feed(samples);
        }
    }
    tarvo::fuzz::emptyScratchFolder();
    return 0;
}

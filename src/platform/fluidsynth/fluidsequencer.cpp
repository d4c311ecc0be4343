/*
 * Opens a MIDI file for playback. It first checks that the file is a readable MIDI file, then
 * takes the first sound font in the backend's list that exists. It then builds a FluidSequence:
 * settings that pick the PulseAudio driver with the music media role, a synthesiser with that
 * font, a player holding the file, and an audio driver. The sequence owns all four objects. play,
 * stop and isPlaying act on its player, and stopped_ lets play tell a stop from the file's end.
 */
#include "platform/fluidsynth/fluidsequencer.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/mci.h"

namespace tarvo::platform::fluidsynth {
namespace {

// One synthesiser with its player and audio output; the output renders silence while
// the player is stopped.
class FluidSequence : public mci::Sequence {
public:
    // Deletes in reverse order of creation: the audio driver first, so its thread no longer
    // renders the synth, then the player that drives the synth. Null members, left by a load that
    // failed part way, are skipped.
    ~FluidSequence() override {
        if (driver_) delete_fluid_audio_driver(driver_);
        if (player_) delete_fluid_player(player_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    // Each step needs the one before, and the audio driver comes last so sound starts only once
    // everything is loaded. An early return leaves the objects made so far in the members, for the
    // destructor to free.
    std::uint32_t load(const std::string& soundFont, const std::string& fileName) {
        settings_ = new_fluid_settings();
        if (!settings_) return MCIERR_CANNOT_LOAD_DRIVER;
        fluid_settings_setstr(settings_, "audio.driver", "pulseaudio");
        fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "music");
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return MCIERR_CANNOT_LOAD_DRIVER;
        if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED)
            return MCIERR_CANNOT_LOAD_DRIVER;
        player_ = new_fluid_player(synth_);
        if (!player_) return MCIERR_CANNOT_LOAD_DRIVER;
        // A file the player refuses counts as an unsupported format rather than a driver failure.
        if (fluid_player_add(player_, fileName.c_str()) != FLUID_OK)
            return MCIERR_UNSUPPORTED_FUNCTION;
        driver_ = new_fluid_audio_driver(settings_, synth_);
        if (!driver_) return MCIERR_CANNOT_LOAD_DRIVER;
        return 0;
    }

    // Only a player that is done and was not halted by stop() is rewound to the start, so play
    // after a finished file plays it again.
    std::uint32_t play() override {
        if (fluid_player_get_status(player_) == FLUID_PLAYER_DONE && ended())
            fluid_player_seek(player_, 0);
        stopped_ = false;
        // Any failure to start is reported as MCIERR_HARDWARE.
        return fluid_player_play(player_) == FLUID_OK ? 0u : std::uint32_t{MCIERR_HARDWARE};
    }

    void stop() override {
        stopped_ = true;
        fluid_player_stop(player_);
        // Channel -1 silences every channel, so held notes do not ring on after the player stops.
        fluid_synth_all_sounds_off(synth_, -1);
    }

    bool isPlaying() const override {
        return fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
    }

private:
    // True when the player reached the end of the file rather than being stopped.
    bool ended() const { return !stopped_; }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    bool stopped_ = false;
};

}  // namespace

std::vector<std::string> FluidSequencerBackend::defaultSoundFonts() {
    return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
            "/usr/share/soundfonts/default.sf2"};
}

FluidSequencerBackend::FluidSequencerBackend(std::vector<std::string> soundFonts)
    : soundFonts_(std::move(soundFonts)) {
    // Keep warnings and errors on stderr, drop the chatter.
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

mci::SequencerBackend::Opened FluidSequencerBackend::open(const std::string& fileName) {
    Opened result;
    std::error_code ec;
    // A missing path, a folder, an unreadable file or a filesystem error caught in `ec` all give
    // MCIERR_FILE_NOT_FOUND.
    if (!std::filesystem::is_regular_file(fileName, ec) || ::access(fileName.c_str(), R_OK) != 0) {
        result.error = MCIERR_FILE_NOT_FOUND;
        return result;
    }
    if (!fluid_is_midifile(fileName.c_str())) {
        result.error = MCIERR_UNSUPPORTED_FUNCTION;
        return result;
    }
    const std::string* soundFont = nullptr;
    // The order of soundFonts_ is the order of preference; with the defaults, FluidR3_GM.sf2 wins
    // when present.
    for (const std::string& candidate : soundFonts_)
        if (std::filesystem::is_regular_file(candidate, ec)) {
            soundFont = &candidate;
            break;
        }
    if (!soundFont) {
        result.error = MCIERR_CANNOT_LOAD_DRIVER;
        return result;
    }
    auto sequence = std::make_unique<FluidSequence>();
    result.error = sequence->load(*soundFont, fileName);
    // On a load error the partly built sequence is destroyed here, and only the error code is
    // returned.
    if (result.error == 0) result.sequence = std::move(sequence);
    return result;
}

}  // namespace tarvo::platform::fluidsynth

/*
 * Owns the devices opened by MCI command strings, in a map keyed by lower-case alias, and runs
 * each command under one mutex. mciSendString parses and dispatches through run(). run() handles
 * open and close itself and passes every other verb to the device under that alias. open() chooses
 * the device class from the type, or from a MIDI file extension when no type is given. The reply
 * is copied to the caller's buffer after the lock is released.
 */
#include "platform/mci/mciinterpreter.h"

#include <algorithm>
#include <cctype>

#include "platform/mci/sequencerdevice.h"
#include "platform/mci/wavedevice.h"

namespace tarvo::platform::mci {
namespace {

// Case-insensitive suffix test that compares the last suffix.size() characters of `text`.
bool endsWithNoCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

MciInterpreter::MciInterpreter(AudioBackend& audio, SequencerBackend& sequencer,
                               std::string spoolFolder)
    : audio_(audio), sequencer_(sequencer), spoolFolder_(std::move(spoolFolder)) {}

MciInterpreter::~MciInterpreter() = default;

std::uint32_t MciInterpreter::mciSendString(std::string_view command, char* reply,
                                            std::uint32_t replyLength) {
    std::string answer;
    std::uint32_t result;
    {
        std::lock_guard lock(mutex_);
        result = run(command, answer);
    }
    // A failed command gives an empty reply even if the device wrote part of an answer.
    if (result != 0) answer.clear();
    if (reply && replyLength > 0) {
        // The answer is cut to replyLength - 1 characters and a terminator is always written. A
        // 10-character answer in a 5-byte buffer becomes its first 4 characters.
        const std::size_t n = std::min<std::size_t>(answer.size(), replyLength - 1);
        answer.copy(reply, n);
        reply[n] = '\0';
    }
    return result;
}

// The pointer is returned after the lock is released and is valid only until that alias is closed.
MciDevice* MciInterpreter::device(const std::string& alias) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(alias);
    return it == devices_.end() ? nullptr : it->second.get();
}

std::shared_ptr<MciRecording> MciInterpreter::heldRecording(std::string_view alias) {
    // Aliases are stored in lower case, so the argument is lower-cased before the lookup; a
    // missing or non-wave device gives null.
    std::string name(alias);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::lock_guard lock(mutex_);
    auto it = devices_.find(name);
    auto* wave = it == devices_.end() ? nullptr : dynamic_cast<WaveAudioDevice*>(it->second.get());
    return wave ? wave->heldRecording() : nullptr;
}

std::uint32_t MciInterpreter::run(std::string_view text, std::string& reply) {
    const ParsedCommand parsed = parseMciCommand(text);
    if (parsed.error) return parsed.error;
    const MciCommand& command = parsed.command;
    if (command.verb == MciVerb::Open) return open(command);
    if (command.verb == MciVerb::Close) {
        if (command.device == "all") {
            // Destroying the devices ends their recordings; this succeeds even when nothing is
            // open.
            devices_.clear();
            return 0;
        }
        return devices_.erase(command.device) ? 0u : std::uint32_t{MCIERR_INVALID_DEVICE_NAME};
    }
    const auto it = devices_.find(command.device);
    if (it == devices_.end()) return MCIERR_INVALID_DEVICE_NAME;
    return it->second->execute(command, reply);
}

std::uint32_t MciInterpreter::open(const MciCommand& command) {
    // An alias already in use is refused before anything is created.
    if (devices_.count(command.device)) return MCIERR_DEVICE_OPEN;
    std::string type = command.deviceType;
    // True only when the element is exactly "new" in any case; the size check makes the suffix
    // test compare the whole string.
    const bool isNew = command.element.size() == 3 && endsWithNoCase(command.element, "new");
    if (type.empty()) {
        if (isNew) return MCIERR_MISSING_PARAMETER;
        // Without a type, only MIDI extensions are recognised; any other element gives
        // MCIERR_UNSUPPORTED_FUNCTION.
        for (const char* ext : {".mid", ".midi", ".rmi"})
            if (endsWithNoCase(command.element, ext)) type = "sequencer";
        if (type.empty()) return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (type == "waveaudio") {
        // Opening an existing wave file for playback is not offered.
        if (!isNew) return MCIERR_UNSUPPORTED_FUNCTION;
        devices_[command.device] = std::make_unique<WaveAudioDevice>(audio_, spoolFolder_);
        return 0;
    }
    if (type == "sequencer") {
        if (isNew) return MCIERR_UNSUPPORTED_FUNCTION;
        // The sequencer backend's error code is returned as is, and no device is added.
        SequencerBackend::Opened opened = sequencer_.open(command.element);
        if (opened.error) return opened.error;
        devices_[command.device] = std::make_unique<SequencerDevice>(std::move(opened.sequence));
        return 0;
    }
    return MCIERR_INVALID_DEVICE_NAME;
}

}  // namespace tarvo::platform::mci

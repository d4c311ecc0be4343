/*
 * Wraps the platform mixer interface for one device handle: it counts and names devices, opens and
 * closes them, and reads or writes lines addressed by destination and source index. Every line
 * operation first fetches a MixerLine through destinationLine or sourceLine, which fail while
 * handle_ is 0. Volume access then fetches the line's volume control and its per-channel values
 * into a Volume before converting to or from percent. Writes leave the platform's answer in
 * writeResult_, preset to an error code so an early return still reports failure. Source selection
 * goes through the destination's multiplexer controls.
 */
#include "mixer/mixerdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tarvo {
namespace {

using namespace platform;

// Nearest integer, halves to even (the default floating-point rounding mode).
std::int64_t roundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// Scales a raw value by the control's range; a zero-width range gives 0 instead of dividing by
// zero. For example, range 0..65535 with raw 32768 gives 50.0008, so 50.
std::int32_t toPercent(std::uint32_t raw, const MixerControl& control) {
    const double span = static_cast<double>(control.lMaximum) - control.lMinimum;
    if (span == 0) return 0;
    return static_cast<std::int32_t>(roundHalfEven(raw / span * 100));
}

// A percent beyond 0..100 counts as the nearer end.
std::uint32_t toRaw(std::int32_t percent, const MixerControl& control) {
    const double span = static_cast<double>(control.lMaximum) - control.lMinimum;
    const std::int32_t bounded = std::clamp(percent, 0, 100);
    // For example, range 0..65535 with percent 50 gives (0.5 + 0) * 65535 = 32767.5, which rounds
    // to the even 32768.
    return static_cast<std::uint32_t>(roundHalfEven((bounded / 100.0 + control.lMinimum) * span));
}

// -1 stands for all channels; any other value must be below the line's channel count, so a
// 2-channel line accepts -1, 0 and 1.
bool channelValid(std::int32_t channel, const MixerLine& line) {
    return channel == -1 || (channel >= 0 && static_cast<std::uint32_t>(channel) < line.cChannels);
}

}  // namespace

MixerDevice::MixerDevice(Mixer& mixer) : mixer_(mixer) {}

MixerDevice::~MixerDevice() {
    DeviceClose();
}

std::int32_t MixerDevice::DeviceCount(std::uint32_t deviceType) {
    std::uint32_t count = 0;
    switch (deviceType) {
        case MIXER_OBJECTF_MIXER:
            count = mixer_.mixerGetNumDevs();
            break;
        case MIXER_OBJECTF_WAVEOUT:
            count = mixer_.waveOutGetNumDevs();
            break;
        case MIXER_OBJECTF_WAVEIN:
            count = mixer_.waveInGetNumDevs();
            break;
        case MIXER_OBJECTF_MIDIOUT:
            count = mixer_.midiOutGetNumDevs();
            break;
        case MIXER_OBJECTF_MIDIIN:
            count = mixer_.midiInGetNumDevs();
            break;
        default:
            return 0;
    }
    return static_cast<std::int32_t>(count);
}

std::string MixerDevice::DeviceName(std::int32_t device, std::uint32_t deviceType) {
    if (deviceType != MIXER_OBJECTF_MIXER) return {};
    WaveOutCaps caps;
    mixer_.waveOutGetDevCaps(static_cast<std::uint32_t>(device), &caps);
    // strnlen bounds the name by the buffer, so a name filling the whole array without a
    // terminator still yields a proper string.
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

bool MixerDevice::DeviceOpen(std::int32_t device, std::uint32_t openFlags) {
    DeviceClose();
    // handle_ is reset on failure so that a nonzero handle_ is the one sign of an open device,
    // which the line methods check.
    if (mixer_.mixerOpen(&handle_, static_cast<std::uint32_t>(device), openFlags) !=
        MMSYSERR_NOERROR)
        handle_ = 0;
    return handle_ != 0;
}

void MixerDevice::DeviceClose() {
    if (handle_ == 0) return;
    mixer_.mixerClose(handle_);
    handle_ = 0;
}

std::int32_t MixerDevice::DestinationCount() {
    // -1 both without a device and when the caps call fails; the panel reads a negative count as
    // no device open.
    if (handle_ == 0) return -1;
    MixerCaps caps;
    if (mixer_.mixerGetDevCaps(handle_, &caps, kMixerCapsSize) != MMSYSERR_NOERROR) return -1;
    return static_cast<std::int32_t>(caps.cDestinations);
}

bool MixerDevice::destinationLine(std::int32_t destination, MixerLine& line) {
    if (handle_ == 0) return false;
    // Cleared before the query so that no field from an earlier use reaches the platform call;
    // only the addressing field is set.
    line = MixerLine{};
    line.dwDestination = static_cast<std::uint32_t>(destination);
    return mixer_.mixerGetLineInfo(handle_, &line, MIXER_GETLINEINFOF_DESTINATION) ==
           MMSYSERR_NOERROR;
}

bool MixerDevice::sourceLine(std::int32_t destination, std::int32_t source, MixerLine& line) {
    if (handle_ == 0) return false;
    line = MixerLine{};
    line.dwDestination = static_cast<std::uint32_t>(destination);
    line.dwSource = static_cast<std::uint32_t>(source);
    return mixer_.mixerGetLineInfo(handle_, &line, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR;
}

std::int32_t MixerDevice::SourceCount(std::int32_t destination) {
    MixerLine line;
    if (!destinationLine(destination, line)) return -1;
    return static_cast<std::int32_t>(line.cConnections);
}

std::int32_t MixerDevice::DestinationType(std::int32_t destination) {
    MixerLine line;
    if (!destinationLine(destination, line)) return -1;
    return static_cast<std::int32_t>(line.dwComponentType);
}

std::int32_t MixerDevice::SourceType(std::int32_t destination, std::int32_t source) {
    MixerLine line;
    if (!sourceLine(destination, source, line)) return -1;
    return static_cast<std::int32_t>(line.dwComponentType);
}

// The line's volume control and its current values, one per channel.
struct MixerDevice::Volume {
    MixerControl control;
    std::vector<std::uint32_t> values;
    // readVolumeControl points paDetails at values.data(), so values must not be resized, nor the
    // Volume copied, once it has run.
    MixerControlDetails details;
};

bool MixerDevice::readVolumeControl(const MixerLine& line, Volume& volume) {
    MixerLineControls request;
    request.dwLineID = line.dwLineID;
    request.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    request.cControls = 1;
    request.pamxctrl = &volume.control;
    if (mixer_.mixerGetLineControls(handle_, &request, MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR)
        return false;
    // One slot per channel, filled by the details read below and reused as the write buffer in
    // writeVolume.
    volume.values.assign(line.cChannels, 0);
    volume.details.dwControlID = volume.control.dwControlID;
    volume.details.cChannels = line.cChannels;
    volume.details.cMultipleItems = 0;
    volume.details.paDetails = volume.values.data();
    return mixer_.mixerGetControlDetails(handle_, &volume.details,
                                         MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

std::int32_t MixerDevice::readVolume(const MixerLine& line, std::int32_t channel) {
    if (!channelValid(channel, line)) return -1;
    Volume volume;
    if (!readVolumeControl(line, volume)) return -1;
    if (channel != -1) return toPercent(volume.values[channel], volume.control);
    // With -1 the loudest channel is reported; starting at 0, a line with no channels gives 0.
    std::int32_t loudest = 0;
    for (std::uint32_t raw : volume.values)
        loudest = std::max(loudest, toPercent(raw, volume.control));
    return loudest;
}

void MixerDevice::writeVolume(const MixerLine& line, std::int32_t channel, std::int32_t percent) {
    // Preset so that each early return below leaves MIXERR_INVALCONTROL as the answer.
    writeResult_ = MIXERR_INVALCONTROL;
    if (!channelValid(channel, line)) return;
    Volume volume;
    if (!readVolumeControl(line, volume)) return;
    // The other channels keep the values just read, so writing one channel leaves the rest
    // unchanged.
    const std::uint32_t raw = toRaw(percent, volume.control);
    if (channel == -1) {
        std::fill(volume.values.begin(), volume.values.end(), raw);
    } else {
        volume.values[channel] = raw;
    }
    writeResult_ =
        mixer_.mixerSetControlDetails(handle_, &volume.details, MIXER_SETCONTROLDETAILSF_VALUE);
}

std::int32_t MixerDevice::DestinationVolume(std::int32_t destination, std::int32_t channel) {
    MixerLine line;
    if (!destinationLine(destination, line)) return -1;
    return readVolume(line, channel);
}

void MixerDevice::DestinationVolume(std::int32_t destination, std::int32_t channel,
                                    std::int32_t percent) {
    MixerLine line;
    // MIXERR_INVALLINE stays when the line cannot be fetched; otherwise writeVolume replaces it.
    writeResult_ = MIXERR_INVALLINE;
    if (destinationLine(destination, line)) writeVolume(line, channel, percent);
}

std::int32_t MixerDevice::SourceVolume(std::int32_t destination, std::int32_t source,
                                       std::int32_t channel) {
    MixerLine line;
    if (!sourceLine(destination, source, line)) return -1;
    return readVolume(line, channel);
}

void MixerDevice::SourceVolume(std::int32_t destination, std::int32_t source, std::int32_t channel,
                               std::int32_t percent) {
    MixerLine line;
    writeResult_ = MIXERR_INVALLINE;
    if (sourceLine(destination, source, line)) writeVolume(line, channel, percent);
}

bool MixerDevice::SourceSelected(std::int32_t destination, std::int32_t source) {
    return multiplexer(destination, source, false);
}

void MixerDevice::SourceSelected(std::int32_t destination, std::int32_t source, bool) {
    multiplexer(destination, source, true);
}

bool MixerDevice::multiplexer(std::int32_t destination, std::int32_t source, bool write) {
    // Only writes touch writeResult_, so a read leaves the previous write's answer in place.
    if (write) writeResult_ = MIXERR_INVALCONTROL;
    MixerLine line;
    // Without a device or destination line, a read reports true and a write leaves
    // MIXERR_INVALCONTROL.
    if (!destinationLine(destination, line)) return true;
    std::vector<MixerControl> controls(line.cControls);
    MixerLineControls request;
    request.dwLineID = line.dwLineID;
    request.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    request.cControls = line.cControls;
    request.pamxctrl = controls.data();
    if (mixer_.mixerGetLineControls(handle_, &request, MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR)
        return false;
    // Items run in reverse source order: with 3 connections, source 0 is item 2 and source 2 is
    // item 0. The 64-bit arithmetic keeps the unsigned count and the subtraction from wrapping.
    const std::int64_t target = std::int64_t{line.cConnections} - source - 1;
    bool selected = false;
    for (const MixerControl& control : controls) {
        // Controls whose type lacks the multiplexer bits are skipped.
        if ((control.dwControlType & MIXERCONTROL_CONTROLTYPE_MUX) != MIXERCONTROL_CONTROLTYPE_MUX)
            continue;
        std::vector<std::uint32_t> items(control.cMultipleItems, 0);
        MixerControlDetails details;
        details.dwControlID = control.dwControlID;
        details.cChannels = 1;
        details.cMultipleItems = control.cMultipleItems;
        details.paDetails = items.data();
        mixer_.mixerGetControlDetails(handle_, &details, MIXER_GETCONTROLDETAILSF_VALUE);
        if (write) {
            for (std::size_t j = 0; j < items.size(); ++j)
                items[j] = static_cast<std::int64_t>(j) == target ? 1 : 0;
            writeResult_ =
                mixer_.mixerSetControlDetails(handle_, &details, MIXER_SETCONTROLDETAILSF_VALUE);
        } else {
            // Each multiplexer control overwrites the result, so the last one found decides. A
            // target outside the items reads as not selected, and a write returns false.
            selected = target >= 0 && target < static_cast<std::int64_t>(items.size()) &&
                       items[target] == 1;
        }
    }
    return selected;
}

}  // namespace tarvo

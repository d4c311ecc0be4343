#pragma once

#include <cstdint>
#include <string>

#include "platform/mixer.h"

namespace tarvo {

// At most one open device of the platform mixer, with its lines' volumes in percent, their
// component types and the recording destination's source selection. Failures come back
// as result values only: -1 from counts, types and volume reads, True from a selection read
// without a device or destination line, False from one without a multiplexer, and writes
// that change nothing.
//
// Addressing (all 0-based): destination 0 .. DestinationCount() - 1; source 0 ..
// SourceCount(destination) - 1; channel 0 .. the line's channel count - 1, or -1 for all
// channels (reads give the loudest, writes set every channel). Percent is
// raw / (maximum - minimum) * 100 and raw = (percent / 100 + minimum) * (maximum - minimum),
// both rounded to the nearest integer with halves to even; a percent written below 0 or
// above 100 counts as 0 or 100.
class MixerDevice {
public:
    explicit MixerDevice(platform::Mixer& mixer);
    // Closes the open device.
    ~MixerDevice();
    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;

    // Number of devices of `deviceType` (a MIXER_OBJECTF_* kind); 0 for any other code.
    std::int32_t DeviceCount(std::uint32_t deviceType);
    // For kind MIXER_OBJECTF_MIXER: the name of the wave-output device with the same index
    // (empty when that call fails); empty for every other kind.
    std::string DeviceName(std::int32_t device, std::uint32_t deviceType);
    // Closes the open device, then opens `device`; whether a device is now open.
    bool DeviceOpen(std::int32_t device, std::uint32_t openFlags);
    void DeviceClose();

    std::int32_t DestinationCount();
    std::int32_t SourceCount(std::int32_t destination);

    std::int32_t DestinationVolume(std::int32_t destination, std::int32_t channel);
    void DestinationVolume(std::int32_t destination, std::int32_t channel, std::int32_t percent);
    std::int32_t SourceVolume(std::int32_t destination, std::int32_t source, std::int32_t channel);
    void SourceVolume(std::int32_t destination, std::int32_t source, std::int32_t channel,
                      std::int32_t percent);

    // The line's MIXERLINE_COMPONENTTYPE_* code, or -1.
    std::int32_t DestinationType(std::int32_t destination);
    std::int32_t SourceType(std::int32_t destination, std::int32_t source);

    // Whether the destination's multiplexer has the source selected. The multiplexer lists
    // the sources in reverse order: source s is item SourceCount - s - 1.
    bool SourceSelected(std::int32_t destination, std::int32_t source);
    // Makes the source the only selected item of the destination's multiplexer; `value` is
    // not looked at.
    void SourceSelected(std::int32_t destination, std::int32_t source, bool value);
    // The platform's answer to the last write (a volume or SourceSelected): 0 when the
    // mixer took it, else an error (MIXERR_LINEUNPLUGGED, MIXERR_LINEINUSE: the mixer
    // refused the line and nothing changed; MIXERR_INVALCONTROL: the write reached no
    // control, e.g. a line without volume or a destination without multiplexer).
    std::uint32_t WriteResult() const { return writeResult_; }

private:
    struct Volume;
    bool destinationLine(std::int32_t destination, platform::MixerLine& line);
    bool sourceLine(std::int32_t destination, std::int32_t source, platform::MixerLine& line);
    // The line's volume control and its current values; false when either call fails.
    bool readVolumeControl(const platform::MixerLine& line, Volume& volume);
    std::int32_t readVolume(const platform::MixerLine& line, std::int32_t channel);
    void writeVolume(const platform::MixerLine& line, std::int32_t channel, std::int32_t percent);
    // Selects (write) or reads the multiplexer item standing for `source`.
    bool multiplexer(std::int32_t destination, std::int32_t source, bool write);

    platform::Mixer& mixer_;
    platform::MixerHandle handle_ = 0;
    std::uint32_t writeResult_ = 0;
};

}  // namespace tarvo

#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/mixer.h"
#include "platform/pulse/mixerlayout.h"

namespace tarvo::platform::pulse {

class MixerWorker;
class SelectedSource;

// The mixer over the PulseAudio server named by $PULSE_SERVER (or the user's own; PipeWire's
// PulseAudio server too). There is one mixer device while the server can be reached, none
// otherwise; wave outputs are the sinks (the default sink first), wave inputs the sources;
// no MIDI devices are counted.
//
// Device 0, named after the default sink's description, as it was when opened:
// - destination 0, speakers: the default sink's volume; no source lines.
// - destination 1, wave in: no volume; a multiplexer over the source lines that
//   buildMixerLayout() gives, each with its source's volume. Selecting a line makes it the
//   source this program records from (SelectedSource); the program's running record
//   streams take it up themselves (each opens a new stream on it, by name: a move would
//   be remembered by the session manager); a line of another port than the source's
//   active one is taken as
//   decideLine() says (a refusal is MIXERR_LINEUNPLUGGED or MIXERR_LINEINUSE). The server's
//   default source is never changed.
// An open device's lines are those the server had when the device was opened or its
// capabilities were last asked (mixerGetDevCaps), so the lines stay put during one pass
// over them and follow the server from pass to pass.
// Volume controls run from 0 to 65535, linear in the server's scale (65535 = 100 %). A
// write that gives every channel one new value (no channel keeps the value it has) sets
// the loudest channel to it and keeps the balance; other writes set each channel.
//
// Nothing here waits for the server: answers come from the copy MixerWorker keeps current,
// and writes and selections' port switches are carried out on its thread
// (their success is not known when the call returns).
class PulseMixer : public Mixer {
public:
    PulseMixer(SelectedSource& selected, std::string clientName = "Tarvo");
    ~PulseMixer() override;

    bool waitForServer(std::chrono::milliseconds timeout) override;
    bool flush(std::chrono::milliseconds timeout) override;

    std::optional<std::vector<RecordingSource>> recordingSources() override;
    std::string chosenSource() override;
    SourceChoice chooseRecordingSource(const std::string& name, const std::string& port) override;
    int addChangeListener(std::function<void()> listener) override;
    void removeChangeListener(int token) override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    std::uint32_t mixerGetNumDevs() override;
    std::uint32_t waveOutGetNumDevs() override;
    std::uint32_t waveInGetNumDevs() override;
    std::uint32_t midiOutGetNumDevs() override;
    std::uint32_t midiInGetNumDevs() override;
    std::uint32_t waveOutGetDevCaps(std::uint32_t device, WaveOutCaps* caps) override;
    std::uint32_t mixerOpen(MixerHandle* handle, std::uint32_t device,
                            std::uint32_t flags) override;
    std::uint32_t mixerClose(MixerHandle handle) override;
    std::uint32_t mixerGetDevCaps(MixerHandle handle, MixerCaps* caps,
                                  std::uint32_t capsSize) override;
    std::uint32_t mixerGetLineInfo(MixerHandle handle, MixerLine* line,
                                   std::uint32_t flags) override;
    std::uint32_t mixerGetLineControls(MixerHandle handle, MixerLineControls* controls,
                                       std::uint32_t flags) override;
    std::uint32_t mixerGetControlDetails(MixerHandle handle, MixerControlDetails* details,
                                         std::uint32_t flags) override;
    std::uint32_t mixerSetControlDetails(MixerHandle handle, const MixerControlDetails* details,
                                         std::uint32_t flags) override;

private:
    struct Device {
        std::shared_ptr<const ServerState> server;  // what the lines were laid out from
        MixerLayout layout;
        std::optional<std::size_t> chosen;  // the line selected last through this handle
    };
    // The line a line id names: destination, and source (none for the destination).
    struct LineRef {
        std::uint32_t destination = 0;
        std::optional<std::uint32_t> source;
    };

    Device* device(MixerHandle handle);
    std::optional<LineRef> line(const Device& device, std::uint32_t lineId) const;
    // The line the multiplexer shows selected, as an index into the layout's lines.
    std::optional<std::size_t> selectedLine(const Device& device, const ServerState& server);
    std::uint32_t readVolume(const Device& device, const LineRef& ref,
                             MixerControlDetails& details);
    std::uint32_t writeVolume(const Device& device, const LineRef& ref,
                              const MixerControlDetails& details);
    std::uint32_t select(Device& device, const MixerControlDetails& details);
    // Records from `line` of `layout`: the choice and the port switch.
    void take(const MixerLayout& layout, std::size_t line, bool switchPort);

    SelectedSource& selected_;
    std::unique_ptr<MixerWorker> worker_;
    std::map<MixerHandle, Device> devices_;
    MixerHandle nextHandle_ = 1;
};

}  // namespace tarvo::platform::pulse

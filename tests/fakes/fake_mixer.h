/*
 * Models the platform mixer API in memory for tests. A line ID packs the destination index into
 * the high 16 bits and the source index into the low 16, with 0xFFFF for the destination's own
 * line. A control ID is the line ID times two for a volume and times two plus one for a
 * multiplexer. Every open hands out the one handle value, counted by `openHandles`, and line or
 * control calls need that count above zero. Get and set of details both resolve through control()
 * to the vector of raw values they copy out of or into. The recording-source and listener members
 * form a separate model.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/mixer.h"

namespace tarvo::fakes {

// A mixer modelled in memory: devices with destinations, their sources, and on each line an
// optional volume control (raw values per channel within its bounds); a destination may
// have a multiplexer (one item per source, in reverse source order) or a multiple-select
// list in its place. Calls check handles, indexes and the size fields as the platform
// does; every set-details call is logged.
class FakeMixer : public platform::Mixer {
public:
    // Values are raw; a set assigns them without clamping to minimum or maximum.
    struct Volume {
        std::int32_t minimum = 0;
        std::int32_t maximum = 65535;
        std::vector<std::uint32_t> values;  // one per channel
    };
    // `channels` is what line info reports, while detail calls must match `volume->values.size()`;
    // volumeLine keeps the two equal, a hand-built Line may not.
    struct Line {
        std::uint32_t componentType = 0;
        std::uint32_t channels = 2;
        std::optional<Volume> volume;
    };
    struct Destination {
        Line line;
        std::vector<Line> sources;
        // Multiplexer control type (MUX or MIXER), 0 for none.
        std::uint32_t multiplexerType = 0;
        // Its size must equal cMultipleItems in every multiplexer detail call.
        std::vector<std::uint32_t> items;  // multiplexer items, item j for source N - 1 - j
    };

    // A destination's index here is the high half of its line IDs, so reordering this vector
    // changes every ID.
    std::vector<Destination> destinations;
    // mixerOpen refuses device numbers at or above this, yet every device opened sees the same
    // destinations.
    std::uint32_t mixerDevices = 1;
    std::uint32_t waveOutDevices = 1, waveInDevices = 1, midiOutDevices = 0, midiInDevices = 0;
    // waveOutGetDevCaps answers only for indexes within this list, whatever `waveOutDevices` says.
    std::vector<std::string> waveOutNames{"Speakers"};
    bool failOpen = false;
    // Only reads with cMultipleItems zero, which is how volume reads are addressed, fail;
    // multiplexer reads and all sets are unaffected.
    bool failDetails = false;  // get-details of volumes fails

    struct SetCall {
        std::uint32_t controlId = 0;
        std::vector<std::uint32_t> values;
    };
    // One entry per accepted set, holding the values as stored after it.
    std::vector<SetCall> sets;
    std::vector<std::uint32_t> openedDevices;
    // Opens minus closes; every call with the handle keeps working while this stays above zero.
    int openHandles = 0;
    // What a set of a multiplexer answers (0: taken; MIXERR_LINE*: refused, nothing set).
    std::uint32_t selectResult = platform::MMSYSERR_NOERROR;

    // The recording lines recordingSources() gives (none: no server), what a choice of one
    // answers, and the choices made.
    std::optional<std::vector<platform::RecordingSource>> recordingLines;
    // `chosen` changes only when this is Chosen, so a refused choice keeps the previous name
    // although `choices` still logs the attempt.
    platform::SourceChoice choiceResult = platform::SourceChoice::Chosen;
    std::vector<std::pair<std::string, std::string>> choices;
    std::string chosen;
    std::map<int, std::function<void()>> listeners;
    // Tells every listener that the devices or lines changed, as the server's events would.
    void changed() {
        // Calls the listeners in token order.
        for (const auto& [token, listener] : listeners) listener();
    }

    std::optional<std::vector<platform::RecordingSource>> recordingSources() override {
        return recordingLines;
    }
    std::string chosenSource() override { return chosen; }
    platform::SourceChoice chooseRecordingSource(const std::string& name,
                                                 const std::string& port) override {
        choices.emplace_back(name, port);
        if (choiceResult == platform::SourceChoice::Chosen) chosen = name;
        return choiceResult;
    }
    int addChangeListener(std::function<void()> listener) override {
        listeners[nextListener_] = std::move(listener);
        // Tokens start at 1 and count upward, so a removed token's number is not handed out again.
        return nextListener_++;
    }
    void removeChangeListener(int token) override { listeners.erase(token); }

    // The line with a volume control of `channels` channels at `raw` each.
    static Line volumeLine(std::uint32_t componentType, std::vector<std::uint32_t> raw) {
        Line line;
        line.componentType = componentType;
        // E.g. raw {30000, 30000} gives a two-channel line at 30000 within bounds 0..65535.
        line.channels = static_cast<std::uint32_t>(raw.size());
        line.volume = Volume{0, 65535, std::move(raw)};
        return line;
    }
    // A recording destination with a multiplexer over sources of these types (no volumes).
    static Destination recording(const std::vector<std::uint32_t>& sourceTypes) {
        Destination d;
        d.line.componentType = platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        // Each source gets two channels and no volume control.
        for (std::uint32_t type : sourceTypes) d.sources.push_back(Line{type, 2, std::nullopt});
        d.multiplexerType = platform::MIXERCONTROL_CONTROLTYPE_MUX;
        // One zeroed item per source.
        d.items.assign(sourceTypes.size(), 0);
        return d;
    }

    std::uint32_t mixerGetNumDevs() override { return mixerDevices; }
    std::uint32_t waveOutGetNumDevs() override { return waveOutDevices; }
    std::uint32_t waveInGetNumDevs() override { return waveInDevices; }
    std::uint32_t midiOutGetNumDevs() override { return midiOutDevices; }
    std::uint32_t midiInGetNumDevs() override { return midiInDevices; }
    std::uint32_t waveOutGetDevCaps(std::uint32_t device, platform::WaveOutCaps* caps) override {
        if (device >= waveOutNames.size()) return platform::MMSYSERR_BADDEVICEID;
        // Copies at most one byte fewer than the name buffer, so a longer name is cut.
        std::strncpy(caps->szPname, waveOutNames[device].c_str(), sizeof caps->szPname - 1);
        return platform::MMSYSERR_NOERROR;
    }

    std::uint32_t mixerOpen(platform::MixerHandle* handle, std::uint32_t device,
                            std::uint32_t flags) override {
        *handle = 0;
        if (failOpen || flags != platform::MIXER_OBJECTF_MIXER || device >= mixerDevices)
            return platform::MMSYSERR_BADDEVICEID;
        openedDevices.push_back(device);
        ++openHandles;
        *handle = kHandle;
        return platform::MMSYSERR_NOERROR;
    }
    std::uint32_t mixerClose(platform::MixerHandle handle) override {
        // Fails once every open has been matched by a close.
        if (handle != kHandle || openHandles == 0) return platform::MMSYSERR_INVALHANDLE;
        --openHandles;
        return platform::MMSYSERR_NOERROR;
    }
    std::uint32_t mixerGetDevCaps(platform::MixerHandle handle, platform::MixerCaps* caps,
                                  std::uint32_t size) override {
        if (!open(handle)) return platform::MMSYSERR_INVALHANDLE;
        // The size must equal the exact struct size, not merely be large enough.
        if (size != platform::kMixerCapsSize) return platform::MMSYSERR_INVALPARAM;
        caps->cDestinations = static_cast<std::uint32_t>(destinations.size());
        return platform::MMSYSERR_NOERROR;
    }
    std::uint32_t mixerGetLineInfo(platform::MixerHandle handle, platform::MixerLine* line,
                                   std::uint32_t flags) override {
        if (!open(handle)) return platform::MMSYSERR_INVALHANDLE;
        if (line->cbStruct != platform::kMixerLineSize) return platform::MMSYSERR_INVALPARAM;
        if (line->dwDestination >= destinations.size()) return platform::MIXERR_INVALLINE;
        const Destination& d = destinations[line->dwDestination];
        const Line* found = &d.line;
        // E.g. destination 1 gives 0x1FFFF.
        std::uint32_t id = lineId(line->dwDestination, kNoSource);
        if (flags == platform::MIXER_GETLINEINFOF_SOURCE) {
            if (line->dwSource >= d.sources.size()) return platform::MIXERR_INVALLINE;
            found = &d.sources[line->dwSource];
            // E.g. destination 1, source 2 gives 0x10002.
            id = lineId(line->dwDestination, line->dwSource);
        } else if (flags != platform::MIXER_GETLINEINFOF_DESTINATION) {
            return platform::MMSYSERR_INVALPARAM;
        }
        line->dwLineID = id;
        line->dwComponentType = found->componentType;
        line->cChannels = found->channels;
        // A destination reports its source count; a source reports none.
        line->cConnections =
            flags == platform::MIXER_GETLINEINFOF_SOURCE ? 0 : std::uint32_t(d.sources.size());
        // One for a volume, plus one for a multiplexer on a destination line; e.g. a destination
        // with both reports 2.
        line->cControls =
            (found->volume ? 1 : 0) +
            (flags == platform::MIXER_GETLINEINFOF_DESTINATION && d.multiplexerType ? 1 : 0);
        return platform::MMSYSERR_NOERROR;
    }
    std::uint32_t mixerGetLineControls(platform::MixerHandle handle,
                                       platform::MixerLineControls* request,
                                       std::uint32_t flags) override {
        if (!open(handle)) return platform::MMSYSERR_INVALHANDLE;
        // Only one-by-type queries with room for at least one control are served.
        if (request->cbStruct != platform::kMixerLineControlsSize ||
            request->cbmxctrl != platform::kMixerControlSize ||
            flags != platform::MIXER_GETLINECONTROLSF_ONEBYTYPE || request->cControls < 1 ||
            !request->pamxctrl)
            return platform::MMSYSERR_INVALPARAM;
        auto [d, s] = split(request->dwLineID);
        Line* line = findLine(d, s);
        if (!line) return platform::MIXERR_INVALLINE;
        platform::MixerControl& out = request->pamxctrl[0];
        if (request->dwControlType == platform::MIXERCONTROL_CONTROLTYPE_VOLUME && line->volume) {
            out.dwControlID = request->dwLineID * 2;
            out.dwControlType = platform::MIXERCONTROL_CONTROLTYPE_VOLUME;
            out.lMinimum = line->volume->minimum;
            out.lMaximum = line->volume->maximum;
            return platform::MMSYSERR_NOERROR;
        }
        // The request must name MUX even when the destination's type is MIXER; the answer then
        // reports the stored type.
        if (request->dwControlType == platform::MIXERCONTROL_CONTROLTYPE_MUX && s == kNoSource &&
            destinations[d].multiplexerType) {
            out.dwControlID = request->dwLineID * 2 + 1;
            out.dwControlType = destinations[d].multiplexerType;
            out.cMultipleItems = static_cast<std::uint32_t>(destinations[d].items.size());
            return platform::MMSYSERR_NOERROR;
        }
        // Reached for any other type, for a volume on a line without one, or for a multiplexer
        // asked on a source.
        return platform::MIXERR_INVALCONTROL;
    }
    std::uint32_t mixerGetControlDetails(platform::MixerHandle handle,
                                         platform::MixerControlDetails* details,
                                         std::uint32_t flags) override {
        std::vector<std::uint32_t>* values = control(handle, details, flags);
        if (!values) return platform::MMSYSERR_INVALPARAM;
        if (failDetails && details->cMultipleItems == 0) return platform::MMSYSERR_INVALPARAM;
        // Writes as many entries as the control holds, one per channel or item, so the caller's
        // buffer must be at least that long.
        std::copy(values->begin(), values->end(), details->paDetails);
        return platform::MMSYSERR_NOERROR;
    }
    std::uint32_t mixerSetControlDetails(platform::MixerHandle handle,
                                         const platform::MixerControlDetails* details,
                                         std::uint32_t flags) override {
        std::vector<std::uint32_t>* values =
            control(handle, const_cast<platform::MixerControlDetails*>(details), flags);
        if (!values) return platform::MMSYSERR_INVALPARAM;
        // Applies only to multiplexer sets, those with a nonzero item count; a refusal leaves the
        // items unchanged and logs nothing.
        if (details->cMultipleItems != 0 && selectResult != platform::MMSYSERR_NOERROR)
            return selectResult;
        // Reads exactly as many entries as the control holds; e.g. a stereo volume takes two.
        values->assign(details->paDetails, details->paDetails + values->size());
        sets.push_back({details->dwControlID, *values});
        return platform::MMSYSERR_NOERROR;
    }

private:
    int nextListener_ = 1;
    static constexpr platform::MixerHandle kHandle = 7;
    // The low half of the destination's own line ID; it is compared with a source index, never
    // used as one.
    static constexpr std::uint32_t kNoSource = 0xFFFF;

    bool open(platform::MixerHandle handle) const { return handle == kHandle && openHandles > 0; }
    // E.g. lineId(2, 3) is 0x20003 and split(0x20003) gives back {2, 3}.
    static std::uint32_t lineId(std::uint32_t d, std::uint32_t s) { return (d << 16) | s; }
    static std::pair<std::uint32_t, std::uint32_t> split(std::uint32_t id) {
        return {id >> 16, id & 0xFFFF};
    }
    Line* findLine(std::uint32_t d, std::uint32_t s) {
        if (d >= destinations.size()) return nullptr;
        if (s == kNoSource) return &destinations[d].line;
        return s < destinations[d].sources.size() ? &destinations[d].sources[s] : nullptr;
    }
    // The values a details request addresses, when it matches the control.
    std::vector<std::uint32_t>* control(platform::MixerHandle handle,
                                        platform::MixerControlDetails* details,
                                        std::uint32_t flags) {
        // Only flags 0 and the exact struct and per-value sizes are accepted.
        if (!open(handle) || flags != 0 || !details->paDetails ||
            details->cbStruct != platform::kMixerControlDetailsSize ||
            details->cbDetails != platform::kMixerDetailValueSize)
            return nullptr;
        // Halving the control ID gives back the line ID; the parity below picks volume or
        // multiplexer.
        auto [d, s] = split(details->dwControlID / 2);
        Line* line = findLine(d, s);
        if (!line) return nullptr;
        if (details->dwControlID % 2 == 0) {
            // A volume takes no items and exactly one value per stored channel.
            if (!line->volume || details->cMultipleItems != 0 ||
                details->cChannels != line->volume->values.size())
                return nullptr;
            return &line->volume->values;
        }
        Destination& dest = destinations[d];
        // A multiplexer exists only on a destination's own line and takes one channel with exactly
        // as many items as are stored.
        if (s != kNoSource || !dest.multiplexerType || details->cChannels != 1 ||
            details->cMultipleItems != dest.items.size())
            return nullptr;
        return &dest.items;
    }
};

}  // namespace tarvo::fakes

/*
 * Serves a mixer interface shaped like the Windows multimedia mixer API from the latest server
 * copy that MixerWorker keeps, so no call waits on the server. Opening a handle stores that copy
 * and a layout built from it by buildMixerLayout(). Line info, control lookups and the multiplexer
 * answer from the handle's layout, while volume reads and writes look the sink or source up by
 * name in the worker's current copy. Line and control ids are numbers packed from destination and
 * source index, and line() unpacks them again. Selecting a multiplexer item goes through
 * decideLine() and take(), which queue any port switch on the worker and store the source name in
 * SelectedSource.
 */
#include "platform/pulse/pulsemixer.h"

#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pulse/mixerworker.h"
#include "platform/pulse/selectedsource.h"

namespace tarvo::platform::pulse {
namespace {

// Destination indices: 0 is playback and 1 is recording; kDestinations is their count and bounds
// every destination check below.
constexpr std::uint32_t kPlayback = 0;
constexpr std::uint32_t kRecording = 1;
constexpr std::uint32_t kDestinations = 2;
// In the low 16 bits of a line id, this marks the destination line itself rather than one of its
// source lines, so source indices must stay below it.
constexpr std::uint32_t kNoSource = 0xFFFF;
// Top of every volume control's range; it stands for PA_VOLUME_NORM.
constexpr std::int32_t kRawMaximum = 65535;

// Destination goes in the high 16 bits and source in the low 16: recording source 3 is 0x10003,
// and the recording destination line is 0x1FFFF. line() reverses this.
std::uint32_t lineId(std::uint32_t destination, std::uint32_t source) {
    return (destination << 16) | source;
}
// A volume control id is its line id doubled, so it is always even; get and set details halve an
// even id back to a line id. Recording source 3's volume control is 0x20006.
std::uint32_t volumeControlId(std::uint32_t lineId) {
    return lineId * 2;
}
std::uint32_t multiplexerId() {
    return lineId(kRecording, kNoSource) * 2 + 1;
}

// The text in a fixed field, cut between two UTF-8 characters where it is too long.
template <std::size_t N>
void copyText(char (&field)[N], const std::string& text) {
    // Cutting to N - 1 bytes leaves room for the terminating NUL, so the field is terminated even
    // when the text fills it.
    const std::string cut = cutUtf8(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

// Scales a server volume onto 0..65535 with rounding: PA_VOLUME_NORM gives 65535, and any
// amplified volume above the norm is capped at 65535.
std::uint32_t toRaw(std::uint32_t volume) {
    const double raw = std::round(static_cast<double>(volume) * kRawMaximum / PA_VOLUME_NORM);
    return static_cast<std::uint32_t>(std::min<double>(raw, kRawMaximum));
}

// The inverse of toRaw(): raw values above 65535 are clamped first, so no write can amplify.
// Rounding both ways keeps a round trip stable, for example 32768 becomes 32769 and toRaw(32769)
// gives 32768 again.
std::uint32_t toVolume(std::uint32_t raw) {
    const std::uint32_t clamped = std::min<std::uint32_t>(raw, kRawMaximum);
    return static_cast<std::uint32_t>(
        std::round(static_cast<double>(clamped) * PA_VOLUME_NORM / kRawMaximum));
}

// Fixes wave-out device numbering: the sink whose name equals defaultSink moves to index 0, and
// the others keep server order; with no match the order is unchanged. The pointers are only valid
// while `server` lives.
std::vector<const SinkState*> sinksDefaultFirst(const ServerState& server) {
    std::vector<const SinkState*> sinks;
    for (const SinkState& sink : server.sinks) sinks.push_back(&sink);
    std::stable_partition(sinks.begin(), sinks.end(), [&server](const SinkState* sink) {
        return sink->name == server.defaultSink;
    });
    return sinks;
}

// The checks shared by get and set details; both callers answer a failure with
// MMSYSERR_INVALPARAM.
bool sizesValid(const MixerControlDetails* details, std::uint32_t flags) {
    return details && flags == 0 && details->cbStruct == kMixerControlDetailsSize &&
           details->cbDetails == kMixerDetailValueSize && details->paDetails;
}

}  // namespace

PulseMixer::PulseMixer(SelectedSource& selected, std::string clientName)
    : selected_(selected), worker_(std::make_unique<MixerWorker>(std::move(clientName))) {}

PulseMixer::~PulseMixer() = default;

bool PulseMixer::waitForServer(std::chrono::milliseconds timeout) {
    return worker_->waitForState(timeout);
}

bool PulseMixer::flush(std::chrono::milliseconds timeout) {
    return worker_->flush(timeout);
}

int PulseMixer::addChangeListener(std::function<void()> listener) {
    return worker_->addListener(std::move(listener));
}

void PulseMixer::removeChangeListener(int token) {
    worker_->removeListener(token);
}

// While the worker holds no server copy, every device count here is 0.
std::uint32_t PulseMixer::mixerGetNumDevs() {
    return worker_->state() ? 1 : 0;
}

std::uint32_t PulseMixer::waveOutGetNumDevs() {
    const auto state = worker_->state();
    return state ? static_cast<std::uint32_t>(state->sinks.size()) : 0;
}

std::uint32_t PulseMixer::waveInGetNumDevs() {
    const auto state = worker_->state();
    return state ? static_cast<std::uint32_t>(state->sources.size()) : 0;
}

std::uint32_t PulseMixer::midiOutGetNumDevs() {
    return 0;
}

std::uint32_t PulseMixer::midiInGetNumDevs() {
    return 0;
}

std::uint32_t PulseMixer::waveOutGetDevCaps(std::uint32_t device, WaveOutCaps* caps) {
    // The caps pointer is checked before the server, so a null pointer is MMSYSERR_INVALPARAM even
    // with no server.
    if (!caps) return MMSYSERR_INVALPARAM;
    const auto state = worker_->state();
    if (!state) return MMSYSERR_BADDEVICEID;
    const auto sinks = sinksDefaultFirst(*state);
    if (device >= sinks.size()) return MMSYSERR_BADDEVICEID;
    *caps = WaveOutCaps{};
    // Device numbers follow sinksDefaultFirst(), so device 0 is the default sink. Its channel
    // count is the number of entries in the sink's volume.
    copyText(caps->szPname, sinks[device]->description);
    caps->wChannels = static_cast<std::uint16_t>(sinks[device]->volume.size());
    return MMSYSERR_NOERROR;
}

std::uint32_t PulseMixer::mixerOpen(MixerHandle* handle, std::uint32_t device,
                                    std::uint32_t flags) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = 0;
    const auto state = worker_->state();
    if (!state) return MMSYSERR_BADDEVICEID;
    // Every wave device belongs to the one mixer.
    std::size_t devices = 0;
    // The flags say what `device` counts: the mixer (only 0 is valid), a sink index or a source
    // index. Every valid index opens the same single mixer.
    switch (flags) {
        case MIXER_OBJECTF_MIXER:
            devices = 1;
            break;
        case MIXER_OBJECTF_WAVEOUT:
            devices = state->sinks.size();
            break;
        case MIXER_OBJECTF_WAVEIN:
            devices = state->sources.size();
            break;
        default:
            return MMSYSERR_BADDEVICEID;
    }
    if (device >= devices) return MMSYSERR_BADDEVICEID;
    *handle = nextHandle_++;
    // Each handle keeps its own copy and layout, so server changes do not move its lines until
    // mixerGetDevCaps() lays them out again.
    devices_[*handle] = Device{state, buildMixerLayout(*state), std::nullopt};
    return MMSYSERR_NOERROR;
}

std::uint32_t PulseMixer::mixerClose(MixerHandle handle) {
    // erase() returns how many entries went, so an unknown or already closed handle gives
    // MMSYSERR_INVALHANDLE.
    return devices_.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

PulseMixer::Device* PulseMixer::device(MixerHandle handle) {
    auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : &it->second;
}

std::uint32_t PulseMixer::mixerGetDevCaps(MixerHandle handle, MixerCaps* caps,
                                          std::uint32_t capsSize) {
    Device* open = device(handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!caps || capsSize != kMixerCapsSize) return MMSYSERR_INVALPARAM;
    // A new pass over the lines: they are laid out again from what the server has now (no
    // lines while it cannot be reached).
    auto state = worker_->state();
    // Compares shared_ptr identity: the layout is rebuilt only when the worker has published a
    // different copy since this handle last laid out.
    if (state != open->server) {
        std::optional<RecordingLine> chosen;
        // The chosen line is copied out by value before the layout is replaced, because it lives
        // in the old layout's vector.
        if (open->chosen) chosen = open->layout.lines[*open->chosen];
        open->server = state;
        open->layout = state ? buildMixerLayout(*state) : MixerLayout{};
        open->chosen.reset();
        // Carries the choice over to the line with the same source, port and component type. With
        // no match, or no server, the choice is dropped; if several lines match, the last one wins
        // because the loop does not stop early.
        for (std::size_t i = 0; chosen && i < open->layout.lines.size(); ++i) {
            const RecordingLine& line = open->layout.lines[i];
            if (line.source == chosen->source && line.port == chosen->port &&
                line.componentType == chosen->componentType)
                open->chosen = i;
        }
    }
    *caps = MixerCaps{};
    copyText(caps->szPname, open->layout.deviceName);
    caps->cDestinations = kDestinations;
    return MMSYSERR_NOERROR;
}

std::uint32_t PulseMixer::mixerGetLineInfo(MixerHandle handle, MixerLine* line,
                                           std::uint32_t flags) {
    const Device* open = device(handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!line || line->cbStruct != kMixerLineSize) return MMSYSERR_INVALPARAM;
    if (flags != MIXER_GETLINEINFOF_DESTINATION && flags != MIXER_GETLINEINFOF_SOURCE)
        return MMSYSERR_INVALPARAM;
    const std::uint32_t destination = line->dwDestination;
    const std::uint32_t source = line->dwSource;
    if (destination >= kDestinations) return MIXERR_INVALLINE;
    const MixerLayout& layout = open->layout;
    // Only the recording destination has source lines; a source query on playback always fails
    // because its count is 0.
    const std::uint32_t connections =
        destination == kRecording ? static_cast<std::uint32_t>(layout.lines.size()) : 0;
    if (flags == MIXER_GETLINEINFOF_SOURCE && source >= connections) return MIXERR_INVALLINE;
    *line = MixerLine{};
    line->dwDestination = destination;
    copyText(line->Target.szPname, layout.deviceName);
    if (flags == MIXER_GETLINEINFOF_SOURCE) {
        const RecordingLine& recording = layout.lines[source];
        line->dwSource = source;
        line->dwLineID = lineId(destination, source);
        line->dwComponentType = recording.componentType;
        line->cChannels = recording.channels;
        line->cControls = 1;
        copyText(line->szShortName, recording.description);
        copyText(line->szName, recording.description);
        return MMSYSERR_NOERROR;
    }
    line->dwLineID = lineId(destination, kNoSource);
    line->cConnections = connections;
    if (destination == kPlayback) {
        line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        // Playback has one volume control only when the layout has a playback sink; without one it
        // reports zero channels, no controls and the name "Playback".
        line->cChannels =
            layout.playback ? static_cast<std::uint32_t>(layout.playback->volume.size()) : 0;
        line->cControls = layout.playback ? 1 : 0;
        const std::string name = layout.playback ? layout.playback->description : "Playback";
        copyText(line->szShortName, name);
        copyText(line->szName, name);
    } else {
        line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        // The recording destination's single control is the multiplexer; it has no volume of its
        // own.
        line->cChannels = 2;
        line->cControls = 1;
        copyText(line->szShortName, "Recording");
        copyText(line->szName, "Recording");
    }
    return MMSYSERR_NOERROR;
}

std::optional<PulseMixer::LineRef> PulseMixer::line(const Device& device, std::uint32_t id) const {
    // Example: 0x1FFFF gives destination 1 with kNoSource, the recording destination line; 0x10003
    // gives recording source 3.
    const std::uint32_t destination = id >> 16;
    const std::uint32_t source = id & 0xFFFF;
    if (destination >= kDestinations) return std::nullopt;
    if (source == kNoSource) return LineRef{destination, std::nullopt};
    // Source lines exist only under recording and must index this handle's layout.
    if (destination != kRecording || source >= device.layout.lines.size()) return std::nullopt;
    return LineRef{destination, source};
}

std::uint32_t PulseMixer::mixerGetLineControls(MixerHandle handle, MixerLineControls* request,
                                               std::uint32_t flags) {
    const Device* open = device(handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    // Only one-by-type queries are served, and only pamxctrl[0] is written.
    if (!request || request->cbStruct != kMixerLineControlsSize ||
        request->cbmxctrl != kMixerControlSize || flags != MIXER_GETLINECONTROLSF_ONEBYTYPE ||
        request->cControls < 1 || !request->pamxctrl)
        return MMSYSERR_INVALPARAM;
    const auto ref = line(*open, request->dwLineID);
    if (!ref) return MIXERR_INVALLINE;
    MixerControl control;
    // Every recording source line has a volume, and so does the playback destination when the
    // layout has a playback sink. The recording destination line has none.
    if (request->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME &&
        (ref->source || (ref->destination == kPlayback && open->layout.playback))) {
        // Built from the request's line id, which line() has just accepted.
        control.dwControlID = volumeControlId(request->dwLineID);
        control.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        copyText(control.szShortName, "Volume");
        copyText(control.szName, "Volume");
        control.lMinimum = 0;
        control.lMaximum = kRawMaximum;
    } else if (request->dwControlType == MIXERCONTROL_CONTROLTYPE_MUX && !ref->source &&
               ref->destination == kRecording) {
        // Reached only for the recording destination line. Its item count is the layout's line
        // count, which get and set details check again.
        control.dwControlID = multiplexerId();
        control.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
        control.cMultipleItems = static_cast<std::uint32_t>(open->layout.lines.size());
        copyText(control.szShortName, "Source");
        copyText(control.szName, "Recording source");
    } else {
        return MIXERR_INVALCONTROL;
    }
    request->pamxctrl[0] = control;
    return MMSYSERR_NOERROR;
}

std::uint32_t PulseMixer::mixerGetControlDetails(MixerHandle handle, MixerControlDetails* details,
                                                 std::uint32_t flags) {
    Device* open = device(handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!sizesValid(details, flags)) return MMSYSERR_INVALPARAM;
    if (details->dwControlID == multiplexerId()) {
        // The caller must pass one channel and exactly the layout's line count as items, so
        // paDetails holds `count` entries.
        if (details->cChannels != 1 || details->cMultipleItems != open->layout.lines.size())
            return MMSYSERR_INVALPARAM;
        const auto state = worker_->state();
        if (!state) return MMSYSERR_INVALPARAM;
        const std::size_t count = open->layout.lines.size();
        std::fill(details->paDetails, details->paDetails + count, 0u);
        if (const auto chosen = selectedLine(*open, *state))
            details->paDetails[count - 1 - *chosen] = 1;
        return MMSYSERR_NOERROR;
    }
    const auto ref =
        details->dwControlID % 2 == 0 ? line(*open, details->dwControlID / 2) : std::nullopt;
    if (!ref) return MIXERR_INVALCONTROL;
    return readVolume(*open, *ref, *details);
}

std::uint32_t PulseMixer::mixerSetControlDetails(MixerHandle handle,
                                                 const MixerControlDetails* details,
                                                 std::uint32_t flags) {
    Device* open = device(handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!sizesValid(details, flags)) return MMSYSERR_INVALPARAM;
    if (details->dwControlID == multiplexerId()) return select(*open, *details);
    const auto ref =
        details->dwControlID % 2 == 0 ? line(*open, details->dwControlID / 2) : std::nullopt;
    if (!ref) return MIXERR_INVALCONTROL;
    return writeVolume(*open, *ref, *details);
}

std::optional<std::size_t> PulseMixer::selectedLine(const Device& device,
                                                    const ServerState& server) {
    // Starts from the answer pulse::selectedLine() gives for the recorded source name; only this
    // handle's own last choice can override it.
    const auto current = pulse::selectedLine(device.layout, server, selected_.name());
    if (!current || !device.chosen) return current;
    // Lines of the same source and port (the synthesiser's and the monitor's) stand for
    // the same input: the one chosen last shows.
    const RecordingLine& chosen = device.layout.lines[*device.chosen];
    const RecordingLine& now = device.layout.lines[*current];
    // Example: two lines share a source and port but differ in component type. The base answer
    // picks one of them; if this handle last chose the other, that one shows instead. A choice
    // with another source or port yields to the base answer.
    return chosen.source == now.source && chosen.port == now.port ? device.chosen : current;
}

std::uint32_t PulseMixer::readVolume(const Device& device, const LineRef& ref,
                                     MixerControlDetails& details) {
    // A volume control is a plain per-channel value with no items.
    if (details.cMultipleItems != 0) return MMSYSERR_INVALPARAM;
    const auto state = worker_->state();
    if (!state) return MMSYSERR_INVALPARAM;
    const std::vector<std::uint32_t>* volume = nullptr;
    std::uint32_t channels = 0;
    // The channel count comes from the layout as it was laid out, while the volume comes from the
    // current copy by name. A line whose sink or source has gone gives MIXERR_INVALCONTROL.
    if (ref.source) {
        const RecordingLine& recording = device.layout.lines[*ref.source];
        channels = recording.channels;
        if (const SourceState* source = state->source(recording.source)) volume = &source->volume;
    } else if (ref.destination == kPlayback && device.layout.playback) {
        channels = static_cast<std::uint32_t>(device.layout.playback->volume.size());
        if (const SinkState* sink = state->sink(device.layout.playback->name))
            volume = &sink->volume;
    }
    if (!volume) return MIXERR_INVALCONTROL;
    // The caller may ask for all of the layout's channels or for just one; with one, only the
    // first channel's value is returned.
    if (details.cChannels != channels && details.cChannels != 1) return MMSYSERR_INVALPARAM;
    for (std::uint32_t c = 0; c < details.cChannels; ++c)
        details.paDetails[c] = c < volume->size() ? toRaw((*volume)[c]) : 0;
    return MMSYSERR_NOERROR;
}

std::uint32_t PulseMixer::writeVolume(const Device& device, const LineRef& ref,
                                      const MixerControlDetails& details) {
    // cChannels is not checked against the line's channel count, so the volume vector has as many
    // entries as the caller gave.
    if (details.cMultipleItems != 0 || details.cChannels == 0) return MMSYSERR_INVALPARAM;
    const auto state = worker_->state();
    if (!state) return MMSYSERR_INVALPARAM;
    std::string name;
    const std::vector<std::uint32_t>* current = nullptr;
    if (ref.source) {
        name = device.layout.lines[*ref.source].source;
        if (const SourceState* source = state->source(name)) current = &source->volume;
    } else if (ref.destination == kPlayback && device.layout.playback) {
        name = device.layout.playback->name;
        if (const SinkState* sink = state->sink(name)) current = &sink->volume;
    } else {
        return MIXERR_INVALCONTROL;
    }
    if (!current) return MIXERR_INVALCONTROL;
    std::vector<std::uint32_t> volume;
    bool uniform = true;
    bool noneKept = true;
    // `uniform` holds when every raw value equals the first. `noneKept` holds when every written
    // channel differs from its current raw value; channels the server lacks count as changed.
    for (std::uint32_t c = 0; c < details.cChannels; ++c) {
        const std::uint32_t raw = details.paDetails[c];
        volume.push_back(toVolume(raw));
        uniform = uniform && raw == details.paDetails[0];
        noneKept = noneKept && (c >= current->size() || toRaw((*current)[c]) != raw);
    }
    // Example: current raw values {65535, 32768}. Writing {50000, 50000} passes true; writing
    // {65535, 65535} keeps channel 0, so it passes false. The worker carries the write out later,
    // so success here only means it was handed over.
    if (ref.source) {
        worker_->setSourceVolume(name, std::move(volume), uniform && noneKept);
    } else {
        worker_->setSinkVolume(name, std::move(volume), uniform && noneKept);
    }
    return MMSYSERR_NOERROR;
}

void PulseMixer::take(const MixerLayout& layout, std::size_t index, bool switchPort) {
    const RecordingLine& line = layout.lines[index];
    // The port switch is only queued on the worker; the recorded name changes at once.
    if (switchPort) worker_->setSourcePort(line.source, line.port);
    selected_.setName(line.source);
}

std::uint32_t PulseMixer::select(Device& device, const MixerControlDetails& details) {
    const std::size_t count = device.layout.lines.size();
    // Same shape as reading the multiplexer: one channel and one item per layout line.
    if (details.cChannels != 1 || details.cMultipleItems != count) return MMSYSERR_INVALPARAM;
    const auto item = std::find_if(details.paDetails, details.paDetails + count,
                                   [](std::uint32_t value) { return value != 0; });
    // All items zero: nothing changes, and the call succeeds.
    if (item == details.paDetails + count) return MMSYSERR_NOERROR;
    // The decision uses this handle's stored copy and layout, not the worker's current copy.
    if (!device.server) return MMSYSERR_INVALPARAM;
    const std::size_t index = count - 1 - static_cast<std::size_t>(item - details.paDetails);
    const LineDecision decision =
        decideLine(device.layout, *device.server, index, selected_.streams(), true);
    switch (decision.action) {
        case LineAction::RefuseUnplugged:
            return MIXERR_LINEUNPLUGGED;
        case LineAction::RefuseInUse:
            return MIXERR_LINEINUSE;
        default:
            break;
    }
    // decision.line may differ from the requested index, and that line is the one taken. The
    // choice is remembered only on this handle; other handles keep theirs.
    take(device.layout, decision.line, decision.action == LineAction::SwitchPort);
    device.chosen = decision.line;
    return MMSYSERR_NOERROR;
}

std::optional<std::vector<RecordingSource>> PulseMixer::recordingSources() {
    const auto state = worker_->state();
    if (!state) return std::nullopt;
    // A fresh layout from the current copy, independent of any open handle's layout.
    const MixerLayout layout = buildMixerLayout(*state);
    const auto recorded = pulse::selectedLine(layout, *state, selected_.name());
    // The line pulse::selectedLine() picks when given an empty name; it marks the default flag
    // below.
    const auto byDefault = pulse::selectedLine(layout, *state, "");
    std::vector<RecordingSource> sources;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const RecordingLine& line = layout.lines[i];
        const SourceState* source = state->source(line.source);
        // After the component type come three flags: whether the source has a non-empty monitorOf
        // (false when the source is missing), whether this is the default line, and whether this
        // is the recorded one.
        sources.push_back({line.source, line.port, line.description, line.componentType,
                           source && !source->monitorOf.empty(), byDefault == i, recorded == i});
    }
    return sources;
}

std::string PulseMixer::chosenSource() {
    return selected_.name();
}

SourceChoice PulseMixer::chooseRecordingSource(const std::string& name, const std::string& port) {
    const auto state = worker_->state();
    if (!state) return SourceChoice::NoServer;
    const MixerLayout layout = buildMixerLayout(*state);
    std::optional<std::size_t> wanted;
    // With no port, the source must exist and the line is whichever selectedLine() picks for it.
    // With a port, the first line matching both source and port is used.
    if (port.empty()) {
        if (state->source(name)) wanted = pulse::selectedLine(layout, *state, name);
    } else {
        for (std::size_t i = 0; i < layout.lines.size() && !wanted; ++i)
            if (layout.lines[i].source == name && layout.lines[i].port == port) wanted = i;
    }
    if (!wanted) return SourceChoice::NotThere;
    const LineDecision decision = decideLine(layout, *state, *wanted, selected_.streams(), false);
    if (decision.action == LineAction::RefuseUnplugged) return SourceChoice::Unplugged;
    if (decision.action == LineAction::RefuseInUse) return SourceChoice::InUse;
    take(layout, decision.line, decision.action == LineAction::SwitchPort);
    // Clears every handle's own choice, so each multiplexer again shows what pulse::selectedLine()
    // gives for the new name.
    for (auto& [handle, open] : devices_) open.chosen.reset();
    return SourceChoice::Chosen;
}

}  // namespace tarvo::platform::pulse

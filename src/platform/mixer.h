#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform {

// The audio mixer: devices with destination lines (playback, recording), source lines
// connected to them, and controls on each line (volume, multiplexer). Calls return 0 on
// success (MMSYSERR_NOERROR) and a non-zero code on failure. Structures carry their size in
// cbStruct / cbDetails / cbmxctrl; a call rejects a request whose size field differs from
// the value given here.

using MixerHandle = std::uint32_t;  // 0: no device

inline constexpr std::uint32_t MMSYSERR_NOERROR = 0;
inline constexpr std::uint32_t MMSYSERR_BADDEVICEID = 2;
inline constexpr std::uint32_t MMSYSERR_INVALHANDLE = 5;
inline constexpr std::uint32_t MMSYSERR_INVALPARAM = 11;
inline constexpr std::uint32_t MIXERR_INVALLINE = 1024;
inline constexpr std::uint32_t MIXERR_INVALCONTROL = 1025;
// A selection refused: the line's jack is unplugged, or taking it would switch the input of
// a source that another program records from; nothing changed.
inline constexpr std::uint32_t MIXERR_LINEUNPLUGGED = 1100;
inline constexpr std::uint32_t MIXERR_LINEINUSE = 1101;

// Device kinds (the open flags and the kind argument of the device counters).
inline constexpr std::uint32_t MIXER_OBJECTF_MIXER = 0x00000000;
inline constexpr std::uint32_t MIXER_OBJECTF_WAVEOUT = 0x10000000;
inline constexpr std::uint32_t MIXER_OBJECTF_WAVEIN = 0x20000000;
inline constexpr std::uint32_t MIXER_OBJECTF_MIDIOUT = 0x30000000;
inline constexpr std::uint32_t MIXER_OBJECTF_MIDIIN = 0x40000000;
inline constexpr std::uint32_t MIXER_OBJECTF_HANDLE = 0x80000000;  // device argument is a handle

// Line lookups.
inline constexpr std::uint32_t MIXER_GETLINEINFOF_DESTINATION = 0;
inline constexpr std::uint32_t MIXER_GETLINEINFOF_SOURCE = 1;
// Control lookups and detail reads/writes.
inline constexpr std::uint32_t MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;
inline constexpr std::uint32_t MIXER_GETCONTROLDETAILSF_VALUE = 0;
inline constexpr std::uint32_t MIXER_SETCONTROLDETAILSF_VALUE = 0;

// Control types.
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;

// Line component types.
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x0004;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 0x0007;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

// Size values callers put into the size fields.
inline constexpr std::uint32_t kMixerCapsSize = 48;
inline constexpr std::uint32_t kMixerLineSize = 168;
inline constexpr std::uint32_t kMixerLineControlsSize = 24;
inline constexpr std::uint32_t kMixerControlSize = 152;
inline constexpr std::uint32_t kMixerControlDetailsSize = 24;
inline constexpr std::uint32_t kMixerDetailValueSize = 4;

struct MixerCaps {
    std::uint16_t wMid = 0;
    std::uint16_t wPid = 0;
    std::uint32_t vDriverVersion = 0;
    char szPname[32] = {};
    std::uint32_t fdwSupport = 0;
    std::uint32_t cDestinations = 0;
};

struct WaveOutCaps {
    std::uint16_t wMid = 0;
    std::uint16_t wPid = 0;
    std::uint32_t vDriverVersion = 0;
    char szPname[32] = {};  // product name, NUL-terminated
    std::uint32_t dwFormats = 0;
    std::uint16_t wChannels = 0;
    std::uint32_t dwSupport = 0;
};

struct MixerLine {
    std::uint32_t cbStruct = kMixerLineSize;
    std::uint32_t dwDestination = 0;   // in: destination index
    std::uint32_t dwSource = 0;        // in: source index (source lookups)
    std::uint32_t dwLineID = 0;
    std::uint32_t fdwLine = 0;
    std::uint32_t dwUser = 0;
    std::uint32_t dwComponentType = 0;
    std::uint32_t cChannels = 0;
    std::uint32_t cConnections = 0;    // destinations: number of source lines
    std::uint32_t cControls = 0;
    char szShortName[16] = {};
    char szName[64] = {};
    struct {
        std::uint32_t dwType = 0;
        std::uint32_t dwDeviceID = 0;
        std::uint16_t wMid = 0;
        std::uint16_t wPid = 0;
        std::uint32_t vDriverVersion = 0;
        char szPname[32] = {};
    } Target;
};

struct MixerControl {
    std::uint32_t cbStruct = kMixerControlSize;
    std::uint32_t dwControlID = 0;
    std::uint32_t dwControlType = 0;   // 0 in descriptions the call did not fill
    std::uint32_t fdwControl = 0;
    std::uint32_t cMultipleItems = 0;  // multiplexer: number of items (one per source)
    char szShortName[16] = {};
    char szName[64] = {};
    std::int32_t lMinimum = 0;         // volume: lower bound of the raw value
    std::int32_t lMaximum = 0;         // volume: upper bound of the raw value
    std::uint32_t dwReserved[10] = {};
};

struct MixerLineControls {
    std::uint32_t cbStruct = kMixerLineControlsSize;
    std::uint32_t dwLineID = 0;
    std::uint32_t dwControlType = 0;   // with MIXER_GETLINECONTROLSF_ONEBYTYPE
    std::uint32_t cControls = 0;       // room for this many descriptions in pamxctrl
    std::uint32_t cbmxctrl = kMixerControlSize;
    MixerControl* pamxctrl = nullptr;
};

struct MixerControlDetails {
    std::uint32_t cbStruct = kMixerControlDetailsSize;
    std::uint32_t dwControlID = 0;
    std::uint32_t cChannels = 0;       // 1 for multiplexer items
    std::uint32_t cMultipleItems = 0;  // 0 for volumes
    std::uint32_t cbDetails = kMixerDetailValueSize;
    // cChannels (x cMultipleItems when non-zero) 4-byte values: unsigned volumes per
    // channel, or Boolean selections per multiplexer item.
    std::uint32_t* paDetails = nullptr;
};

// One recording line as the program names it: a source of the sound server, or one input
// port of a source with several.
struct RecordingSource {
    std::string name;                 // the server's name for the source
    std::string port;                 // the port the line stands for; empty: the source as is
    std::string description;          // for people, e.g. "Built-in Audio: Microphone"
    std::uint32_t componentType = 0;  // its MIXERLINE_COMPONENTTYPE_SRC_* kind
    bool isMonitor = false;           // what an output plays
    bool isDefault = false;           // the server's default source (at its active port)
    bool recorded = false;            // the line this program records from now
};

// What choosing a recording line did.
enum class SourceChoice {
    Chosen,     // the program records from it now
    Unplugged,  // its jack holds nothing: nothing changed
    InUse,      // another program records from that source at another port: nothing changed
    NotThere,   // the server has no such line (any more)
    NoServer,   // the sound server cannot be reached
};

class Mixer {
public:
    virtual ~Mixer() = default;

    // Beyond the numeric interface, for the program's own views. None of these waits for
    // the sound server.
    //
    // The recording lines in the recording destination's source order, as the server has
    // them now; none while the server cannot be reached.
    virtual std::optional<std::vector<RecordingSource>> recordingSources() { return std::nullopt; }
    // The source chosen for this program, by the server's name; empty: none (the server's
    // default source is recorded). A chosen source the server does not have is recorded
    // once it appears; meanwhile the default source is.
    virtual std::string chosenSource() { return {}; }
    // Records from the line of source `name` at `port` (empty: as the source is).
    virtual SourceChoice chooseRecordingSource(const std::string& name, const std::string& port) {
        (void)name;
        (void)port;
        return SourceChoice::NoServer;
    }
    // `listener` runs, on any thread, after the devices or their lines may have changed (a
    // source came or went, the server started or ended); the token removes it again. Once
    // removeChangeListener returns, that listener is no longer called.
    virtual int addChangeListener(std::function<void()> listener) {
        (void)listener;
        return 0;
    }
    virtual void removeChangeListener(int token) { (void)token; }
    // For callers that may block (tarvo-cli, tests), never the UI thread: waits for the
    // first look at the sound server; whether it can be reached. A mixer over no server
    // answers at once.
    virtual bool waitForServer(std::chrono::milliseconds timeout) {
        (void)timeout;
        return true;
    }
    // Likewise: waits until the writes and selections made so far reached the server;
    // whether all of them (since the last call) were carried out within `timeout`.
    virtual bool flush(std::chrono::milliseconds timeout) {
        (void)timeout;
        return true;
    }

    virtual std::uint32_t mixerGetNumDevs() = 0;
    virtual std::uint32_t waveOutGetNumDevs() = 0;
    virtual std::uint32_t waveInGetNumDevs() = 0;
    virtual std::uint32_t midiOutGetNumDevs() = 0;
    virtual std::uint32_t midiInGetNumDevs() = 0;
    virtual std::uint32_t waveOutGetDevCaps(std::uint32_t device, WaveOutCaps* caps) = 0;

    // Opens device `device` of the kind in `flags`; *handle is 0 on failure.
    virtual std::uint32_t mixerOpen(MixerHandle* handle, std::uint32_t device,
                                    std::uint32_t flags) = 0;
    virtual std::uint32_t mixerClose(MixerHandle handle) = 0;
    // With MIXER_OBJECTF_HANDLE semantics: `handle` names the open device.
    virtual std::uint32_t mixerGetDevCaps(MixerHandle handle, MixerCaps* caps,
                                          std::uint32_t capsSize) = 0;
    virtual std::uint32_t mixerGetLineInfo(MixerHandle handle, MixerLine* line,
                                           std::uint32_t flags) = 0;
    virtual std::uint32_t mixerGetLineControls(MixerHandle handle, MixerLineControls* controls,
                                               std::uint32_t flags) = 0;
    virtual std::uint32_t mixerGetControlDetails(MixerHandle handle, MixerControlDetails* details,
                                                 std::uint32_t flags) = 0;
    virtual std::uint32_t mixerSetControlDetails(MixerHandle handle,
                                                 const MixerControlDetails* details,
                                                 std::uint32_t flags) = 0;
};

}  // namespace tarvo::platform

#pragma once

#include <string>

#include "platform/audiolibrary.h"
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "platform/filesystem.h"
#include "platform/internet.h"
#include "platform/mci.h"
#include "platform/mixer.h"
#include "platform/packages.h"
#include "platform/programswap.h"
#include "platform/recovery.h"
#include "platform/registry.h"
#include "platform/settingsstore.h"
#include "platform/signature.h"
#include "platform/sleepinhibitor.h"
#include "platform/sound.h"
#include "platform/wavein.h"

namespace tarvo {

// The platform services a program runs on, one of each, for the parts that take them in
// their constructors. LinuxServices (services/linuxservices.h) is the real set for both
// programs, and builds each service at its first use, so that a command builds only what it
// asks for (`tarvo-cli encode` never reaches the sound server); tests hand in fakes
// (tests/fakes/fake_services.h). Every reference stays valid as long as this object. Used on
// the UI thread only.
class Services {
public:
    virtual ~Services() = default;

    virtual platform::FileSystem& files() = 0;
    // The settings store in the program's configuration folder (settings/inilocation.h).
    virtual platform::SettingsStore& settingsStore() = 0;
    virtual platform::Clock& clock() = 0;
    virtual platform::EventPump& events() = 0;

    // The recording source the record streams, the visualiser's input and the mixer share,
    // by the sound server's name; empty: the server's default source. The mixer changes it
    // when the user chooses a line; this sets it before anything records (the stored choice,
    // a command line's --source).
    virtual void setRecordingSource(const std::string& name) = 0;
    // The capture and sequencer devices behind command strings; recordings spool in the
    // user's cache folder and come from the recording source.
    virtual platform::Mci& mci() = 0;
    virtual platform::Sound& sound() = 0;
    // The visualiser's input, from the recording source.
    virtual platform::WaveIn& waveIn() = 0;
    virtual platform::Mixer& mixer() = 0;
    // Two audio libraries, so that saves in compressed formats never disturb what the
    // encoder dialog (or `tarvo-cli encode`) encodes: one for encodings, one for saves.
    virtual platform::AudioLibrary& encodingLibrary() = 0;
    virtual platform::AudioLibrary& savingLibrary() = 0;
    // Recordings that runs left unsaved in the spool folder.
    virtual platform::RecordingRecovery& recovery() = 0;
    virtual platform::SleepInhibitor& sleepInhibitor() = 0;

    virtual platform::Internet& internet() = 0;
    virtual platform::SignatureVerifier& verifier() = 0;
    virtual platform::Packages& packages() = 0;
    virtual platform::ProgramSwap& programSwap() = 0;
    // The desktop's registrations of the running executable (menu entry, autostart).
    virtual platform::Registry& registry() = 0;
};

}  // namespace tarvo

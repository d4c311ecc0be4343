#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_eventpump.h"
#include "fakes/fake_internet.h"
#include "fakes/fake_mci.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_packages.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_settingsstore.h"
#include "fakes/fake_sleepinhibitor.h"
#include "fakes/fake_sound.h"
#include "fakes/fake_wavein.h"
#include "services/services.h"

namespace tarvo::fakes {

// The program's services over the fakes of this folder. The services without a fake here
// (files, audio libraries, recovery, verifier, program swap) are whatever the test points
// their slot at; asking for one whose slot is empty throws. Every request is logged by name
// in `asked`, so a test sees which services a part took.
class FakeServices : public Services {
public:
    FakeSettingsStore store;
    FakeClock clockFake;
    FakeEventPump pump;
    FakeMci mciFake;
    FakeSound soundFake;
    FakeWaveIn waveInFake;
    FakeMixer mixerFake;
    FakeInternet internetFake;
    FakePackages packagesFake;
    FakeSleepInhibitor inhibitor;
    FakeRegistry registryFake;

    // The internet service handed out: the fake above unless the test points elsewhere.
    platform::Internet* internetService = &internetFake;
    platform::FileSystem* fileSystem = nullptr;
    platform::AudioLibrary* encodingAudio = nullptr;
    platform::AudioLibrary* savingAudio = nullptr;
    platform::RecordingRecovery* recordings = nullptr;
    platform::SignatureVerifier* signatures = nullptr;
    platform::ProgramSwap* swap = nullptr;

    std::vector<std::string> asked;
    std::string recordingSource;  // as set last

    platform::FileSystem& files() override { return slot("files", fileSystem); }
    platform::SettingsStore& settingsStore() override { return log("settingsStore", store); }
    platform::Clock& clock() override { return log("clock", clockFake); }
    platform::EventPump& events() override { return log("events", pump); }
    void setRecordingSource(const std::string& name) override {
        asked.push_back("setRecordingSource");
        recordingSource = name;
    }
    platform::Mci& mci() override { return log("mci", mciFake); }
    platform::Sound& sound() override { return log("sound", soundFake); }
    platform::WaveIn& waveIn() override { return log("waveIn", waveInFake); }
    platform::Mixer& mixer() override { return log("mixer", mixerFake); }
    platform::AudioLibrary& encodingLibrary() override {
        return slot("encodingLibrary", encodingAudio);
    }
    platform::AudioLibrary& savingLibrary() override { return slot("savingLibrary", savingAudio); }
    platform::RecordingRecovery& recovery() override { return slot("recovery", recordings); }
    platform::SleepInhibitor& sleepInhibitor() override { return log("sleepInhibitor", inhibitor); }
    platform::Internet& internet() override { return slot("internet", internetService); }
    platform::SignatureVerifier& verifier() override { return slot("verifier", signatures); }
    platform::Packages& packages() override { return log("packages", packagesFake); }
    platform::ProgramSwap& programSwap() override { return slot("programSwap", swap); }
    platform::Registry& registry() override { return log("registry", registryFake); }

private:
    template <typename Service>
    Service& log(const char* name, Service& service) {
        asked.push_back(name);
        return service;
    }
    template <typename Service>
    Service& slot(const char* name, Service* service) {
        asked.push_back(name);
        if (!service) throw std::logic_error(std::string("FakeServices: no ") + name + " set");
        return *service;
    }
};

}  // namespace tarvo::fakes

#pragma once

#include <memory>
#include <string>

#include "platform/pulse/selectedsource.h"
#include "services/services.h"

namespace tarvo {

// The real Linux services of `tarvo` and `tarvo-cli`, the one place that builds them: files
// through the C++ library, settings, clock and event pump over Qt Core, the capture and
// sequencer devices over PulseAudio and FluidSynth, sound and mixer over PulseAudio, the
// audio libraries over FFmpeg, HTTP and signatures over libcurl and libsodium (those three
// loaded at their first call), dpkg's database, logind's sleep lock over D-Bus and the XDG
// desktop entries. Each service is built at its first use and lives until this object is
// destroyed, the users of a service before the service itself (the devices before the
// recording source they share). Needs a QCoreApplication.
class LinuxServices : public Services {
public:
    LinuxServices();
    ~LinuxServices() override;
    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

    platform::FileSystem& files() override;
    platform::SettingsStore& settingsStore() override;
    platform::Clock& clock() override;
    platform::EventPump& events() override;
    void setRecordingSource(const std::string& name) override;
    platform::Mci& mci() override;
    platform::Sound& sound() override;
    platform::WaveIn& waveIn() override;
    platform::Mixer& mixer() override;
    platform::AudioLibrary& encodingLibrary() override;
    platform::AudioLibrary& savingLibrary() override;
    platform::RecordingRecovery& recovery() override;
    platform::SleepInhibitor& sleepInhibitor() override;
    platform::Internet& internet() override;
    platform::SignatureVerifier& verifier() override;
    platform::Packages& packages() override;
    platform::ProgramSwap& programSwap() override;
    platform::Registry& registry() override;

private:
    // Declared so that each is destroyed before what it was built over.
    std::unique_ptr<platform::FileSystem> files_;
    std::unique_ptr<platform::SettingsStore> store_;
    std::unique_ptr<platform::Clock> clock_;
    std::unique_ptr<platform::EventPump> events_;
    platform::pulse::SelectedSource selected_;
    std::unique_ptr<platform::Mci> mci_;
    std::unique_ptr<platform::Sound> sound_;
    std::unique_ptr<platform::WaveIn> waveIn_;
    std::unique_ptr<platform::Mixer> mixer_;
    std::unique_ptr<platform::AudioLibrary> encodingLibrary_;
    std::unique_ptr<platform::AudioLibrary> savingLibrary_;
    std::unique_ptr<platform::RecordingRecovery> recovery_;
    std::unique_ptr<platform::SleepInhibitor> inhibitor_;
    std::unique_ptr<platform::Internet> internet_;
    std::unique_ptr<platform::SignatureVerifier> verifier_;
    std::unique_ptr<platform::Packages> packages_;
    std::unique_ptr<platform::ProgramSwap> swap_;
    std::unique_ptr<platform::Registry> registry_;
};

}  // namespace tarvo

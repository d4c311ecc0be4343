/*
 * Creates each platform service on its first request and keeps it in its own unique_ptr until this
 * object is destroyed. Several services are built over others: the settings store over the file
 * system, the MCI service and recovery over the file system's cache folder, and the MCI, capture
 * and mixer services over the shared selected_ source. The registry takes the executable's path
 * from QCoreApplication, so its first call needs an application object.
 */
#include "services/linuxservices.h"

#include <QCoreApplication>

#include "platform/curl/lazyinternet.h"
#include "platform/dbus/logindinhibitor.h"
#include "platform/debian/dpkgpackages.h"
#include "platform/debian/posixprogramswap.h"
#include "platform/ffmpeg/lazyaudiolibrary.h"
#include "platform/mci/mciservice.h"
#include "platform/mci/spoolrecovery.h"
#include "platform/pulse/pulsemixer.h"
#include "platform/pulse/pulsesound.h"
#include "platform/pulse/pulsewavein.h"
#include "platform/qt/qtclock.h"
#include "platform/qt/qteventpump.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/stdfs/stdfilesystem.h"
#include "platform/xdg/xdgregistry.h"
#include "settings/inilocation.h"

namespace tarvo {
namespace {

// The service in `slot`, built by `make` when it is asked for the first time.
template <typename Service, typename Make>
Service& builtOnce(std::unique_ptr<Service>& slot, Make make) {
    // Builds only while the slot is empty. If make throws, nothing is assigned and the next call
    // tries again.
    if (!slot) slot = make();
    return *slot;
}

}  // namespace

LinuxServices::LinuxServices() = default;
LinuxServices::~LinuxServices() = default;

platform::FileSystem& LinuxServices::files() {
    return builtOnce(files_, [] { return std::make_unique<platform::StdFileSystem>(); });
}

platform::SettingsStore& LinuxServices::settingsStore() {
    return builtOnce(store_, [this] {
        // Calls files() first, so the file system exists before the store that is built over it.
        return std::make_unique<platform::QtSettingsStore>(settingsStorePath(files()));
    });
}

platform::Clock& LinuxServices::clock() {
    return builtOnce(clock_, [] { return std::make_unique<platform::QtClock>(); });
}

platform::EventPump& LinuxServices::events() {
    return builtOnce(events_, [] { return std::make_unique<platform::QtEventPump>(); });
}

void LinuxServices::setRecordingSource(const std::string& name) {
    // Sets the name on the shared selected_, whose address mci() and waveIn() hand to the services
    // they build.
    selected_.setName(name);
}

platform::Mci& LinuxServices::mci() {
    // The recording spool goes to the file system's cache folder.
    return builtOnce(
        mci_, [this] { return platform::mci::makeMciService(files().cacheFolder(), &selected_); });
}

platform::Sound& LinuxServices::sound() {
    return builtOnce(sound_, [] { return std::make_unique<platform::pulse::PulseSound>(); });
}

platform::WaveIn& LinuxServices::waveIn() {
    return builtOnce(
        waveIn_, [this] { return std::make_unique<platform::PulseWaveIn>("Tarvo", &selected_); });
}

platform::Mixer& LinuxServices::mixer() {
    return builtOnce(mixer_, [this] {
        return std::make_unique<platform::pulse::PulseMixer>(selected_, "Tarvo");
    });
}

platform::AudioLibrary& LinuxServices::encodingLibrary() {
    // A separate instance from savingLibrary(), so encodings and saves share no library state.
    return builtOnce(encodingLibrary_,
                     [] { return std::make_unique<platform::ffmpeg::LazyAudioLibrary>(); });
}

platform::AudioLibrary& LinuxServices::savingLibrary() {
    return builtOnce(savingLibrary_,
                     [] { return std::make_unique<platform::ffmpeg::LazyAudioLibrary>(); });
}

platform::RecordingRecovery& LinuxServices::recovery() {
    return builtOnce(recovery_, [this] {
        // Uses the same cache folder that mci() is given.
        return std::make_unique<platform::mci::SpoolRecovery>(files().cacheFolder());
    });
}

platform::SleepInhibitor& LinuxServices::sleepInhibitor() {
    return builtOnce(inhibitor_, [] { return std::make_unique<platform::LogindInhibitor>(); });
}

platform::Internet& LinuxServices::internet() {
    return builtOnce(internet_, [] { return std::make_unique<platform::curl::LazyInternet>(); });
}

platform::SignatureVerifier& LinuxServices::verifier() {
    return builtOnce(verifier_, [] { return std::make_unique<platform::curl::LazyVerifier>(); });
}

platform::Packages& LinuxServices::packages() {
    return builtOnce(packages_, [] { return std::make_unique<platform::debian::DpkgPackages>(); });
}

platform::ProgramSwap& LinuxServices::programSwap() {
    return builtOnce(swap_, [] { return std::make_unique<platform::debian::PosixProgramSwap>(); });
}

platform::Registry& LinuxServices::registry() {
    // The folders come from xdgFolders(), the default argument, which reads the environment at
    // this first call.
    return builtOnce(registry_, [] {
        return std::make_unique<platform::XdgRegistry>(
            QCoreApplication::applicationFilePath().toStdString());
    });
}

}  // namespace tarvo

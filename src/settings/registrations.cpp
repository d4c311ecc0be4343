/*
 * Writes the .wav association and the session start entry through the registry interface, and
 * reads back or removes that entry. The constructor splits the executable path once into folder_
 * and fileName_, which the register methods reuse.
 */
#include "settings/registrations.h"

namespace tarvo {

Registrations::Registrations(platform::Registry& registry, std::string executablePath)
    : registry_(registry) {
    const std::size_t cut = executablePath.find_last_of("/\\");
    if (cut == std::string::npos) {
        fileName_ = std::move(executablePath);
    } else {
        fileName_ = executablePath.substr(cut + 1);
        folder_ = cut == 0 || (cut == 2 && executablePath[1] == ':')
                      ? executablePath.substr(0, cut + 1)
                      : executablePath.substr(0, cut);
    }
}

void Registrations::registerFileAssociation() {
    using platform::RegistryRoot;
    registry_.setDefaultValue(RegistryRoot::ClassesRoot, kClassName, "", kClassDescription);
    registry_.setDefaultValue(RegistryRoot::ClassesRoot, kExtension, "", kClassName);
    registry_.setDefaultValue(RegistryRoot::ClassesRoot, kClassName, kOpenCommandKey,
                              fileName_ + " %1");
}

void Registrations::registerStartWithSession() {
    registry_.setDefaultValue(platform::RegistryRoot::LocalMachine, kRunKey, "",
                              startValue(folder_, fileName_));
}

bool Registrations::startsWithSession() {
    return registry_.hasDefaultValue(platform::RegistryRoot::LocalMachine, kRunKey, "");
}

void Registrations::unregisterStartWithSession() {
    registry_.removeKey(platform::RegistryRoot::LocalMachine, kRunKey, "");
}

std::string Registrations::startValue(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return fileName;
    if ((folder.back() == '/' || folder.back() == '\\')) return folder + fileName;
    // The folder's own separator is used: folder C:\Apps with rec.exe gives C:\Apps\rec.exe.
    const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    return folder + separator + fileName;
}

}  // namespace tarvo

#pragma once

#include <memory>
#include <string>

#include "platform/settingsstore.h"

namespace tarvo::platform {

// The settings store as a QSettings INI file, normally settings.ini in the user's
// configuration folder (FileSystem::configFolder), beside Tarvo.ini. A value lives
// in the group "<application>/<section>" under its key, e.g. [frmRec] StartUp\Rate=22050.
// Every save reaches the disk at once and atomically (written beside the file, then renamed
// over it). Reads see what other instances saved.
class QtSettingsStore : public SettingsStore {
public:
    explicit QtSettingsStore(const std::string& filePath);
    ~QtSettingsStore() override;
    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    std::string filePath() const;

    std::string getSetting(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& defaultValue) override;
    void saveSetting(const std::string& application, const std::string& section,
                     const std::string& key, const std::string& value) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform

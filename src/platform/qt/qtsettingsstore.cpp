/*
 * Keeps (application, section, key) text values in an INI file through one QSettings object held
 * behind Impl. The constructor creates the file's folder first, so the first save can create the
 * file. Each read syncs before the lookup, so it also sees what other processes wrote to the file
 * since. Each save syncs right after setting, so the value is written at once rather than on
 * destruction.
 */
#include "platform/qt/qtsettingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace tarvo::platform {
namespace {

// The slashes make QSettings treat the first part as the INI group and the rest as nested keys,
// e.g. "frmRec", "StartUp", "Rate" give frmRec/StartUp/Rate.
QString settingKey(const std::string& application, const std::string& section,
                   const std::string& key) {
    return QString::fromStdString(application + "/" + section + "/" + key);
}

}  // namespace

struct QtSettingsStore::Impl {
    explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) {}
    QSettings settings;
};

QtSettingsStore::QtSettingsStore(const std::string& filePath) {
    // Decoding as file-system bytes rather than UTF-8 lets any path round-trip unchanged through
    // filePath().
    const QString path = QFile::decodeName(QByteArray::fromStdString(filePath));
    // The result is not checked: a folder that cannot be made only shows as saves that never reach
    // the disk.
    QDir().mkpath(QFileInfo(path).absolutePath());
    impl_ = std::make_unique<Impl>(path);
}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::filePath() const {
    return QFile::encodeName(impl_->settings.fileName()).toStdString();
}

std::string QtSettingsStore::getSetting(const std::string& application, const std::string& section,
                                        const std::string& key, const std::string& defaultValue) {
    impl_->settings.sync();
    const QVariant value = impl_->settings.value(settingKey(application, section, key));
    // Only an absent key gives an invalid QVariant, so a value stored as empty text reads back as
    // empty, not as the default.
    if (!value.isValid()) return defaultValue;
    // An unquoted value with commas, edited by hand, reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::saveSetting(const std::string& application, const std::string& section,
                                  const std::string& key, const std::string& value) {
    impl_->settings.setValue(settingKey(application, section, key), QString::fromStdString(value));
    impl_->settings.sync();
}

}  // namespace tarvo::platform

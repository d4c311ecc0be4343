/*
 * Moves the shared values to and from two stores: recording settings go through the platform
 * settings store as key and text pairs, and language and font go to a small INI file. Loading
 * parses each stored text into a local preset to its default, so a missing or unreadable value
 * keeps the default. The numeric and boolean results are assigned to the shared values together at
 * the end.
 */
#include "settings/settings.h"

#include <QFile>
#include <QSaveFile>
#include <charconv>
#include <limits>

namespace tarvo {
namespace {

// Whole-text decimal integer within T's range, optional sign; nothing otherwise.
template <typename T>
bool parseInteger(const std::string& text, T& out) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts no leading plus sign, so it is skipped here; +16 parses as 16, while a
    // lone + leaves nothing to parse and fails.
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Trailing text such as 16bits fails because ptr must reach the end of the text.
    if (ec != std::errc() || ptr != last || first == last) return false;
    // Reading into long long and then checking the range makes 70000 fail for the 16-bit channel
    // count instead of wrapping.
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(value);
    return true;
}

bool parseBoolean(const std::string& text, bool& out) {
    const QString t = QString::fromStdString(text).trimmed().toLower();
    // After trimming and lower-casing, true, -1 and 1 mean true and false and 0 mean false;
    // anything else, such as yes, fails and keeps the default.
    if (t == "true" || t == "-1" || t == "1") {
        out = true;
        return true;
    }
    if (t == "false" || t == "0") {
        out = false;
        return true;
    }
    return false;
}

std::string read(platform::SettingsStore& store, const char* key, const char* defaultValue) {
    return store.getSetting(kSettingsApplication, kSettingsSection, key, defaultValue);
}

}  // namespace

void LoadSettingsStore(platform::SettingsStore& store, SharedValues& values) {
    std::int32_t rate = 22050;
    std::int16_t channels = 1;
    std::int16_t bits = 8;
    bool autoSave = true;
    parseInteger(read(store, "Rate", "22050"), rate);
    parseInteger(read(store, "Channels", "1"), channels);
    parseInteger(read(store, "Resolution", "8"), bits);
    values.WaveFileName = read(store, "WaveFileName", "C:\\Temp.wav");
    parseBoolean(read(store, "WaveAutomaticSave", "True"), autoSave);
    // An unknown or empty format text gives WAVE.
    values.AutoSaveFormat = SaveFormatOfSetting(read(store, "WaveAutomaticSaveFormat", "wav"));
    values.SampleRate = rate;
    values.ChannelCount = channels;
    values.BitsPerSample = bits;
    values.AutoSave = autoSave;
}

void SaveSettingsStore(platform::SettingsStore& store, const SharedValues& values) {
    auto write = [&store](const char* key, const std::string& value) {
        store.saveSetting(kSettingsApplication, kSettingsSection, key, value);
    };
    write("Rate", std::to_string(values.SampleRate));
    write("Channels", std::to_string(values.ChannelCount));
    write("Resolution", std::to_string(values.BitsPerSample));
    write("WaveFileName", values.WaveFileName);
    write("WaveAutomaticSave", values.AutoSave ? "True" : "False");
    write("WaveAutomaticSaveFormat", SaveExtension(values.AutoSaveFormat));
}

void LoadIniFile(const std::string& iniPath, SharedValues& values) {
    QFile file(QString::fromStdString(iniPath));
    if (!file.open(QIODevice::ReadOnly)) return;
    auto readLine = [&file]() {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        return line.toStdString();
    };
    // A header on the last line has no value line and sets nothing.
    while (!file.atEnd()) {
        std::string line = readLine();
        // The line after [path] is read into line and still tested as a header below; a plain path
        // value sets nothing.
        if (line == "[path]") {
            if (file.atEnd()) break;
            line = readLine();
        }
        if (line == "[Language]") {
            if (file.atEnd()) break;
            line = readLine();
            // The value line is taken as it stands, an empty line included.
            values.LanguageFile = line;
        }
        if (line == "[Font]") {
            if (file.atEnd()) break;
            line = readLine();
            values.FontName = line;
        }
    }
}

void SaveIniFile(const std::string& iniPath, const SharedValues& values) {
    QSaveFile file(QString::fromStdString(iniPath));
    // A writable file in a folder that is not (an INI file set up beside an installed
    // program) is rewritten in place.
    file.setDirectWriteFallback(true);
    // A file that cannot be opened leaves the INI file as it was, and nothing is reported.
    if (!file.open(QIODevice::WriteOnly)) return;
    // Lines end in CR LF, and no [path] section is written, so LoadIniFile later finds only the
    // language and the font.
    const std::string text =
        "[Language]\r\n" + values.LanguageFile + "\r\n[Font]\r\n" + values.FontName + "\r\n";
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();
}

}  // namespace tarvo

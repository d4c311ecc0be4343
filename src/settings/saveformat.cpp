/*
 * Maps each save format to its extension, display name, encoder type and save dialog filter
 * through one constant table. It also derives formats back from file names and stored settings.
 * Every lookup walks the table in order, so the table's order is the order that SaveFormats and
 * WithCompressedFilters give.
 */
#include "settings/saveformat.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarvo {
namespace {

struct FormatRow {
    SaveFormat format;
    const char* extension;
    const char* name;
    const char* encodeType;
    const char* filter;  // the save dialogs' entry; none for WAVE, whose entry each dialog has
};

constexpr std::array<FormatRow, 5> kRows{{
    {SaveFormat::Wave, "wav", "WAVE", "", ""},
    {SaveFormat::Flac, "flac", "FLAC", "FLAC", "FLAC Audio (*.FLAC)|*.flac"},
    {SaveFormat::Opus, "opus", "Opus", "OPUS", "Ogg Opus Audio (*.OPUS)|*.opus"},
    {SaveFormat::OggVorbis, "ogg", "Ogg Vorbis", "OGGV", "OGG Vorbis Audio (*.OGG)|*.ogg"},
    {SaveFormat::Mp3, "mp3", "MP3", "MP3C", "MPEG Layer III (*.MP3)|*.mp3"},
}};

const FormatRow& row(SaveFormat format) {
    for (const FormatRow& r : kRows)
        if (r.format == format) return r;
    // Each of the five enumerators has a row; any other value falls back to the WAVE row.
    return kRows[0];
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The position of the extension's dot in the file name part of `path`; npos when none.
std::size_t extensionDot(const std::string& path) {
    // A dot before the last slash belongs to a folder, so dir.v1/take has no extension.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < nameStart ? std::string::npos : dot;
}

}  // namespace

const std::vector<SaveFormat>& SaveFormats() {
    static const std::vector<SaveFormat> formats = [] {
        std::vector<SaveFormat> all;
        for (const FormatRow& r : kRows) all.push_back(r.format);
        return all;
    }();
    return formats;
}

std::string SaveExtension(SaveFormat format) {
    return row(format).extension;
}

std::string SaveFormatName(SaveFormat format) {
    return row(format).name;
}

std::string SaveEncodeType(SaveFormat format) {
    return row(format).encodeType;
}

std::optional<SaveFormat> SaveFormatOfName(const std::string& path) {
    const std::size_t dot = extensionDot(path);
    if (dot == std::string::npos) return std::nullopt;
    const std::size_t slash = path.find_last_of('/');
    // A dot that opens the file name, as in dir/.flac, gives no format.
    if (dot == (slash == std::string::npos ? 0 : slash + 1)) return std::nullopt;
    const std::string extension = lowered(path.substr(dot + 1));
    for (const FormatRow& r : kRows)
        if (extension == r.extension) return r.format;
    return std::nullopt;
}

SaveFormat SaveFormatOfSetting(const std::string& extension) {
    const std::string wanted = lowered(extension);
    for (const FormatRow& r : kRows)
        if (wanted == r.extension) return r.format;
    return SaveFormat::Wave;
}

std::string WithCompressedFilters(const std::string& waveFilter) {
    std::string filter = waveFilter;
    for (const FormatRow& r : kRows) {
        // An empty filter marks WAVE, whose entry the caller's text already holds.
        if (*r.filter == '\0') continue;
        // A bar is added only when the text does not already end in one, so W|*.wav and W|*.wav|
        // both give well-formed pairs, and an empty text starts directly with the FLAC entry.
        if (!filter.empty() && filter.back() != '|') filter += '|';
        filter += std::string(r.filter) + "|";
    }
    return filter;
}

std::string WithSaveExtension(const std::string& name, SaveFormat format) {
    const std::size_t dot = extensionDot(name);
    // Everything from the extension dot on is dropped: take.old.wav with MP3 gives take.old.mp3,
    // and take gives take.mp3.
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + SaveExtension(format);
}

}  // namespace tarvo

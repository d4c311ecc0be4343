/*
 * Builds the names offered for saves. The offered name and the automatic name share the
 * From_…_to_… stem of the regional start and stop times, and differ in what replaces ":" and in
 * the automatic name's extension.
 */
#include "session/savenames.h"

namespace tarvo {
namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    // Searching resumes after the inserted text, so a replacement containing `from` is not scanned
    // again: "a:b" with ":" to "-" gives "a-b".
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::string fromTo(const QDateTime& start, const QDateTime& stop, const DateText& dates) {
    return "From_" + dates.format(start) + "_to_" + dates.format(stop);
}

}  // namespace

std::string recordingDefaultName(const QDateTime& start, const QDateTime& stop,
                                 const DateText& dates) {
    std::string name = fromTo(start, stop, dates);
    name = replaceAll(name, ":", "-");
    name = replaceAll(name, " ", "_");
    return replaceAll(name, "/", "-");
}

std::string midiDefaultName(const std::string& midiFile) {
    return replaceAll(midiFile, "MID", "wav");
}

std::string automaticSaveName(const QDateTime& start, const QDateTime& stop, const DateText& dates,
                              SaveFormat format) {
    std::string name = fromTo(start, stop, dates);
    name = replaceAll(name, ":", ".");
    name = replaceAll(name, " ", "_");
    return replaceAll(name, "/", "-") + "." + SaveExtension(format);
}

}  // namespace tarvo

/*
 * Saves a recording to one path and, if that fails, to generated paths in the automatic-save
 * folder and then the home folder. fallbacks builds those paths and drops repeats by comparing
 * normalised absolute paths. saveToFirst walks the list in order, picks the writer by each name's
 * extension and stops at the first success. failure_ is set only while empty, so it keeps the
 * object's earliest compressed-save reason.
 */
#include "session/savewithfallbacks.h"

#include <filesystem>
#include <utility>

#include "capture/captureengine.h"
#include "capture/compressedsaver.h"
#include "session/encodingsaver.h"
#include "session/savenames.h"
#include "settings/saveformat.h"

namespace tarvo {

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    // On error the path is returned unchanged, so two paths that cannot be resolved still compare
    // by their text.
    return ec ? path : absolute.lexically_normal().string();
}

SaveWithFallbacks::SaveWithFallbacks(CaptureEngine& wave, CompressedSaver& saver,
                                     HeldMessages& messages, const SharedValues& values,
                                     const DateText& dates,
                                     std::function<std::string(const std::string&)> automaticPath,
                                     std::string homeFolder)
    : wave_(wave),
      saver_(saver),
      messages_(messages),
      values_(values),
      dates_(dates),
      automaticPath_(std::move(automaticPath)),
      homeFolder_(std::move(homeFolder)) {}

std::vector<std::string> SaveWithFallbacks::fallbacks(const std::string& failed) const {
    const std::string name = automaticSaveName(values_.StartTime, values_.StopTime, dates_,
                                               SaveFormatOfName(failed).value_or(SaveFormat::Wave));
    std::vector<std::string> paths;
    for (const std::string& path :
         {automaticPath_(name), (std::filesystem::path(homeFolder_) / name).string()}) {
        // With only two candidates, checking the one added last covers repeats: when the
        // automatic-save folder is the home folder, the second path is dropped.
        const bool known = AbsolutePath(path) == AbsolutePath(failed) ||
                           (!paths.empty() && AbsolutePath(path) == AbsolutePath(paths.back()));
        if (!known) paths.push_back(path);
    }
    return paths;
}

std::string SaveWithFallbacks::save(const std::string& primary) {
    std::vector<std::string> targets{primary};
    for (const std::string& fallback : fallbacks(primary)) targets.push_back(fallback);
    return saveToFirst(targets);
}

std::string SaveWithFallbacks::saveToFirst(const std::vector<std::string>& targets) {
    // A failed save is told once by the caller (where the recording went instead); what a
    // successful one tells (RF64) goes through.
    for (const std::string& target : targets) {
        const SaveFormat format = SaveFormatOfName(target).value_or(SaveFormat::Wave);
        if (format != SaveFormat::Wave) {
            const CompressedSaveResult result =
                SaveRecordingCompressed(wave_, saver_, format, target);
            if (result.saved()) return target;
            if (failure_.empty()) failure_ = result.reason;
            continue;
        }
        // Only the WAVE path goes through the engine's message boxes. They are held during the
        // save, shown on success, and dropped on failure with their text unused.
        messages_.hold();
        if (wave_.SaveCapture(target) == CaptureOutcome::Done) {
            messages_.release();
            return target;
        }
        messages_.drop();
    }
    return {};
}

}  // namespace tarvo

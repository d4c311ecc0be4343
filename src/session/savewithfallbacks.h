#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/datetext.h"
#include "settings/sharedvalues.h"

namespace tarvo {

class CaptureEngine;
class CompressedSaver;

// The capture engine's message boxes while a recording is saved to one place: held while
// the save runs, then shown when the file was written, or dropped when not (the caller then
// tells once where the recording went instead).
class HeldMessages {
public:
    virtual ~HeldMessages() = default;
    virtual void hold() = 0;
    virtual void release() = 0;
    // Ends the hold without showing what was held; that text, or empty.
    virtual std::string drop() = 0;
};

// A save that does not give up where the place asked for fails: the recording then goes
// under the generated name (automaticSaveName of the recording's start and stop times, in
// the format the failed name asks for) to the automatic-save folder, then to the home
// folder, each place tried once. Each target is written in the format its name's extension
// asks for (settings/saveformat.h): WAVE through CaptureEngine::SaveCapture, the compressed
// formats through the CompressedSaver. What is written stays the recording's until a save
// succeeds, so a recording no place takes stays in the device for recovery.
class SaveWithFallbacks {
public:
    // `automaticPath` gives a file name's path in the automatic-save folder
    // (Session::automaticSavePath); `homeFolder` is the user's home folder.
    SaveWithFallbacks(CaptureEngine& wave, CompressedSaver& saver, HeldMessages& messages,
                      const SharedValues& values, const DateText& dates,
                      std::function<std::string(const std::string&)> automaticPath,
                      std::string homeFolder);

    // The places after `failed`: the generated name in the automatic-save folder, then in
    // the home folder, without `failed` itself or a place twice.
    std::vector<std::string> fallbacks(const std::string& failed) const;
    // Saves to `primary`, else to the first of its fallbacks that takes the recording; the
    // path written, or empty when no place took it.
    std::string save(const std::string& primary);
    // Saves to the first of `targets` that takes the recording; the path written, or empty.
    std::string saveToFirst(const std::vector<std::string>& targets);
    // Why the first compressed target that failed was not written; empty when none failed.
    const std::string& failure() const { return failure_; }

private:
    CaptureEngine& wave_;
    CompressedSaver& saver_;
    HeldMessages& messages_;
    const SharedValues& values_;
    const DateText& dates_;
    std::function<std::string(const std::string&)> automaticPath_;
    std::string homeFolder_;
    std::string failure_;
};

// `path` made absolute against the current folder and without "." and ".." steps; as it is
// when that fails.
std::string AbsolutePath(const std::string& path);

}  // namespace tarvo

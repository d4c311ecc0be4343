#pragma once

#include <cstdint>
#include <string>

#include "update/updatedownload.h"

namespace tarvo {

// The update texts shared by the window and the console program. Line breaks are CR LF.
inline constexpr const char* kUpdateWaitText = "Please wait...";
inline constexpr const char* kUpdateCompleteText =
    "The upgrade complete!Please re- start the new edition software!";

// The status text of a transfer state (1-7, 9, 10); empty for any other number.
std::string UpdateStateText(int state);

// "Already download <bytes> Bytes(<percent>%)".
std::string UpdateDownloadedText(std::int64_t bytes, int percent);

// The message for a problem: the program's own text where it has one, then what failed and
// what to do, then (unless the report is forCheck) "Tarvo was not changed.". `settingsFile`
// is the settings store's file, named where the user has to set something; `forConsole`
// names the command-line options instead of the file where one would override the setting.
std::string UpdateProblemText(const UpdateReport& report, const std::string& settingsFile,
                              bool forConsole = false);

}  // namespace tarvo

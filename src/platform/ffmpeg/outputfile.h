#pragma once

#include <string>

namespace tarvo::platform::ffmpeg {

// Output files written under a temporary name beside their target and put in its place only
// when complete (see AudioLibrary::outputCreate).

// A new empty file in the target's folder named ".STEM.tarvo-XXXXXX.EXT" (six random letters
// and digits; the stem shortened when the name would be too long), mode 0666 less the umask.
// A relative target gives a path starting with "./". The empty text on failure.
std::string CreateOutputBeside(const std::string& target);
// Syncs `temporary`, renames it over `target` and syncs the folder. On failure the
// temporary file is removed and the target is left as it was.
bool ReplaceWithOutput(const std::string& temporary, const std::string& target);
// Removes the temporary file; nothing when the name is empty.
void RemoveOutput(const std::string& temporary);

}  // namespace tarvo::platform::ffmpeg

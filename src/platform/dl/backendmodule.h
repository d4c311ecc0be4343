#pragma once

#include <string>

namespace tarvo::platform::dl {

// The backends over large libraries (FFmpeg, FluidSynth, libcurl with libsodium) are built
// as modules of their own, tarvo-NAME.so in moduleFolder(), and loaded at their first use,
// so that starting the program does not map and link the more than a hundred libraries they
// pull in before anything needs them.
//
// The folder of the modules: <the executable's folder>/../lib/tarvo (bin/ and lib/tarvo/
// under the install prefix; bin/ and lib/tarvo/ in a build tree).
std::string moduleFolder();

// The address of the function `symbol` in module `name` (e.g. "tarvo-ffmpeg"), loading the
// module on the first call; it stays loaded until the process ends. Null when the module
// cannot be loaded or lacks the symbol: `error` (when given) then says why in one line, which
// also goes once to standard error. Any thread.
void* moduleEntry(const std::string& name, const char* symbol, std::string* error = nullptr);

// The entry `symbol` of module `name` as a function of type F; null as with moduleEntry.
template <typename F>
F* moduleFunction(const std::string& name, const char* symbol, std::string* error = nullptr) {
    return reinterpret_cast<F*>(moduleEntry(name, symbol, error));
}

}  // namespace tarvo::platform::dl

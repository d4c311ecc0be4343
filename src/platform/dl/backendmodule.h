#pragma once

#include <string>

namespace tarvo::platform::dl {

// The backends over large libraries (FFmpeg, FluidSynth, libcurl with libsodium) are built
// as modules of their own and loaded at their first use, so that starting a program does
// not map and link the more than a hundred libraries they pull in before anything needs
// them. Each module travels inside the program file (the stand-ins' static library carries
// it; see tarvo_backend_module in CMakeLists.txt), so the program stays one file that is
// copied, installed and replaced by an update together with its matching modules.

// A module as bytes of the program: the shared object tarvo-NAME.so from `begin` to `end`.
struct ModuleImage {
    const char* name;  // "tarvo-ffmpeg"
    const unsigned char* begin;
    const unsigned char* end;
};

// The address of the function `symbol` in `module`, loading the module on the first call
// (from an anonymous memory file holding its bytes); it stays loaded until the process
// ends. Null when the module cannot be loaded or lacks the symbol: `error` (when given) then
// says why in one line, which also goes once to standard error. Any thread.
void* moduleEntry(const ModuleImage& module, const char* symbol, std::string* error = nullptr);

// The entry `symbol` of `module` as a function of type F; null as with moduleEntry.
template <typename F>
F* moduleFunction(const ModuleImage& module, const char* symbol, std::string* error = nullptr) {
    return reinterpret_cast<F*>(moduleEntry(module, symbol, error));
}

}  // namespace tarvo::platform::dl

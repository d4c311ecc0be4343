#pragma once

#include <string>
#include <vector>

namespace tarvo::platform::dl {

// The backends over large libraries (FFmpeg, FluidSynth, libcurl with libsodium) are built
// as modules of their own (tarvo-NAME.so, private shared objects without a SONAME) and
// loaded at their first use, so that starting a program does not map and link the more than
// a hundred libraries they pull in before anything needs them.
//
// A module is a file, installed in the folder TARVO_MODULE_DIR fixed when the build is
// configured (${CMAKE_INSTALL_FULL_LIBDIR}/tarvo). A program that is not in the configured
// program folder (a build tree, an install moved to another prefix) first looks in the
// module folder relative to its own (../lib/tarvo in a build tree, the installed layout
// otherwise); a program of a test build last looks in $TARVO_TEST_MODULE_DIR. Each module
// exports the stamp tarvo_module_stamp; a module whose stamp is not
// the program's is not used. In the single-file build (TARVO_SINGLE_FILE) each program
// carries its modules as bytes instead and loads them from executable memory files.

// A module the programs load: its name and, in the single-file build, its bytes.
struct Module {
    const char* name;            // "tarvo-ffmpeg"; the file is "<name>.so"
    const unsigned char* begin;  // the embedded shared object; null when it is a file
    const unsigned char* end;
};

// The address of the function `symbol` in `module`, loading the module on the first call;
// it stays loaded until the process ends. Null when the module cannot be loaded or lacks the
// symbol: `error` (when given) then holds one sentence that names the module, the missing
// file or library and the Debian package to install (or the build option to change). When
// the first caller passes no `error`, the reason goes to standard error instead. Any thread.
void* moduleEntry(const Module& module, const char* symbol, std::string* error = nullptr);

// The entry `symbol` of `module` as a function of type F; null as with moduleEntry.
template <typename F>
F* moduleFunction(const Module& module, const char* symbol, std::string* error = nullptr) {
    return reinterpret_cast<F*>(moduleEntry(module, symbol, error));
}

// True in the single-file build: the programs carry their modules, so replacing a program
// file replaces its modules too. False: the modules are files of their own
// (ModuleFiles), which must be replaced together with the program.
bool ProgramCarriesModules();

// The module files the running program loads, by absolute path, in the folder it takes them
// from (see above), whether or not they exist; empty in the single-file build.
std::vector<std::string> ModuleFiles();

// The Debian package that ships the shared library `soname` by Debian's naming rules:
// "libavformat.so.59" -> "libavformat59", "libx264.so.164" -> "libx264-164". Empty for a
// name that is no versioned shared library.
std::string DebianPackageOf(const std::string& soname);

// Internal, for tests: the folders searched for module files for a program at
// `executablePath`, in order.
std::vector<std::string> ModuleFolders(const std::string& executablePath);

}  // namespace tarvo::platform::dl

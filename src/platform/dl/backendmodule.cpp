#include "platform/dl/backendmodule.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#if TARVO_SINGLE_FILE
#include "common/writeall.h"
#endif

#if TARVO_SINGLE_FILE
// Read by an update without running the program file (kModulesMarker, kModulesEmbedded in
// platform/programswap.h): this program carries its modules, so it may replace a program
// file on its own. Only the single-file build's programs hold it.
extern "C" [[gnu::used]] const char tarvoModulesMarker[] = "TARVO-PROGRAM-MODULES:embedded";
#endif

namespace tarvo::platform::dl {
namespace fs = std::filesystem;
namespace {

// The modules the programs are built with (tarvo_backend_module in CMakeLists.txt).
constexpr const char* kModuleNames[] = {"tarvo-ffmpeg", "tarvo-fluidsynth", "tarvo-curl"};
// The package that installs the programs with their modules.
constexpr const char* kOwnPackage = "tarvo";

struct Loaded {
    void* handle = nullptr;
    std::string error;  // why it could not be loaded
};

std::string executablePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// "libavformat.so.59" when the loader's message says that this library was not found.
std::string missingLibrary(const std::string& why) {
    const std::string notFound = ": cannot open shared object file";
    const auto at = why.find(notFound);
    if (at == std::string::npos) return {};
    return why.substr(0, at);
}

// Why `handle`'s stamp is not the program's; empty when it is.
std::string stampMismatch(void* handle, const std::string& file) {
    const auto* stamp = static_cast<const char*>(::dlsym(handle, "tarvo_module_stamp"));
    if (stamp && std::strcmp(stamp, TARVO_MODULE_STAMP) == 0) return {};
    return file + " is not of this program's version (" +
           (stamp ? "it is " + std::string(stamp) : std::string("it has no version stamp")) +
           ", the program needs " + TARVO_MODULE_STAMP + "); install the Debian package " +
           kOwnPackage + " again, so that the program and its modules are of one version";
}

// The message for a dlopen that failed with `why`.
std::string openFailure(const char* name, const std::string& file, const std::string& why) {
    const std::string library = missingLibrary(why);
    if (!library.empty()) {
        const std::string package = DebianPackageOf(library);
        return "the library " + library + " that the module " + name +
               " needs is not installed; install the Debian package " +
               (package.empty() ? "that holds " + library : package);
    }
    return "the module " + file + " cannot be loaded (" + why + "); install the Debian package " +
           kOwnPackage + " and its dependencies again";
}

#if TARVO_SINGLE_FILE
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

std::string refusedMemoryFile(const char* name, const std::string& why) {
    return std::string("the module ") + name +
           " cannot be loaded: this system refuses to run code from memory files (" + why +
           "; see vm.memfd_noexec, SELinux or AppArmor), and this single-file build of Tarvo "
           "loads its modules from them; use a build made without the option "
           "TARVO_SINGLE_FILE, which installs the modules as files";
}

// The module's bytes in an executable memory file, opened by the dynamic loader.
void* openEmbedded(const Module& module, std::string& error) {
    int fd = ::memfd_create(module.name, MFD_CLOEXEC | MFD_EXEC);
    // Kernels before 6.3 know no MFD_EXEC; their memory files are executable anyway.
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create(module.name, MFD_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        error = (e == EACCES || e == EPERM)
                    ? refusedMemoryFile(module.name, std::strerror(e))
                    : std::string("the module ") + module.name +
                          " cannot be loaded: no memory file can be made (" + std::strerror(e) +
                          ")";
        return nullptr;
    }
    if (!WriteAll(fd, module.begin, static_cast<std::size_t>(module.end - module.begin))) {
        error = std::string("the module ") + module.name +
                " cannot be loaded: its memory file cannot be written (" + std::strerror(errno) +
                ")";
        ::close(fd);
        return nullptr;
    }
    // The loader knows a loaded object by the path it was opened with: the memory file stays
    // open, so that no later module gets the same path.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* said = ::dlerror();
        const std::string why = said ? said : "unknown error";
        ::close(fd);
        // A refused executable mapping reads "failed to map segment from shared object"
        // (EPERM from mmap with PROT_EXEC).
        error = why.find("failed to map segment") != std::string::npos ||
                        why.find("Operation not permitted") != std::string::npos
                    ? refusedMemoryFile(module.name, why)
                    : openFailure(module.name, module.name, why);
        return nullptr;
    }
    if (std::string mismatch = stampMismatch(handle, std::string("the module ") + module.name);
        !mismatch.empty()) {
        ::dlclose(handle);
        error = mismatch;
        return nullptr;
    }
    return handle;
}
#endif

// The module from the first of its folders that holds it with the program's stamp.
void* openFile(const Module& module, std::string& error) {
    const std::string fileName = std::string(module.name) + ".so";
    std::string mismatch;
    std::string tried;
    for (const std::string& folder : ModuleFolders(executablePath())) {
        const std::string file = (fs::path(folder) / fileName).string();
        tried += (tried.empty() ? "" : ", ") + file;
        std::error_code ec;
        if (!fs::exists(file, ec)) continue;
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* said = ::dlerror();
            error = openFailure(module.name, file, said ? said : "unknown error");
            return nullptr;
        }
        std::string why = stampMismatch(handle, "the module " + file);
        if (why.empty()) return handle;
        ::dlclose(handle);
        if (mismatch.empty()) mismatch = why;
    }
    error = !mismatch.empty()
                ? mismatch
                : "the module " + fileName + " is not installed (looked for " + tried +
                      "); install the Debian package " + kOwnPackage + " again";
    return nullptr;
}

}  // namespace

std::vector<std::string> ModuleFolders(const std::string& executablePath) {
    const fs::path configured = TARVO_MODULE_DIR;
    if (executablePath.empty()) return {configured.string()};
    const fs::path programFolder = fs::path(executablePath).parent_path();
    if (sameFolder(programFolder, TARVO_BIN_DIR)) return {configured.string()};
    std::vector<std::string> folders;
    for (const fs::path& relative :
         {fs::path(TARVO_MODULE_DIR_FROM_BIN), fs::path("../lib/tarvo")}) {
        const std::string folder = (programFolder / relative).lexically_normal().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    if (std::find(folders.begin(), folders.end(), configured.string()) == folders.end())
        folders.push_back(configured.string());
#ifdef TARVO_TEST_MODULE_FOLDER
    if (const char* test = std::getenv("TARVO_TEST_MODULE_DIR"); test && test[0] == '/')
        folders.push_back(test);
#endif
    return folders;
}

std::string DebianPackageOf(const std::string& soname) {
    const auto at = soname.find(".so.");
    if (at == std::string::npos || at == 0) return {};
    std::string name = soname.substr(0, at);
    std::string version = soname.substr(at + 4);
    if (version.empty()) return {};
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : name)
        if (c == '_') c = '-';
    return name + (std::isdigit(static_cast<unsigned char>(name.back())) ? "-" : "") + version;
}

bool ProgramCarriesModules() {
    return TARVO_SINGLE_FILE;
}

std::vector<std::string> ModuleFiles() {
    if (ProgramCarriesModules()) return {};
    const std::vector<std::string> folders = ModuleFolders(executablePath());
    std::string chosen = folders.front();
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (fs::exists(fs::path(folder) / (std::string(kModuleNames[0]) + ".so"), ec)) {
            chosen = folder;
            break;
        }
    }
    std::vector<std::string> files;
    for (const char* name : kModuleNames)
        files.push_back((fs::path(chosen) / (std::string(name) + ".so")).string());
    return files;
}

void* moduleEntry(const Module& module, const char* symbol, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> modules;
    std::lock_guard lock(mutex);
    auto [it, added] = modules.try_emplace(module.name);
    Loaded& loaded = it->second;
    if (added) {
#if TARVO_SINGLE_FILE
        loaded.handle =
            module.begin ? openEmbedded(module, loaded.error) : openFile(module, loaded.error);
#else
        loaded.handle = openFile(module, loaded.error);
#endif
        // A caller that takes the reason reports it; for the others it goes to the log.
        if (!loaded.handle && !error) std::fprintf(stderr, "tarvo: %s\n", loaded.error.c_str());
    }
    if (!loaded.handle) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    void* entry = ::dlsym(loaded.handle, symbol);
    if (!entry && error)
        *error = std::string("the module ") + module.name + " has no entry " + symbol +
                 "; install the Debian package " + kOwnPackage + " again";
    return entry;
}

}  // namespace tarvo::platform::dl

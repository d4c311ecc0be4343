#include "platform/dl/backendmodule.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "common/writeall.h"

namespace tarvo::platform::dl {
namespace {

struct Loaded {
    void* handle = nullptr;
    std::string error;  // why it could not be loaded
};

// The module's bytes in a memory file, opened by the dynamic loader; null and `error` set
// when that fails.
void* openImage(const ModuleImage& module, std::string& error) {
    const int fd = ::memfd_create(module.name, MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot make a memory file: ") + std::strerror(errno);
        return nullptr;
    }
    if (!WriteAll(fd, module.begin, static_cast<std::size_t>(module.end - module.begin))) {
        error = std::string("cannot write its memory file: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // The loader knows a loaded object by the path it was opened with: the memory file stays
    // open, so that no later module gets the same path.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : "unknown error";
        ::close(fd);
    }
    return handle;
}

}  // namespace

void* moduleEntry(const ModuleImage& module, const char* symbol, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> modules;
    std::lock_guard lock(mutex);
    auto [it, added] = modules.try_emplace(module.name);
    Loaded& loaded = it->second;
    if (added) {
        std::string why;
        loaded.handle = openImage(module, why);
        if (!loaded.handle) {
            loaded.error = std::string("cannot load the module ") + module.name + ": " + why;
            std::fprintf(stderr, "tarvo: %s\n", loaded.error.c_str());
        }
    }
    if (!loaded.handle) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    void* entry = ::dlsym(loaded.handle, symbol);
    if (!entry && error) *error = std::string(module.name) + " has no " + symbol;
    return entry;
}

}  // namespace tarvo::platform::dl

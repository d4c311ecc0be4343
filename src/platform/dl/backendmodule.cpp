#include "platform/dl/backendmodule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace tarvo::platform::dl {
namespace {

struct Loaded {
    void* handle = nullptr;
    std::string error;  // why it could not be loaded
};

std::mutex& modulesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string executableFolder() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    const std::string exe(path.data(), static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

std::string moduleFolder() {
    return executableFolder() + "/../lib/tarvo";
}

void* moduleEntry(const std::string& name, const char* symbol, std::string* error) {
    std::lock_guard lock(modulesMutex());
    static std::map<std::string, Loaded> modules;
    auto [it, added] = modules.try_emplace(name);
    Loaded& module = it->second;
    if (added) {
        const std::string path = moduleFolder() + "/" + name + ".so";
        module.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module.handle) {
            const char* why = ::dlerror();
            module.error = "cannot load " + path + ": " + (why ? why : "unknown error");
            std::fprintf(stderr, "tarvo: %s\n", module.error.c_str());
        }
    }
    if (!module.handle) {
        if (error) *error = module.error;
        return nullptr;
    }
    void* entry = ::dlsym(module.handle, symbol);
    if (!entry && error) *error = name + " has no " + symbol;
    return entry;
}

}  // namespace tarvo::platform::dl

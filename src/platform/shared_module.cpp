#include "platform/shared_module.hpp"

#include <dlfcn.h>

#include <mutex>

namespace orlavo::platform {

namespace {

// dlerror's text is per thread but not per call; one lock keeps each call paired with its own text.
std::mutex& loader_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string loader_error() {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

}  // namespace

std::expected<SharedModule, std::string> SharedModule::open(const std::filesystem::path& path) {
    std::lock_guard lock(loader_mutex());
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::unexpected("cannot load " + path.string() + ": " + loader_error());
    return SharedModule(handle);
}

std::expected<void*, std::string> SharedModule::symbol(std::string_view name) const {
    std::lock_guard lock(loader_mutex());
    (void)::dlerror();
    void* address = ::dlsym(handle_, std::string(name).c_str());
    if (address == nullptr) return std::unexpected("no symbol " + std::string(name) + ": " + loader_error());
    return address;
}

}  // namespace orlavo::platform

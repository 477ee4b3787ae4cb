#pragma once
// Loading a shared module at run time, so that a large optional part (the toolkit backend and the libraries it
// pulls in) costs nothing to a process that does not use it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orlavo::platform {

class SharedModule {
public:
    // Loads the module with every symbol bound at once; the error names the module and the loader's reason.
    // A loaded module stays in the process until it ends: a toolkit cannot be unloaded safely.
    static std::expected<SharedModule, std::string> open(const std::filesystem::path& path);

    // The address of the named symbol, or the loader's reason why there is none.
    std::expected<void*, std::string> symbol(std::string_view name) const;

private:
    explicit SharedModule(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace orlavo::platform

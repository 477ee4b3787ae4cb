/*
 * Works out per-user folders from an Environment snapshot. The XDG variable comes first, then a
 * folder under HOME, and for temp files a fixed "/tmp". Both sources go through absolute_from.
 */
#include "platform/folders.hpp"

#include <string_view>

namespace orlavo::platform {

namespace {

std::optional<std::filesystem::path> absolute_from(const Environment& environment, std::string_view name) {
    auto value = environment.get_non_empty(name);
    // front() cannot fail here, because get_non_empty already refused empty values. A relative
    // value such as "cfg" counts as unset.
    if (!value || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> xdg_or_home(const Environment& environment, std::string_view name,
                                                 std::string_view home_relative) {
    if (auto path = absolute_from(environment, name)) return path;
    // HOME is used only when the XDG variable is unusable, and it must itself be absolute:
    // "/home/u" gives "/home/u/.config".
    if (auto home = absolute_from(environment, "HOME")) return *home / home_relative;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_home(const Environment& environment) {
    return xdg_or_home(environment, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> cache_home(const Environment& environment) {
    return xdg_or_home(environment, "XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> runtime_dir(const Environment& environment) {
    return absolute_from(environment, "XDG_RUNTIME_DIR");
}

std::filesystem::path temp_folder(const Environment& environment) {
    return absolute_from(environment, "TMPDIR").value_or("/tmp");
}

}  // namespace orlavo::platform

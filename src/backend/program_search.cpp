/*
 * Walks a colon-separated search path one entry at a time, testing each absolute folder for an
 * executable regular file called `name`.
 */
#include "backend/program_search.hpp"

#include "platform/files.hpp"

namespace orlavo::backend {

std::optional<std::filesystem::path> find_program(std::string_view name, const platform::Environment& environment) {
    // Empty names and names holding a slash get no search at all.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view search = environment.get("PATH").value_or(kDefaultSearchPath);
    while (true) {
        auto colon = search.find(':');
        std::filesystem::path folder(search.substr(0, colon));
        // For example, "/bin::bin" yields the folders "/bin", "" and "bin", and only "/bin" is
        // tried.
        if (folder.is_absolute()) {
            auto candidate = folder / name;
            auto info = platform::file_info(candidate);
            if (info && info->is_regular && (info->mode & 0111) != 0) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        search.remove_prefix(colon + 1);
    }
}

}  // namespace orlavo::backend

#include "main/write_file_atomically.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files.hpp"

namespace orlavo::main {

namespace {

// One lock per target, for the life of the process: the temporary name depends only on the target,
// so two writes of one target must not overlap. Targets are a handful of fixed files, so entries
// are never removed. The table is never destroyed either: a detached writer (the overlay's delayed
// geometry save) may still run while a process that returns from main destroys its statics.
std::mutex& lock_for(const std::filesystem::path& target) {
    static auto* const map_mutex = new std::mutex;
    static auto* const locks = new std::map<std::string, std::unique_ptr<std::mutex>>;
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(target, ignored);
    std::string key = (absolute.empty() ? target : absolute).lexically_normal().string();
    std::lock_guard lock(*map_mutex);
    auto& slot = (*locks)[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";

    std::lock_guard lock(lock_for(path));
    if (auto written = platform::write_file_synced(temporary, bytes, 0600); !written) return written;
    if (auto renamed = platform::rename_file(temporary, path); !renamed) return renamed;
    // From the rename on, readers see the new content, so the write has happened: a caller that heard of a
    // failure here would keep state that disagrees with the file. The folder flush only makes the rename
    // survive a power loss sooner; its failure changes nothing that the caller could act on.
    auto folder = path.parent_path();
    (void)platform::sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
    return {};
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::span<const std::uint8_t> bytes) {
    return write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace orlavo::main

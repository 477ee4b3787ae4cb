#pragma once
// Replaces a small file whole, so that a reader (or the next launch after a crash or power loss)
// finds either the old content or the new one, never a mix.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace orlavo::main {

// Writes `bytes` to the target path with ".tmp" appended (created owner-only, 0600, or truncated),
// flushes it to the disk, renames it over `path` and flushes the folder. Returns the error of the
// first step that fails up to the rename; the target then keeps its previous content and the temporary
// file may remain (a later write replaces it; readers never open it, its name differs). Once the rename
// is done the write has succeeded: a failed folder flush after it is not reported. Writers of one
// target, from any thread, run one after the other. The caller creates the folder first.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::span<const std::uint8_t> bytes);

}  // namespace orlavo::main

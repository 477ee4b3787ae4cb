#pragma once
// Replacing a file whole with new bytes, in place of a running program's own file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace orlavo::platform {

// Writes `bytes` to a new file of a unique name in `target`'s folder (created exclusively, never a name
// another user could have planted), gives it `mode`, flushes it to the disk, renames it over `target` and
// flushes the folder. On failure the new file is removed and `target` is left as it was.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes, unsigned mode);

}  // namespace orlavo::platform

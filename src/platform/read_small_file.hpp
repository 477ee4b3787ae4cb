#pragma once
// Reading a small file that another program (or a user) could have replaced with something else: a link,
// a folder, a pipe or a file far larger than it should be.

#include <cstddef>
#include <expected>
#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace orlavo::platform {

// The whole regular file at `path` when it holds at most `max_bytes` bytes. A symbolic link as the last
// part of `path` is not followed (ELOOP); anything but a regular file gives EISDIR for a folder, else
// EINVAL, without reading from it (so a pipe does not block); a larger file gives EFBIG. A missing file
// gives an error for which is_missing() is true.
std::expected<std::string, std::error_code> read_small_regular_file(const Path& path, std::size_t max_bytes);

}  // namespace orlavo::platform

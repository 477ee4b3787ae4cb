#pragma once
// A path as display text.

#include <filesystem>
#include <string>

namespace orlavo::backend {

// The path's bytes as UTF-8; bytes that are not valid UTF-8 become U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

}  // namespace orlavo::backend

/*
 * Turns a path's native bytes into UTF-8 display text.
 */
#include "backend/path_text.hpp"

#include "util/utf8.hpp"

namespace orlavo::backend {

std::string path_to_string(const std::filesystem::path& path) { return util::replace_invalid_utf8(path.native()); }

}  // namespace orlavo::backend

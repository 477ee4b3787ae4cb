#pragma once
// The text check of account ids.

#include <string_view>

namespace orlavo::auth {

// True when the text, split at every "-", gives exactly five groups of 8, 4, 4, 4 and 12 hexadecimal
// digits (either letter case). No version or variant rule applies.
bool is_uuid(std::string_view text);

}  // namespace orlavo::auth

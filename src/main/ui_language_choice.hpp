#pragma once
// The stored interface-language choice ("ui-language.json") read from its text.

#include <string>
#include <string_view>

namespace orlavo::main {

// Exactly the JSON string "es", "en" or "system" gives that choice; any other text (not JSON, another
// value, another string) gives "system".
std::string parse_ui_language(std::string_view text);

}  // namespace orlavo::main

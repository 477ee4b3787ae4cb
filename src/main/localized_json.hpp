#pragma once
// One of a text's two language versions, written as a JSON string literal for a script.

#include <string>
#include <string_view>

namespace orlavo::main {

// The English text when `english`, else the Spanish one, in double quotes and escaped as JSON requires.
std::string localized_json(bool english, std::string_view spanish, std::string_view english_text);

}  // namespace orlavo::main

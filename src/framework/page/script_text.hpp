#pragma once
// Page scripts are kept as text with placeholders that are filled in just before injection.

#include <string>
#include <string_view>

namespace orlavo::framework::page {

// `script` with every occurrence of `placeholder` (non-empty) replaced by `value`.
std::string substitute(std::string_view script, std::string_view placeholder, std::string_view value);

}  // namespace orlavo::framework::page

#pragma once
// JSON text that is safe to place inside a script as a literal argument.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orlavo::util {

// How deep a value handed to a page script may nest (an object or array counts one level).
inline constexpr std::size_t kScriptJsonMaxDepth = 16;

// Nesting depth of a value: 0 for a scalar, 1 for a flat object or array.
std::size_t json_depth(const nlohmann::json& value);

// The compact JSON text (object keys sorted) with every non-ASCII character and every character that can end
// or switch a script context ("<", ">", "&", "'", U+2028, U+2029) written as a \u escape; none when the value
// nests deeper than `max_depth`.
std::optional<std::string> json_for_script(const nlohmann::json& value, std::size_t max_depth = kScriptJsonMaxDepth);

}  // namespace orlavo::util

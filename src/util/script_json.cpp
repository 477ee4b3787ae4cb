#include "util/script_json.hpp"

namespace orlavo::util {

namespace {

// Stops descending as soon as the bound is passed, so a hostile value costs no more than the bound.
bool deeper_than(const nlohmann::json& value, std::size_t budget) {
    if (!value.is_structured()) return false;
    if (budget == 0) return true;
    for (const auto& child : value) {
        if (deeper_than(child, budget - 1)) return true;
    }
    return false;
}

}  // namespace

std::size_t json_depth(const nlohmann::json& value) {
    if (!value.is_structured()) return 0;
    std::size_t deepest = 0;
    for (const auto& child : value) deepest = std::max(deepest, json_depth(child));
    return deepest + 1;
}

std::optional<std::string> json_for_script(const nlohmann::json& value, std::size_t max_depth) {
    if (deeper_than(value, max_depth)) return std::nullopt;
    // ensure_ascii escapes U+2028, U+2029 and everything else outside ASCII; invalid UTF-8 is replaced.
    const std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            case '\'': out += "\\u0027"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace orlavo::util

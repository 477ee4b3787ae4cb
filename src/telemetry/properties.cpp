/*
 * Decides which caller-given event properties may be sent: only five known keys whose values are
 * non-empty tokens of "a".."z" and "_", collected into a key-sorted map of JSON strings.
 */
#include "telemetry/properties.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace orlavo::telemetry {

namespace {

bool is_allowed_key(std::string_view key) {
    constexpr std::array<std::string_view, 5> allowed{"area", "stage", "reason", "action", "outcome"};
    return std::ranges::find(allowed, key) != allowed.end();
}

}  // namespace

bool is_event_token(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

std::map<std::string, nlohmann::json> filter_properties(const Properties& properties) {
    std::map<std::string, nlohmann::json> kept;
    for (const auto& [key, value] : properties) {
        // Assigning lets a repeated key's last valid value win; an invalid later value leaves the
        // earlier one kept.
        if (is_allowed_key(key) && !value.empty() && is_event_token(value)) kept[key] = value;
    }
    return kept;
}

}  // namespace orlavo::telemetry

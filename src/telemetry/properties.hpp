#pragma once
// Event properties as callers give them, and the filter that decides which of them may leave the machine.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <string_view>

#include "util/json.hpp"

namespace orlavo::telemetry {

// (key, value) pairs in the caller's order.
using Properties = std::vector<std::pair<std::string, std::string>>;

// Keeps the pairs whose key is "area", "stage", "reason", "action" or "outcome" and whose value is non-empty
// and made only of "a".."z" and "_"; the last pair of a repeated key wins. Values become JSON strings.
std::map<std::string, nlohmann::json> filter_properties(const Properties& properties);

// True when the text is made only of "a".."z" and "_" (the empty text included).
bool is_event_token(std::string_view text);

}  // namespace orlavo::telemetry

/*
 * Compares a target URL's serialised origin with a stored origin string, and wraps that comparison
 * in a filter owning its string.
 */
#include "main/origin_equals.hpp"

#include "oauth/origin_string.hpp"

namespace orlavo::main {

bool origin_matches(const std::string& origin, const util::Url& target) {
    return oauth::origin_string(target) == origin;
}

framework::NavigationFilter origin_equals(std::string origin) {
    return [origin = std::move(origin)](const util::Url& target) { return origin_matches(origin, target); };
}

}  // namespace orlavo::main

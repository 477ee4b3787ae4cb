/*
 * Builds Environment snapshots from the live process environment, either every entry of environ or
 * only chosen names through getenv, and answers lookups from the stored sorted map.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <unistd.h>

namespace orlavo::platform {

Environment Environment::capture() {
    Map variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The split is at the first '=', so any later '=' stays in the value: "A=b=c" gives the
        // name "A" and the value "b=c".
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return Environment(std::move(variables));
}

Environment Environment::capture(std::span<const std::string_view> names) {
    Map variables;
    for (auto name : names) {
        std::string key(name);
        if (const char* value = std::getenv(key.c_str())) variables.emplace(std::move(key), value);
    }
    return Environment(std::move(variables));
}

std::optional<std::string_view> Environment::get(std::string_view name) const {
    auto found = variables_.find(name);
    if (found == variables_.end()) return std::nullopt;
    // The view points into the stored map, so it is valid only while this Environment lives.
    return std::string_view(found->second);
}

std::optional<std::string_view> Environment::get_non_empty(std::string_view name) const {
    auto value = get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace orlavo::platform

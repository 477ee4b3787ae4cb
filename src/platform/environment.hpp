#pragma once
// An immutable copy of a process environment. Code that reads the environment takes one of these,
// so that tests can hand it any environment they like.

#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orlavo::platform {

class Environment {
public:
    // Names compare byte by byte, so "Path" and "PATH" are two entries.
    using Map = std::map<std::string, std::string, std::less<>>;

    Environment() = default;
    explicit Environment(Map variables) : variables_(std::move(variables)) {}
    Environment(std::initializer_list<Map::value_type> variables) : variables_(variables) {}

    // Every variable of this process's environment now. Entries are kept as the bytes they are
    // (Linux environments need not be UTF-8); an entry without "=" is skipped, and of two entries
    // with the same name the first wins, as getenv does.
    static Environment capture();
    // Only the named variables of this process's environment (cheaper when a caller needs a few).
    static Environment capture(std::span<const std::string_view> names);

    // The value of `name`, or nothing when it is not set (an empty value is a value).
    std::optional<std::string_view> get(std::string_view name) const;
    // The value of `name` when it is set and not empty.
    std::optional<std::string_view> get_non_empty(std::string_view name) const;

    const Map& variables() const noexcept { return variables_; }

private:
    Map variables_;
};

}  // namespace orlavo::platform

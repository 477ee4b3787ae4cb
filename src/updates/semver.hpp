#pragma once
// Semantic versions ("1.2.3", "1.2.3-beta.1+build.5") and their precedence order.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlavo::updates {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers; build metadata is dropped

    // Precedence: numbers first, then a version with a pre-release before the same one without.
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// Strict semantic-version text; none for anything else (no "v" prefix, no leading zeros).
std::optional<Version> parse_version(std::string_view text);

}  // namespace orlavo::updates

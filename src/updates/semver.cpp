/*
 * Parses strict semantic-version text into a Version and orders versions by precedence.
 * parse_version first checks and drops build metadata after '+', then splits off the pre-release
 * after the first '-'. It then requires exactly three numeric core parts without leading zeros.
 * The comparison goes through major, minor and patch, then the pre-release identifiers one by one.
 */
#include "updates/semver.hpp"

#include <algorithm>
#include <charconv>

namespace orlavo::updates {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view text) {
    // "0" is accepted but "01" is not; from_chars then refuses values beyond the 64-bit range,
    // e.g. "18446744073709551616".
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, so "1..2" gives ["1", "", "2"] and "" gives [""]; the identifier checks
// then refuse those empty parts.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    bool a_numeric = is_digits(a);
    bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Parsed numeric identifiers have no leading zeros, so the longer one is the larger
        // without converting, e.g. "10" > "9", even beyond 64 bits.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below an alphanumeric one, e.g. "1" < "alpha".
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // When either side lacks a pre-release, the two are equal only if both lack it; otherwise the
    // side without one is greater, e.g. 1.0.0 > 1.0.0-rc.1.
    if (prerelease.empty() || other.prerelease.empty()) {
        return other.prerelease.size() == prerelease.size() ? std::strong_ordering::equal
               : prerelease.empty()                         ? std::strong_ordering::greater
                                                            : std::strong_ordering::less;
    }
    for (std::size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i) {
        if (auto c = compare_identifiers(prerelease[i], other.prerelease[i]); c != 0) return c;
    }
    // When all shared identifiers are equal, the longer list is greater, e.g. 1.0.0-alpha <
    // 1.0.0-alpha.1.
    return prerelease.size() <=> other.prerelease.size();
}

std::optional<Version> parse_version(std::string_view text) {
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(part)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    std::string_view pre;
    // Only the first '-' starts the pre-release, and later hyphens stay inside identifiers, e.g.
    // "1.0.0-x-y" gives ["x-y"].
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        if (pre.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]);
    auto minor = number(core[1]);
    auto patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    Version version{*major, *minor, *patch, {}};
    if (!pre.empty()) {
        for (auto part : split(pre, '.')) {
            // Numeric pre-release identifiers also refuse leading zeros: "-01" fails, while "-0a"
            // is alphanumeric and passes.
            if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part.front() == '0')) {
                return std::nullopt;
            }
            version.prerelease.emplace_back(part);
        }
    }
    return version;
}

}  // namespace orlavo::updates

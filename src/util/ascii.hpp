/*
 * Locale-independent ASCII case mapping, digit test and case-insensitive comparison. Bytes outside
 * A-Z and a-z pass through unchanged, so UTF-8 multibyte sequences stay as they are.
 */
#pragma once
// ASCII letter case and digits, independent of the C locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace orlavo::util {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Lower-cases each byte before comparing, so only ASCII letters fold and non-ASCII bytes must
// match exactly.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace orlavo::util

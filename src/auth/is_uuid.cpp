/*
 * Checks the shape of an account id in one pass, counting hex digits between dashes.
 */
#include "auth/is_uuid.hpp"

#include <array>
#include <cstddef>

namespace orlavo::auth {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_uuid(std::string_view text) {
    constexpr std::array<std::size_t, 5> group_lengths{8, 4, 4, 4, 12};
    std::size_t group = 0;
    std::size_t length = 0;
    for (char c : text) {
        if (c == '-') {
            // A dash closes the current group, whose digit count must match its expected length;
            // any dash after the fifth group fails.
            if (group >= group_lengths.size() || length != group_lengths[group]) return false;
            ++group;
            length = 0;
        } else if (is_hex_digit(c)) {
            ++length;
        } else {
            return false;
        }
    }
    // Empty text ends at group 0 and fails.
    return group == group_lengths.size() - 1 && length == group_lengths.back();
}

}  // namespace orlavo::auth

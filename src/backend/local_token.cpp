/*
 * Makes the local token from two random version-4 UUIDs.
 */
#include "backend/local_token.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "util/uuid.hpp"

namespace orlavo::backend {

namespace {

std::string uuid_digits(platform::RandomSource& random) {
    std::array<std::uint8_t, 16> bytes{};
    random.fill(std::as_writable_bytes(std::span(bytes)));
    std::string text = util::format_uuid_v4(bytes);
    // Removing the four hyphens turns the 36-character UUID text into its 32 hex digits, so the
    // two UUIDs together give 64 characters.
    std::erase(text, '-');
    return text;
}

}  // namespace

std::string new_local_token(platform::RandomSource& random) {
    std::string token = uuid_digits(random);
    token += uuid_digits(random);
    return token;
}

}  // namespace orlavo::backend

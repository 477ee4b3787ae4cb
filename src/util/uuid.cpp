/*
 * Writes bytes as lower-case hexadecimal and formats version-4 UUIDs over caller-given random
 * bytes. Recognizes version-4 text by gathering 32 digits, with or without hyphens, and checking
 * the version and variant digits.
 */
#include "util/uuid.hpp"

namespace orlavo::util {

namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_hyphen_position(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

}  // namespace

std::string format_hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        out += hex_digits[byte >> 4];
        out += hex_digits[byte & 0x0F];
    }
    return out;
}

std::string format_uuid_v4(std::array<std::uint8_t, 16> random) {
    // The high nibble of byte 6 becomes 4, which is hex digit 12 of the text.
    random[6] = static_cast<std::uint8_t>((random[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10, so hex digit 16 is one of 8, 9, a or b.
    random[8] = static_cast<std::uint8_t>((random[8] & 0x3F) | 0x80);
    const std::string hex = format_hex(random);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

bool is_uuid_v4(std::string_view text) {
    std::string digits;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A hyphen must stand at exactly 8, 13, 18 and 23 and nowhere else; the other 32
            // characters are collected as digits.
            if (is_hyphen_position(i) != (text[i] == '-')) return false;
            if (!is_hyphen_position(i)) digits += text[i];
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return false;
    }
    for (char c : digits) {
        if (!is_hex_digit(c)) return false;
    }
    // Index 16 of the bare digits, which is text position 19 in the hyphenated form.
    const char variant = digits[16];
    return digits[12] == '4' && std::string_view("89abAB").find(variant) != std::string_view::npos;
}

}  // namespace orlavo::util

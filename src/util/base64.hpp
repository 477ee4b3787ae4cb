#pragma once
// Base64 with the standard alphabet ("+", "/", "=" padding).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlavo::util {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict: the length is a multiple of four, "=" appears only as the last one or two characters,
// no whitespace or other characters, and the bits after the last whole byte are zero (so every
// byte string has exactly one accepted encoding). nullopt for anything else.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace orlavo::util

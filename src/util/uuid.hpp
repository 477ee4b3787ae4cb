#pragma once
// Version-4 UUID text and lower-case hexadecimal. The random bytes come from the caller.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orlavo::util {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower case, with the version (4) and the variant
// (10xx) bits set over the given random bytes.
std::string format_uuid_v4(std::array<std::uint8_t, 16> random);

// Two lower-case hexadecimal digits per byte.
std::string format_hex(std::span<const std::uint8_t> bytes);

// True for a version-4, RFC 4122-variant UUID, hyphenated (36 characters) or as 32 hexadecimal
// digits, in either letter case. Callers that need one form check the length themselves.
bool is_uuid_v4(std::string_view text);

}  // namespace orlavo::util

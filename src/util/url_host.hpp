#pragma once
// The URL standard's host parser and serialiser, producing the serialised host text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlavo::util {

using Ipv6Address = std::array<std::uint16_t, 8>;

// "127.0.0.1" forms, including hex ("0x7f"), octal ("0177") and short ("127.1") parts.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
// The text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);

std::string serialize_ipv4(std::uint32_t address);
// Lower-case, without brackets, the first longest run of two or more zero pieces compressed to "::".
std::string serialize_ipv6(const Ipv6Address& address);

// Parses a host of a special URL (is_opaque false: percent-decoded, mapped to ASCII, IPv4 recognised)
// or of any other URL (an opaque host, percent-encoded). The result is the serialised host: a domain,
// dotted IPv4, "[v6]", or the opaque host. nullopt is failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace orlavo::util

#pragma once
// UTS #46 ToASCII as the URL standard uses it for hosts of special URLs.

#include <optional>
#include <string>
#include <string_view>

namespace orlavo::util {

// An ASCII domain is only lower-cased ("xn--" labels are taken as they stand); a domain with non-ASCII
// characters goes through libidn2 (non-transitional processing). libidn2 applies IDNA2008 on top of the
// UTS #46 mapping, so it refuses labels that browsers accept: symbols and emoji, and hyphens in the
// third and fourth places. nullopt when the domain is refused or maps to "".
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

}  // namespace orlavo::util

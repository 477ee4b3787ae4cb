#include "main/later_parts.hpp"

namespace orlavo::auth {
std::expected<std::optional<std::array<std::uint8_t, 32>>, std::string_view> session_key(Store&, bool) {
    return std::nullopt;
}
}  // namespace orlavo::auth


#include "main/later_parts.hpp"

namespace orlavo::tray {
framework::Result<void> create_tray_icon(const framework::AppHandle&) { return {}; }
void poll_status_loop(framework::AppHandle) {}
void refresh_async(const framework::AppHandle&) {}
}  // namespace orlavo::tray

namespace orlavo::auth {
std::expected<std::optional<std::array<std::uint8_t, 32>>, std::string_view> session_key(Store&, bool) {
    return std::nullopt;
}
}  // namespace orlavo::auth

namespace orlavo::oauth {
void finish_attempt(const framework::AppHandle&) {}
}  // namespace orlavo::oauth


/*
 * Overlay-only command: once the origin guard admits the caller, it brings the main window back
 * and asks its page to navigate to the live path.
 */
#include "windows/commands.hpp"

#include "windows/main_window.hpp"

namespace orlavo::windows {

framework::Result<void> overlay_open_app(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::overlay); !admitted) return std::unexpected(admitted.error());
    show_main_window(app);
    (void)app.emit_to(kMainLabel, kNavigateEvent, framework::Json(kLivePath));
    return {};
}

}  // namespace orlavo::windows

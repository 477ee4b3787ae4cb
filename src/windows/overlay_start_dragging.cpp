/*
 * Overlay-only command: once the guard admits the caller, it starts a native drag of that window
 * and returns the toolkit's result.
 */
#include "windows/commands.hpp"

namespace orlavo::windows {

framework::Result<void> overlay_start_dragging(const main::OriginGuard& check_origin, const framework::Window& webview) {
    if (auto admitted = check_origin(main::OriginScope::overlay); !admitted) return std::unexpected(admitted.error());
    return webview.start_dragging();
}

}  // namespace orlavo::windows

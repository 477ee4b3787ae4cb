/*
 * Main-window-only command that toggles the overlay once the origin guard admits the caller; a
 * refusal is silent.
 */
#include "windows/commands.hpp"

#include "windows/overlay_window.hpp"

namespace orlavo::windows {

void toggle_overlay(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (check_origin(main::OriginScope::main_window)) toggle_overlay_window(app);
}

}  // namespace orlavo::windows

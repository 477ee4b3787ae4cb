#pragma once
// The pages' commands for the windows: toggle and close the overlay, drag it, pin it, and go back to the
// main window. Each body runs the origin guard first.

#include <optional>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::windows {

inline constexpr std::string_view kNavigateEvent = "ui-navigate";
inline constexpr std::string_view kLivePath = "/live";

// Main window only: toggles the overlay. A refused caller changes nothing. Event-loop thread.
void toggle_overlay(const main::OriginGuard& check_origin, const framework::AppHandle& app);
// Either window: closes the overlay. A refused caller changes nothing. Runs as a task.
void overlay_close(const main::OriginGuard& check_origin, const framework::AppHandle& app);
// Overlay only: starts a native move of the calling window with the held mouse button. The refusal or the
// toolkit's error. Event-loop thread.
framework::Result<void> overlay_start_dragging(const main::OriginGuard& check_origin, const framework::Window& webview);
// Overlay only: brings the main window back on its "/live" page. The refusal, else nothing. Event-loop thread.
framework::Result<void> overlay_open_app(const main::OriginGuard& check_origin, const framework::AppHandle& app);
// Overlay only: sets the overlay's always-on-top and answers the calling window's state after it. `pinned`
// is the member as it came (none when missing or null); anything but a JSON boolean is refused before the
// guard runs. Event-loop thread.
framework::Result<bool> overlay_set_pinned(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                           const framework::Window& webview,
                                           const std::optional<framework::Json>& pinned);

}  // namespace orlavo::windows

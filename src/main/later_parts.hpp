#pragma once
// Calls from start-up and exit into modules that are not built yet. Each keeps the name and the signature
// that its module will provide; when a module lands, its entry here is deleted and its own header is
// included instead, so the callers do not change.

#include <string_view>

#include "framework/app.hpp"

namespace orlavo::tray {
// Creates the tray icon "tray". Until the tray exists there is no icon to create.
framework::Result<void> create_tray_icon(const framework::AppHandle& app);
// Thread body of the tray status loop. Until the tray exists it returns at once.
void poll_status_loop(framework::AppHandle app);
}  // namespace orlavo::tray

namespace orlavo::backend {
// Thread body of the start-up thread. Until the service runtime exists it returns at once.
void run_startup(framework::AppHandle app);
// Stops the development server and the local speech service; nothing runs yet.
void shutdown(const framework::AppHandle& app);
}  // namespace orlavo::backend

namespace orlavo::oauth {
// Ends an open sign-in attempt without an outcome; no attempt can be open yet.
void finish_attempt(const framework::AppHandle& app);
}  // namespace orlavo::oauth

namespace orlavo::updates {
// Records the usage event "update_step" with the stage and the reason; a no-op until updates exist.
void track_step(const framework::AppHandle& app, std::string_view stage, std::string_view reason);
}  // namespace orlavo::updates

namespace orlavo::windows {
// Shows, unminimizes and focuses the window "main" when it exists, ignoring every failure.
void show_main_window(const framework::AppHandle& app);
// Closes the overlay when it is open, else opens it; no overlay exists yet.
void toggle_overlay_window(const framework::AppHandle& app);
}  // namespace orlavo::windows

#pragma once
// Calls from start-up and exit into modules that are not built yet. Each keeps the name and the signature
// that its module will provide; when a module lands, its entry here is deleted and its own header is
// included instead, so the callers do not change.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "framework/app.hpp"
#include "overlay_resize/geometry.hpp"

namespace orlavo::tray {
// Creates the tray icon "tray". Until the tray exists there is no icon to create.
framework::Result<void> create_tray_icon(const framework::AppHandle& app);
// Thread body of the tray status loop. Until the tray exists it returns at once.
void poll_status_loop(framework::AppHandle app);
// Rebuilds the tray menu on a worker thread; there is no tray menu yet.
void refresh_async(const framework::AppHandle& app);
}  // namespace orlavo::tray

namespace orlavo::oauth {
// Ends an open sign-in attempt without an outcome; no attempt can be open yet.
void finish_attempt(const framework::AppHandle& app);
}  // namespace orlavo::oauth

namespace orlavo::updates {
// Records the usage event "update_step" with the stage and the reason; a no-op until updates exist.
void track_step(const framework::AppHandle& app, std::string_view stage, std::string_view reason);
// Starts the update checks when updating is configured; a no-op until updates exist.
void start_updater(const framework::AppHandle& app);
}  // namespace orlavo::updates

namespace orlavo::overlay_resize {
// The overlay's resize tracking state, shared by its window-event hook and the tracking threads. Until resize
// tracking exists only what the overlay's creation sets is kept.
struct ResizeState {
    std::mutex mutex;  // guards what follows
    std::optional<Rect> last;  // the rect last recorded: the initial rect at creation
    std::uint8_t drag = 2;     // 2: no resize in progress
};
// Called for every resize and move of the overlay; until resize tracking exists nothing is done.
void on_overlay_geometry_changed(const std::shared_ptr<ResizeState>& state, const framework::Window& overlay,
                                 bool is_resize);
// Builds the hidden window "overlay-guides" unless it exists; there are no guides yet.
framework::Result<void> create_guides_window(const framework::AppHandle& app);
}  // namespace orlavo::overlay_resize

namespace orlavo::overlay_menu {
// Builds the hidden window "overlay-menu" unless it exists; there is no overlay menu yet.
framework::Result<void> create_menu_window(const framework::AppHandle& app);
}  // namespace orlavo::overlay_menu

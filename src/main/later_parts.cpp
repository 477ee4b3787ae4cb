/*
 * Empty bodies for the tray, sign-in, update, overlay resize and overlay menu calls declared in
 * the header. Each result-returning one answers success and every other one does nothing, so
 * start-up and exit run through them without effect.
 */
#include "main/later_parts.hpp"

namespace orlavo::tray {
framework::Result<void> create_tray_icon(const framework::AppHandle&) { return {}; }
void poll_status_loop(framework::AppHandle) {}
void refresh_async(const framework::AppHandle&) {}
}  // namespace orlavo::tray

namespace orlavo::oauth {
void finish_attempt(const framework::AppHandle&) {}
}  // namespace orlavo::oauth

namespace orlavo::updates {
void track_step(const framework::AppHandle&, std::string_view, std::string_view) {}
void start_updater(const framework::AppHandle&) {}
}  // namespace orlavo::updates

namespace orlavo::overlay_resize {
void on_overlay_geometry_changed(const std::shared_ptr<ResizeState>&, const framework::Window&, bool) {}
framework::Result<void> create_guides_window(const framework::AppHandle&) { return {}; }
}  // namespace orlavo::overlay_resize

namespace orlavo::overlay_menu {
framework::Result<void> create_menu_window(const framework::AppHandle&) { return {}; }
}  // namespace orlavo::overlay_menu

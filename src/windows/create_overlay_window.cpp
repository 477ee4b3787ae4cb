#include "windows/overlay_window.hpp"

#include <string>

#include "main/bridge/bridge_script.hpp"
#include "main/origin_equals.hpp"
#include "main/shell.hpp"
#include "overlay_resize/overlay_layer.hpp"
#include "overlay_resize/saved_geometry.hpp"
#include "overlay_resize/window_geometry.hpp"
#include "util/url.hpp"

namespace orlavo::windows {

namespace {

constexpr framework::Rgba kClear{0, 0, 0, 0};

}  // namespace

framework::Result<void> create_overlay_window(const framework::AppHandle& app) {
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());

    // 1. The service's own overlay page, always on its control port.
    const std::string origin = "http://127.0.0.1:" + std::to_string((*shell)->control_port);
    auto url = util::parse_url(origin + std::string(kOverlayPath));
    if (!url) return std::unexpected("the overlay's URL is not valid: " + origin + std::string(kOverlayPath));

    // 2-5. Where it opens.
    const overlay_resize::Rect default_area = monitor_rect_at(app);
    const auto saved = overlay_resize::read_saved_geometry((*shell)->data_dir);
    const auto areas = overlay_resize::monitor_work_areas(app, std::nullopt);
    const overlay_resize::Rect rect = initial_overlay_rect(saved, areas, default_area);

    // 6-7. The window, with its window-event hook given to the builder, so that no event of the new window
    // (its destruction included) can come before the hook is in place.
    auto state = std::make_shared<overlay_resize::ResizeState>();
    state->last = rect;
    auto built = app.window_builder(std::string(kOverlayLabel), url->href())
                     .title(std::string(kOverlayTitle))
                     .inner_size(rect.w, rect.h)
                     .min_inner_size(kOverlayMinWidth, kOverlayMinHeight)
                     .position(rect.x, rect.y)
                     .decorations(false)
                     .shadow(false)
                     .transparent(true)
                     .background_color(kClear)
                     .webview_background_color(kClear)
                     .always_on_top(true)
                     .skip_taskbar(true)
                     .resizable(true)
                     .visible_on_all_workspaces(true)
                     .visible(true)
                     .focused(true)
                     .initialization_script(main::bridge_script(), framework::ScriptTrace{"bridge"})
                     .on_navigation(main::origin_equals(origin))
                     .on_page_load(on_overlay_page_load)
                     .on_window_event([state](const framework::Window& overlay, framework::WindowEvent& event) {
                         on_overlay_window_event(overlay.app(), state, overlay, event);
                     })
                     .build();
    if (!built) return std::unexpected(built.error());

    // 8. Built hidden beside the overlay; the overlay stays open without them.
    (void)overlay_resize::create_guides_window(app);
    (void)overlay_menu::create_menu_window(app);

    // 9. Checked on the loop, where destruction is reported: a window closed while it was being built has
    // already said "false", and a late "true" would leave the pages and the tray believing it open. Its
    // destroyed hook may also have run before the layers above were built, finding nothing to close then.
    (void)app.run_on_main_thread_sync([app, overlay = *built] {
        if (overlay.exists()) {
            emit_overlay_state(app, true);
            return;
        }
        overlay_resize::close_layer_without_overlay(app, kGuidesLabel);
        overlay_resize::close_layer_without_overlay(app, kMenuLabel);
    });
    return {};
}

}  // namespace orlavo::windows

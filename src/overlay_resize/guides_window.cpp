#include "overlay_resize/guides_window.hpp"

#include "framework/panic.hpp"
#include "overlay_resize/overlay_layer.hpp"
#include "util/script_json.hpp"

namespace orlavo::overlay_resize {

framework::Result<void> create_guides_window(const framework::AppHandle& app) {
    if (app.get_window(kGuidesLabel)) return {};
    auto built = overlay_layer_builder(app, kGuidesLabel, kGuidesPage, 10, 10)
                     .focusable(false)
                     .on_navigation(handle_guides_navigation)
                     .build();
    if (!built) return std::unexpected(built.error());
    // Click-through: the overlay under it keeps the pointer while it is being resized.
    (void)built->set_ignore_cursor_events(true);
    return {};
}

void create_guides_thread(const framework::AppHandle& app) {
    auto thread = framework::spawn_thread("overlay-guides-create", [app] {
        (void)create_guides_window(app);
        (void)app.run_on_main_thread([app] { close_layer_without_overlay(app, kGuidesLabel); });
    });
    if (thread) thread->detach();
}

bool handle_guides_navigation(const util::Url& url) {
    return url.scheme == framework::kAppScheme && url.host == framework::kAppHost && !url.port;
}

std::string render_guides_script(const framework::Json& state) {
    // The state is built here from numbers and fixed texts, so it never nests deeply.
    return "window.renderGuides && window.renderGuides(" + util::json_for_script(state).value_or("null") + ")";
}

}  // namespace orlavo::overlay_resize

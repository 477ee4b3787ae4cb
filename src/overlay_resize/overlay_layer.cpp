/*
 * Supplies the common builder for the windows that float over the overlay, and closes such a
 * window once no overlay is open.
 */
#include "overlay_resize/overlay_layer.hpp"

namespace orlavo::overlay_resize {

framework::WindowBuilder overlay_layer_builder(const framework::AppHandle& app, std::string_view label,
                                               std::string_view page, double width, double height) {
    constexpr framework::Rgba kClear{0, 0, 0, 0};
    // The page comes from the application's own origin through app_page_url; callers add their
    // hooks to the returned builder before building it.
    auto builder = app.window_builder(std::string(label), framework::app_page_url(page));
    builder.title("Orlavo")
        .inner_size(width, height)
        .visible(false)
        .resizable(false)
        .decorations(false)
        .shadow(false)
        .transparent(true)
        .background_color(kClear)
        .webview_background_color(kClear)
        .always_on_top(true)
        .skip_taskbar(true)
        .focused(false)
        .visible_on_all_workspaces(true);
    return builder;
}

void close_layer_without_overlay(const framework::AppHandle& app, std::string_view label) {
    // A later overlay may already have taken this layer over: it is then that overlay's to close.
    if (app.get_window(kOverlayLabel)) return;
    // A missing layer needs nothing, and a failed close is ignored.
    if (auto layer = app.get_window(label)) (void)layer->close();
}

}  // namespace orlavo::overlay_resize

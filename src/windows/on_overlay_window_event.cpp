/*
 * Routes the overlay's window events. Moves and resizes feed the resize state shared with its
 * builder. Destruction closes the guides and menu windows, broadcasts the closed state, and
 * records telemetry.
 */
#include "windows/overlay_window.hpp"

#include "telemetry/capture.hpp"

namespace orlavo::windows {

namespace {

// Closes the labelled window when it exists; failures are dropped.
void close_if_open(const framework::AppHandle& app, std::string_view label) {
    if (auto window = app.get_window(label)) (void)window->close();
}

}  // namespace

void on_overlay_window_event(const framework::AppHandle& app, const std::shared_ptr<overlay_resize::ResizeState>& state,
                             const framework::Window& overlay, framework::WindowEvent& event) {
    using Kind = framework::WindowEvent::Kind;
    switch (event.kind) {
        case Kind::resized:
            // The flag tells the resize tracking that the size changed, not only the position.
            overlay_resize::on_overlay_geometry_changed(state, overlay, true);
            return;
        case Kind::moved:
            overlay_resize::on_overlay_geometry_changed(state, overlay, false);
            return;
        case Kind::destroyed:
            // The guides and menu windows only serve the overlay, so they go with it.
            close_if_open(app, kGuidesLabel);
            close_if_open(app, kMenuLabel);
            // Runs for every destruction, so pages and tray learn that the overlay closed, whoever
            // closed it.
            emit_overlay_state(app, false);
            if (auto service = app.try_state<telemetry::Telemetry>()) telemetry::capture(*service, "overlay_closed");
            return;
        case Kind::close_requested:  // not stopped: the window closes
        case Kind::focused:
        case Kind::scale_factor_changed:
            return;
    }
}

}  // namespace orlavo::windows

/*
 * Records "overlay_opened" to telemetry each time the overlay's page finishes loading, when a
 * telemetry service is registered.
 */
#include "windows/overlay_window.hpp"

#include "telemetry/capture.hpp"

namespace orlavo::windows {

void on_overlay_page_load(const framework::Window& overlay, const framework::PageLoadEvent& event) {
    // Other load stages are skipped, so each load counts once.
    if (event.stage != framework::PageLoadEvent::Stage::finished) return;
    if (auto service = overlay.app().try_state<telemetry::Telemetry>()) telemetry::capture(*service, "overlay_opened");
}

}  // namespace orlavo::windows

/*
 * Broadcasts whether the overlay is open; when a tray is registered, also stores the flag there
 * and asks it to refresh.
 */
#include "windows/overlay_window.hpp"

#include "tray/meeting_threads.hpp"
#include "tray/tray.hpp"

namespace orlavo::windows {

void emit_overlay_state(const framework::AppHandle& app, bool visible) {
    (void)app.emit(kOverlayStateEvent, visible);
    if (auto tray = app.try_state<tray::Tray>()) {
        tray->overlay_visible.exchange(visible);
        tray::refresh_async(app);
    }
}

}  // namespace orlavo::windows

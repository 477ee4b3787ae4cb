#include "windows/overlay_window.hpp"

#include "framework/panic.hpp"

namespace orlavo::windows {

void toggle_overlay_window(const framework::AppHandle& app) {
    if (auto overlay = app.get_window(kOverlayLabel)) {
        (void)overlay->close();
        return;
    }
    // Building a window waits for the event loop, which may be this thread.
    auto thread = framework::spawn_thread("overlay-create", [app] { create_overlay_thread(app); });
    if (thread) thread->detach();
}

}  // namespace orlavo::windows

#include "windows/overlay_window.hpp"

namespace orlavo::windows {

void create_overlay_thread(framework::AppHandle app) {
    // A failure (most often a second request while the first was building: the label is taken) leaves
    // things as they were: no message, no event.
    (void)create_overlay_window(app);
}

}  // namespace orlavo::windows

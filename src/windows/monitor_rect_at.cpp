#include "windows/overlay_window.hpp"

#include <cmath>

namespace orlavo::windows {

overlay_resize::Rect monitor_rect_at(const framework::AppHandle& app) {
    auto monitor = app.primary_monitor();
    // A scale factor that is not a positive number makes the query unusable, as a failed one.
    if (!monitor || !std::isnormal(monitor->scale_factor) || monitor->scale_factor < 0) return kFallbackArea;
    auto area = framework::logical_work_area(*monitor);
    return {area.x, area.y, area.width, area.height};
}

}  // namespace orlavo::windows

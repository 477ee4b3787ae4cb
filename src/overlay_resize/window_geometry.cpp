#include "overlay_resize/window_geometry.hpp"

#include <cmath>

namespace orlavo::overlay_resize {

namespace {

bool usable_scale(double scale) { return std::isnormal(scale) && scale > 0; }

// The window's scale factor, none when the query fails or gives a factor nothing can be divided by.
std::optional<double> window_scale(const framework::Window& window) {
    auto scale = window.scale_factor();
    if (!scale || !usable_scale(*scale)) return std::nullopt;
    return *scale;
}

// The monitor's work area divided by `scale`, or by the monitor's own scale factor when `scale` is not
// usable.
Rect work_area_divided(const framework::Monitor& monitor, double scale) {
    if (!usable_scale(scale)) {
        const framework::LogicalRect own = framework::logical_work_area(monitor);
        return {own.x, own.y, own.width, own.height};
    }
    return {monitor.work_area_position.x / scale, monitor.work_area_position.y / scale,
            monitor.work_area_size.width / scale, monitor.work_area_size.height / scale};
}

}  // namespace

std::vector<Rect> monitor_work_areas(const framework::AppHandle& app, std::optional<double> scale) {
    std::vector<Rect> areas;
    if (!app) return areas;
    const double divisor = scale.value_or(0.0);
    for (const framework::Monitor& monitor : app.monitors()) areas.push_back(work_area_divided(monitor, divisor));
    return areas;
}

Rect work_area_for(const framework::Window& window, const Rect& rect) {
    const framework::AppHandle app = window.app();
    if (!app) return rect;
    // 1. The window's scale factor, when it has one.
    const std::optional<double> scale = window_scale(window);
    // 2. The work area the rect overlaps most.
    if (auto picked = pick_work_area(rect, monitor_work_areas(app, scale))) return *picked;
    // 3. The primary monitor's.
    if (auto primary = app.primary_monitor()) return work_area_divided(*primary, scale.value_or(0.0));
    // 4. The rect itself.
    return rect;
}

std::optional<Rect> logical_outer_rect(const framework::Window& window) {
    auto position = window.outer_position();
    if (!position) return std::nullopt;
    auto size = window.outer_size();
    if (!size) return std::nullopt;
    const std::optional<double> scale = window_scale(window);
    if (!scale) return std::nullopt;
    return Rect{position->x / *scale, position->y / *scale, size->width / *scale, size->height / *scale};
}

void apply_rect(const framework::Window& window, const Rect& rect) {
    (void)window.set_size(framework::LogicalSize{rect.w, rect.h});
    (void)window.set_position(framework::LogicalPosition{rect.x, rect.y});
}

void show_or_hide(const framework::Window& window, bool show) {
    if (show) {
        (void)window.show();
    } else {
        (void)window.hide();
    }
}

}  // namespace orlavo::overlay_resize

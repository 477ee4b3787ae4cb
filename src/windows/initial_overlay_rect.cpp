/*
 * Picks the rectangle the overlay opens with. A saved rectangle is used only when it is finite,
 * not empty, and on a work area. Otherwise the ventana shape is laid in the default area.
 */
#include "windows/overlay_window.hpp"

#include <algorithm>
#include <cmath>

namespace orlavo::windows {

overlay_resize::Rect initial_overlay_rect(const std::optional<overlay_resize::Rect>& saved,
                                          std::span<const overlay_resize::Rect> work_areas,
                                          const overlay_resize::Rect& default_area) {
    using overlay_resize::Rect;
    // NaN, infinity, or a zero or negative size rules the saved rectangle out.
    const bool usable = saved && std::isfinite(saved->x) && std::isfinite(saved->y) && std::isfinite(saved->w) &&
                        std::isfinite(saved->h) && saved->w > 0 && saved->h > 0;
    if (usable) {
        if (auto area = overlay_resize::pick_work_area(*saved, work_areas)) {
            // The size is raised before clamping, so a saved 300×80 becomes 400×120 and is then
            // kept inside its work area.
            Rect raised{saved->x, saved->y, std::max(saved->w, kOverlayMinWidth), std::max(saved->h, kOverlayMinHeight)};
            return overlay_resize::clamp_to_work_area(raised, *area);
        }
    }
    return overlay_resize::shape_rect(overlay_resize::Shape::ventana, default_area);
}

}  // namespace orlavo::windows

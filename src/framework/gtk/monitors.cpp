/*
 * Converts GDK monitors into the framework's Monitor records by multiplying GDK's logical geometry
 * and work area by the monitor's integer scale factor. primary_monitor_of and monitors_of choose
 * monitors from a display. Each passes the monitor's index, so a monitor without a model name gets
 * a name based on its position.
 */
#include "framework/gtk/monitors.hpp"

#include <cmath>
#include <string>

namespace orlavo::framework::gtk {

namespace {

PhysicalPosition scaled_position(const GdkRectangle& r, int scale) {
    return {r.x * scale, r.y * scale};
}

// Negative products are clamped to 0 before the cast to unsigned, so a width of -1 reads as 0
// rather than wrapping.
PhysicalSize scaled_size(const GdkRectangle& r, int scale) {
    return {static_cast<std::uint32_t>(std::max(0, r.width * scale)),
            static_cast<std::uint32_t>(std::max(0, r.height * scale))};
}

}  // namespace

Monitor to_monitor(GdkMonitor* monitor, int index) {
    Monitor out;
    const char* model = gdk_monitor_get_model(monitor);
    // An empty or missing model falls back to "monitor-<index>", for example "monitor-1" for the
    // second monitor.
    out.name = model != nullptr && *model != '\0' ? std::string(model) : "monitor-" + std::to_string(index);
    // The scale is at least 1, so a reported 0 never zeroes the geometry.
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    out.position = scaled_position(geometry, scale);
    out.size = scaled_size(geometry, scale);
    out.work_area_position = scaled_position(work, scale);
    out.work_area_size = scaled_size(work, scale);
    out.scale_factor = scale;
    return out;
}

std::optional<Monitor> primary_monitor_of(GdkDisplay* display) {
    if (display == nullptr) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
    if (primary == nullptr) return std::nullopt;
    int count = gdk_display_get_n_monitors(display);
    int index = 0;
    // Looks up the primary's index for the fallback name; it stays 0 when no match is found.
    for (int i = 0; i < count; ++i) {
        if (gdk_display_get_monitor(display, i) == primary) index = i;
    }
    return to_monitor(primary, index);
}

std::vector<Monitor> monitors_of(GdkDisplay* display) {
    std::vector<Monitor> out;
    if (display == nullptr) return out;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(to_monitor(monitor, i));
    }
    return out;
}

}  // namespace orlavo::framework::gtk

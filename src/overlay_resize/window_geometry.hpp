#pragma once
// The overlay's geometry against real windows and monitors: work areas in logical pixels, a window's rect,
// and setting it. Callable from any thread (each query is one message to the event loop elsewhere).

#include <optional>
#include <vector>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "overlay_resize/geometry.hpp"

namespace orlavo::overlay_resize {

// Every monitor's work area, position and size divided by `scale` when given (and positive and normal),
// else by the monitor's own scale factor. Empty when the monitors cannot be read.
std::vector<Rect> monitor_work_areas(const framework::AppHandle& app, std::optional<double> scale);
// The work area for a window about to take the rect: the one the rect overlaps most, else the primary
// monitor's, else the rect itself. Every area is divided by the window's scale factor, or by its monitor's
// own when the window's cannot be read.
Rect work_area_for(const framework::Window& window, const Rect& rect);
// The window's outer position and size, each divided by its scale factor; none when a query fails.
std::optional<Rect> logical_outer_rect(const framework::Window& window);
// Sets the size (logical), then the position (logical); failures are ignored.
void apply_rect(const framework::Window& window, const Rect& rect);
// Shows or hides the window; failures are ignored.
void show_or_hide(const framework::Window& window, bool show);

}  // namespace orlavo::overlay_resize

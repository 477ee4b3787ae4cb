#pragma once
// The application with the real dispatcher on the headless backend, given monitors, and the overlay page in
// a window "overlay" at a chosen place; "main" shows the service's main page.

#include <optional>
#include <string>
#include <vector>

#include "backend/support/app_world.hpp"
#include "overlay/support/geometry_printing.hpp"
#include "overlay_resize/geometry.hpp"

namespace orlavo::testing {

// A monitor whose work area is its screen less a 40-pixel bar at the bottom, all in physical pixels.
framework::Monitor monitor_at(std::string name, int x, int y, unsigned width, unsigned height, double scale);

struct OverlayWorldOptions {
    // The headless backend gives every window the scale factor of the first monitor.
    std::vector<framework::Monitor> monitors = {monitor_at("primary", 0, 0, 1920, 1080, 1.0)};
    // The overlay's logical rect at creation; none: no window "overlay".
    std::optional<overlay_resize::Rect> overlay = overlay_resize::Rect{100, 100, 900, 326};
    std::string language = "en";
};

class OverlayWorld {
public:
    explicit OverlayWorld(OverlayWorldOptions options = {});

    AppWorld& app() { return app_; }
    framework::headless::HeadlessBackend& backend() { return app_.backend(); }
    framework::Result<framework::Json> call(const std::string& label, framework::Json arguments);
    // The window's snapshot in physical pixels.
    framework::PhysicalPosition position(const std::string& label);
    framework::PhysicalSize size(const std::string& label);

private:
    AppWorld app_;
};

}  // namespace orlavo::testing

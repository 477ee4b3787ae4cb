/*
 * Builds a headless application with the given monitors and language, a "main" window on the
 * service page and, unless disabled, an "overlay" window on the overlay page at a logical rect.
 * call sends overlay_set_shape as the labelled window. position and size sync first and then read
 * the window's physical snapshot.
 */
#include "overlay/support/overlay_world.hpp"

namespace orlavo::testing {

framework::Monitor monitor_at(std::string name, int x, int y, unsigned width, unsigned height, double scale) {
    framework::Monitor monitor;
    monitor.name = std::move(name);
    monitor.position = {x, y};
    monitor.size = {width, height};
    monitor.work_area_position = {x, y};
    // The work area keeps the monitor's origin and loses 40 rows: a 1080-high screen gives 1040.
    monitor.work_area_size = {width, height - 40};
    monitor.scale_factor = scale;
    return monitor;
}

OverlayWorld::OverlayWorld(OverlayWorldOptions options) {
    backend().set_monitors(std::move(options.monitors));
    app_.set_language(options.language);
    app_.open_window("main", kServicePage);
    if (options.overlay) {
        const auto& r = *options.overlay;
        // Position and size are logical. The sync that follows lets the backend apply them before
        // any test reads the window.
        auto built = app_.app().window_builder("overlay", kOverlayPage).position(r.x, r.y).inner_size(r.w, r.h).build();
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
        EXPECT_TRUE(backend().sync().has_value());
    }
}

framework::Result<framework::Json> OverlayWorld::call(const std::string& label, framework::Json arguments) {
    return backend().call(label, "overlay_set_shape", std::move(arguments));
}

framework::PhysicalPosition OverlayWorld::position(const std::string& label) {
    EXPECT_TRUE(backend().sync().has_value());
    auto window = backend().window(label);
    // A window that does not exist reads as (0, 0), which no test places on purpose.
    return window ? window->position : framework::PhysicalPosition{};
}

framework::PhysicalSize OverlayWorld::size(const std::string& label) {
    EXPECT_TRUE(backend().sync().has_value());
    auto window = backend().window(label);
    return window ? window->size : framework::PhysicalSize{};
}

}  // namespace orlavo::testing

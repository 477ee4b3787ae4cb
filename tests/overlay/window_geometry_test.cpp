// The overlay's geometry against windows and monitors of the headless backend: work areas in logical
// pixels at several scale factors, a window's logical rect, the work area for a rect, and placing a window.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "overlay/support/overlay_world.hpp"
#include "overlay_resize/window_geometry.hpp"

namespace orlavo::overlay_resize {
namespace {

using testing::monitor_at;
using testing::OverlayWorld;
using testing::OverlayWorldOptions;

// Looks up the "overlay" window. When it is absent, a failed expectation is recorded and a default
// Window is returned.
framework::Window overlay_of(OverlayWorld& world) {
    auto window = world.app().app().get_window("overlay");
    EXPECT_TRUE(window.has_value());
    return window ? *window : framework::Window();
}

// Destroys the window and waits until the application has let go of it.
void destroy(const framework::Window& window) {
    ASSERT_TRUE(window.destroy().has_value());
    EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return !window.exists(); }));
}

// Primary: a 2400x1310 work area at scale 1.25 gives 1920x1048. Left: origin -3840 and 3840x2120
// at scale 2 give -1920 and 1920x1060. Right: at scale 1 it stays at x 2400, 1280x984. A given
// scale of 2 halves every area instead. Zero, negative, NaN and infinite scales fall back to each
// monitor's own.
TEST(MonitorWorkAreas, DividesEachAreaByTheGivenScaleOrTheMonitorsOwn) {
    OverlayWorld world({.monitors = {monitor_at("primary", 0, 0, 2400, 1350, 1.25),
                                     monitor_at("left", -3840, 0, 3840, 2160, 2.0),
                                     monitor_at("right", 2400, 0, 1280, 1024, 1.0)},
                        .overlay = std::nullopt});
    const auto& app = world.app().app();
    const std::vector<Rect> own{{0, 0, 1920, 1048}, {-1920, 0, 1920, 1060}, {2400, 0, 1280, 984}};
    EXPECT_EQ(monitor_work_areas(app, std::nullopt), own);
    const std::vector<Rect> halved{{0, 0, 1200, 655}, {-1920, 0, 1920, 1060}, {1200, 0, 640, 492}};
    EXPECT_EQ(monitor_work_areas(app, 2.0), halved);
    for (double unusable : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(monitor_work_areas(app, unusable), own) << unusable;
    }

    // With no monitors, or with an app handle that refers to no application, the list is empty.
    world.backend().set_monitors({});
    EXPECT_TRUE(monitor_work_areas(app, std::nullopt).empty());
    EXPECT_TRUE(monitor_work_areas(framework::AppHandle(), 1.0).empty());
}

TEST(LogicalOuterRect, IsThePhysicalRectOverTheWindowsScale) {
    for (double scale : {1.0, 1.25, 2.0}) {
        OverlayWorld world({.monitors = {monitor_at("primary", 0, 0, 3840, 2160, scale)},
                            .overlay = Rect{100, 52, 900, 326}});
        const auto position = world.position("overlay");
        const auto size = world.size("overlay");
        // The expected rect is derived from the physical snapshot itself, so rounding at 1.25
        // cannot break this comparison.
        const Rect expected{position.x / scale, position.y / scale, size.width / scale, size.height / scale};
        EXPECT_EQ(logical_outer_rect(overlay_of(world)), expected) << scale;
        if (scale != 1.25) {  // 1.25 rounds the height to whole physical pixels
            EXPECT_EQ(expected, (Rect{100, 52, 900, 326})) << scale;
        }
    }
}

// Both a destroyed window and a default-constructed one have no rect.
TEST(LogicalOuterRect, NoneWithoutAWindow) {
    OverlayWorld world;
    framework::Window overlay = overlay_of(world);
    destroy(overlay);
    EXPECT_EQ(logical_outer_rect(overlay), std::nullopt);
    EXPECT_EQ(logical_outer_rect(framework::Window()), std::nullopt);
}

struct AreaCase {
    const char* name;
    Rect rect;
    Rect expected;
};

// "Mostly on the right" spans x 1800 to 2700: 120 pixels on the primary and 780 on the right
// monitor, so the right one's 1280x984 wins. A rect on no monitor gets the primary's area.
TEST(WorkAreaFor, TheMostOverlappedAreaElseThePrimaryElseTheRect) {
    OverlayWorld world({.monitors = {monitor_at("primary", 0, 0, 1920, 1080, 1.0),
                                     monitor_at("left", -1920, 0, 1920, 1080, 1.0),
                                     monitor_at("right", 1920, 0, 1280, 1024, 1.0)}});
    const framework::Window overlay = overlay_of(world);
    const AreaCase cases[] = {
        {"on the primary", {100, 100, 900, 326}, {0, 0, 1920, 1040}},
        {"left of the primary", {-1000, 300, 900, 326}, {-1920, 0, 1920, 1040}},
        {"mostly on the right one", {1800, 100, 900, 326}, {1920, 0, 1280, 984}},
        {"on no monitor: the primary's", {5000, 5000, 900, 326}, {0, 0, 1920, 1040}},
    };
    for (const auto& c : cases) EXPECT_EQ(work_area_for(overlay, c.rect), c.expected) << c.name;

    world.backend().set_monitors({});
    // With no monitors at all, the rect itself is returned as its own area.
    EXPECT_EQ(work_area_for(overlay, Rect{5000, 5000, 900, 326}), (Rect{5000, 5000, 900, 326}));
}

// The backend gives the window the first monitor's scale, 2. Every work area is then halved: the
// right monitor starts at logical 1920 and measures 960x520. At x 4000 the rect is past that
// monitor's end at 2880, so the primary's area is used.
TEST(WorkAreaFor, DividesEveryAreaByTheWindowsScaleWhileItHasOne) {
    // The primary at 2, a monitor at 1 to its right (physical x 3840).
    OverlayWorld world({.monitors = {monitor_at("primary", 0, 0, 3840, 2160, 2.0),
                                     monitor_at("right", 3840, 0, 1920, 1080, 1.0)}});
    framework::Window overlay = overlay_of(world);
    const AreaCase with_window_scale[] = {
        {"the right one at the window's scale", {2000, 100, 400, 120}, {1920, 0, 960, 520}},
        {"past it at the window's scale: the primary's", {4000, 100, 400, 120}, {0, 0, 1920, 1060}},
    };
    for (const auto& c : with_window_scale) EXPECT_EQ(work_area_for(overlay, c.rect), c.expected) << c.name;

    // A window whose scale cannot be read: each monitor at its own.
    destroy(overlay);
    // Once the window is gone, each area uses its own monitor's scale. The right monitor stays at
    // 3840 with 1920x1040, and the primary halves to 1920x1060.
    const AreaCase with_own_scales[] = {
        {"the right one at its own scale", {4000, 100, 400, 120}, {3840, 0, 1920, 1040}},
        {"on no monitor: the primary at its own scale", {9000, 100, 400, 120}, {0, 0, 1920, 1060}},
    };
    for (const auto& c : with_own_scales) EXPECT_EQ(work_area_for(overlay, c.rect), c.expected) << c.name;
}

TEST(ApplyRect, SetsTheSizeThenThePositionInLogicalPixels) {
    OverlayWorld world({.monitors = {monitor_at("primary", 0, 0, 3840, 2160, 2.0)}});
    const framework::Window overlay = overlay_of(world);
    // The handler holds its own copies of the shared pointers, so the record and the mutex outlive
    // any single scope. The lock keeps the test's read from overlapping a write from the handler.
    auto seen = std::make_shared<std::vector<framework::WindowEvent::Kind>>();
    auto seen_mutex = std::make_shared<std::mutex>();
    overlay.on_window_event([seen, seen_mutex](const framework::Window&, framework::WindowEvent& event) {
        if (event.kind != framework::WindowEvent::Kind::resized && event.kind != framework::WindowEvent::Kind::moved) {
            return;
        }
        std::lock_guard lock(*seen_mutex);
        seen->push_back(event.kind);
    });

    // At scale 2 the logical rect 300,200 440x640 becomes physical 600,400 880x1280. resized must
    // be seen before moved.
    apply_rect(overlay, Rect{300, 200, 440, 640});
    EXPECT_EQ(world.position("overlay"), (framework::PhysicalPosition{600, 400}));
    EXPECT_EQ(world.size("overlay"), (framework::PhysicalSize{880, 1280}));
    {
        std::lock_guard lock(*seen_mutex);
        const std::vector<framework::WindowEvent::Kind> order{framework::WindowEvent::Kind::resized,
                                                              framework::WindowEvent::Kind::moved};
        EXPECT_EQ(*seen, order);
    }

    destroy(overlay);
    apply_rect(overlay, Rect{0, 0, 400, 120});  // a gone window: nothing happens
    // A default-constructed window is ignored just the same.
    apply_rect(framework::Window(), Rect{0, 0, 400, 120});
}

TEST(ShowOrHide, ShowsAndHidesAndIgnoresAGoneWindow) {
    OverlayWorld world;
    const framework::Window overlay = overlay_of(world);
    show_or_hide(overlay, false);
    // Syncs before reading visibility so the hide has reached the headless snapshot.
    ASSERT_TRUE(world.backend().sync().has_value());
    EXPECT_FALSE(world.backend().window("overlay")->visible);
    show_or_hide(overlay, true);
    ASSERT_TRUE(world.backend().sync().has_value());
    EXPECT_TRUE(world.backend().window("overlay")->visible);

    destroy(overlay);
    // Calls on a destroyed window and a default one must return without effect or failure.
    show_or_hide(overlay, true);
    show_or_hide(framework::Window(), false);
}

}  // namespace
}  // namespace orlavo::overlay_resize

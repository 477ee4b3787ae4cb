#pragma once
// The overlay world with the menu window built beside the overlay (its page loaded), a manual clock for the
// menu's flags, and the overlay page's "overlay_menu" call.

#include <memory>

#include "overlay/support/overlay_world.hpp"
#include "overlay_menu/overlay_menu.hpp"
#include "platform/clock.hpp"

namespace orlavo::testing {

class MenuWorld {
public:
    explicit MenuWorld(OverlayWorldOptions options = {}, bool build_menu = true);

    OverlayWorld& world() { return world_; }
    framework::headless::HeadlessBackend& backend() { return world_.backend(); }
    const framework::AppHandle& app() { return world_.app().app(); }
    platform::ManualClock& clock() { return clock_; }
    framework::Result<framework::Json> open(framework::Json arguments, const std::string& caller = "overlay");
    framework::headless::WindowSnapshot menu();
    // renderMenu scripts evaluated in the menu so far.
    std::size_t renders();

private:
    platform::ManualClock clock_;
    OverlayWorld world_;
};

}  // namespace orlavo::testing

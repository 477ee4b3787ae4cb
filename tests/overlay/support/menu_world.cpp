/*
 * Wraps an OverlayWorld and registers a MenuStatus with the app, driven by a manual clock. It can
 * also build the menu window. Each helper syncs the headless backend before returning, so the
 * snapshots read afterwards reflect every queued change. renders counts the "window.renderMenu("
 * scripts the menu has evaluated.
 */
#include "overlay/support/menu_world.hpp"

#include <algorithm>

namespace orlavo::testing {

MenuWorld::MenuWorld(OverlayWorldOptions options, bool build_menu) : world_(std::move(options)) {
    app().manage(std::make_shared<overlay_menu::MenuStatus>(clock_));
    if (build_menu) {
        EXPECT_TRUE(overlay_menu::create_menu_window(app()).has_value());
        EXPECT_TRUE(backend().sync().has_value());
    }
}

framework::Result<framework::Json> MenuWorld::open(framework::Json arguments, const std::string& caller) {
    auto answer = backend().call(caller, "overlay_menu", std::move(arguments));
    EXPECT_TRUE(backend().sync().has_value());
    return answer;
}

framework::headless::WindowSnapshot MenuWorld::menu() {
    EXPECT_TRUE(backend().sync().has_value());
    // A missing menu window gives an empty snapshot, so renders() then reports 0.
    return backend().window(overlay_menu::kMenuLabel).value_or(framework::headless::WindowSnapshot{});
}

std::size_t MenuWorld::renders() {
    const auto scripts = menu().scripts;
    return static_cast<std::size_t>(std::ranges::count_if(
        scripts, [](const auto& script) { return script.source.starts_with("window.renderMenu("); }));
}

}  // namespace orlavo::testing

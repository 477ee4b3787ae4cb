// startup_ready: the first call of the main interface shows and focuses "main" (not after a start at log-in),
// closes the splash window and records "app_ready" once; every other call and caller changes nothing.

#include <gtest/gtest.h>

#include <thread>

#include "language/support/language_world.hpp"
#include "main/startup_ready.hpp"

namespace orlavo::main {
namespace {

using framework::Json;
using framework::Result;
using orlavo::testing::LanguageWorld;

TEST(StartupReady, FirstCallShowsMainClosesTheSplashAndRecordsAppReadyOnce) {
    LanguageWorld world({.telemetry = true, .main_visible = false, .splash = true});
    EXPECT_EQ(world.call("overlay", "startup_ready"), Result<Json>(nullptr));
    EXPECT_FALSE(world.shell().ui_ready.load());
    EXPECT_FALSE(world.backend().window("main")->visible);
    EXPECT_FALSE(world.backend().window("splash")->destroyed);

    EXPECT_EQ(world.call("main", "startup_ready"), Result<Json>(nullptr));
    EXPECT_TRUE(world.shell().ui_ready.load());
    ASSERT_TRUE(world.backend().sync());
    auto main_window = world.backend().window("main");
    EXPECT_TRUE(main_window->visible);
    EXPECT_TRUE(main_window->focused);
    EXPECT_EQ(main_window->show_count, 1);
    EXPECT_TRUE(world.backend().window("splash")->destroyed);

    // A second call (after the user hid the window again) changes nothing.
    ASSERT_TRUE(world.app().app().get_window("main")->hide());
    EXPECT_EQ(world.call("main", "startup_ready"), Result<Json>(nullptr));
    ASSERT_TRUE(world.backend().sync());
    EXPECT_FALSE(world.backend().window("main")->visible);
    EXPECT_EQ(world.backend().window("main")->show_count, 1);

    auto events = world.events();
    ASSERT_EQ(events.usage_named("app_ready").size(), 1u);
    EXPECT_EQ(events.usage.size(), 1u);
    EXPECT_TRUE(events.errors.empty());
}

TEST(StartupReady, AfterAStartAtLogInMainStaysHiddenButTheStartIsRecorded) {
    LanguageWorld world({.telemetry = true, .main_visible = false});
    world.shell().start_hidden = true;
    EXPECT_EQ(world.call("main", "startup_ready"), Result<Json>(nullptr));
    EXPECT_TRUE(world.shell().ui_ready.load());
    ASSERT_TRUE(world.backend().sync());
    EXPECT_FALSE(world.backend().window("main")->visible);
    EXPECT_EQ(world.backend().window("main")->focus_count, 0);
    EXPECT_EQ(world.events().usage_named("app_ready").size(), 1u);
}

TEST(StartupReady, RacingCallsActExactlyOnce) {
    LanguageWorld world({.main_visible = false});
    OriginGuard admit = [](OriginScope) -> std::expected<void, std::string> { return {}; };
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] { EXPECT_TRUE(startup_ready(admit, world.app().app())); });
    }
    for (auto& caller : callers) caller.join();
    ASSERT_TRUE(world.backend().sync());
    EXPECT_EQ(world.backend().window("main")->show_count, 1);
    EXPECT_EQ(world.backend().window("main")->focus_count, 1);
}

}  // namespace
}  // namespace orlavo::main

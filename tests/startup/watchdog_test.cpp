// The start-up watchdog: 60 s of the clock after the main window, a dialog unless the interface said it was
// ready, in the language chosen at that moment.

#include <gtest/gtest.h>

#include "backend/startup_watchdog.hpp"
#include "startup/support/startup_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using startup::testing::StartupWorld;

TEST(StartupWatchdog, ReportsAnInterfaceThatNeverBecameReady) {
    struct Case {
        const char* name;
        bool ready;
        std::string language_after_sleep;
        std::optional<std::pair<std::string, std::string>> dialog;  // title, message
    };
    const std::vector<Case> cases = {
        {"ready", true, "en", std::nullopt},
        {"not ready", false, "en", std::pair{"Orlavo cannot start", "The interface did not finish starting."}},
        {"not ready, language changed meanwhile", false, "es",
         std::pair{"Orlavo no puede iniciar", "La interfaz no terminó de iniciar."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startup::testing::WorldOptions options;
        options.language = c.language_after_sleep == "en" ? "es" : "en";
        StartupWorld world(options);
        world.shell().ui_ready = c.ready;
        world.clock().before_sleep([&](std::chrono::nanoseconds) {
            std::lock_guard lock(world.shell().language_mutex);
            world.shell().language = c.language_after_sleep;
        });

        startup_watchdog(world.app());
        world.clock().before_sleep({});

        EXPECT_EQ(world.clock().total_slept(), 60s);
        auto dialogs = world.dialogs(c.dialog ? 1 : 0);
        ASSERT_EQ(dialogs.size(), c.dialog ? 1u : 0u);
        if (c.dialog) {
            EXPECT_EQ(dialogs[0].dialog.title, c.dialog->first);
            EXPECT_EQ(dialogs[0].dialog.message, c.dialog->second);
        }
    }
}

TEST(StartupWatchdog, AnApplicationThatEndedMeanwhileIsLeftAlone) {
    StartupWorld world;
    framework::AppHandle app = world.app();
    std::optional<int> exit_code;
    world.clock().before_sleep([&](std::chrono::nanoseconds) {
        app.exit(0);
        exit_code = world.wait_exit(5s);
    });
    startup_watchdog(app);  // the states are gone when it wakes: nothing to report, nothing to crash on
    world.clock().before_sleep({});
    EXPECT_EQ(exit_code, std::optional<int>(0));
    EXPECT_TRUE(world.backend().dialogs().empty());
}

}  // namespace
}  // namespace orlavo::backend

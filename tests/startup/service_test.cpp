// The whole start with the stand-in speech service as a real child process, and its stop at shutdown.

#include <gtest/gtest.h>

#include "backend/control_api.hpp"
#include "backend/port_probe.hpp"
#include "backend/run_startup.hpp"
#include "backend/shutdown.hpp"
#include "backend/startup_watchdog.hpp"
#include "startup/support/startup_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using startup::testing::StartupWorld;

TEST(StartupWithService, StartsTheServiceOpensTheWindowAndStopsTheServiceAtShutdown) {
    startup::testing::WorldOptions options;
    options.stand_in_service = true;
    StartupWorld world(options);
    world.shell().ui_ready = true;

    run_startup(world.app());

    EXPECT_TRUE(world.dialogs(0).empty());
    int pid = 0;
    {
        std::lock_guard lock(world.runtime().service_mutex);
        ASSERT_TRUE(world.runtime().service.has_value());
        pid = world.runtime().service->child.pid();
    }
    EXPECT_TRUE(check_health(world.shell().control_port, local_token(world.runtime()), world.shell().instance));
    ASSERT_TRUE(world.backend().sync());
    auto window = world.backend().window("main");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->url, "http://127.0.0.1:" + std::to_string(world.shell().control_port) + "/");

    // The watchdog's sleep on the same clock must be over, or it would move the shutdown's deadline.
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until(
        [&] { return world.clock().longest_sleep() >= kStartupWatchdogDelay; }, 30s));
    // The stand-in gets the real time it needs to end once its input closes.
    world.clock().hold_sleeps_until([pid] { return startup::testing::process_ended(pid); });
    const auto start = world.clock().steady_now();
    shutdown(world.runtime());
    world.clock().hold_sleeps_until({});
    EXPECT_LT(world.clock().steady_now() - start, 5s) << "the service did not stop when its input closed";
    EXPECT_FALSE(startup::testing::process_listed(pid));
    EXPECT_TRUE(is_port_free(world.shell().control_port));
    std::lock_guard lock(world.runtime().service_mutex);
    EXPECT_FALSE(world.runtime().service.has_value());
}

}  // namespace
}  // namespace orlavo::backend

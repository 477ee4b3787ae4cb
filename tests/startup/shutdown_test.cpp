// The shutdown with real child processes: the development server gets SIGTERM and, after 3 s of the clock,
// SIGKILL; the service is asked to stop by closing its standard input and killed after 5 s; a second call
// finds nothing to do; the exit event stops the development server first.

#include <fstream>

#include <gtest/gtest.h>

#include "backend/shutdown.hpp"
#include "main/run_events.hpp"
#include "startup/support/startup_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using startup::testing::shell_child;
using startup::testing::StartupWorld;

void hold_service(Runtime& runtime, const std::string& command) {
    auto child = shell_child(command, true);
    auto input = child.take_stdin();
    std::lock_guard lock(runtime.service_mutex);
    runtime.service.emplace(std::move(child), std::move(input));
}

void hold_dev_server(Runtime& runtime, const std::string& command) {
    std::lock_guard lock(runtime.dev_server_mutex);
    runtime.dev_server.emplace(shell_child(command));
}

int held_pid(Runtime& runtime, bool service) {
    if (service) {
        std::lock_guard lock(runtime.service_mutex);
        return runtime.service->child.pid();
    }
    std::lock_guard lock(runtime.dev_server_mutex);
    return runtime.dev_server->pid();
}

TEST(Shutdown, EachChildGetsItsBoundedWaitAndIsGoneAfterwards) {
    struct Case {
        const char* name;
        bool service;
        std::string command;
        std::chrono::milliseconds pace;
        bool waited_the_deadline;
    };
    const std::vector<Case> cases = {
        {"dev server ending on SIGTERM", false,
         "trap 'echo stopped > stopped; exit 0' TERM; sleep 600 & echo > ready; wait", startup::testing::kPace, false},
        {"dev server surviving SIGTERM", false, "trap '' TERM; echo > ready; sleep 600", 0ms, true},
        {"service ending when its input closes", true, "echo > ready; read line; echo stopped > stopped",
         startup::testing::kPace, false},
        {"service ignoring its input", true, "trap '' TERM; echo > ready; sleep 600", 0ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startup::testing::WorldOptions options;
        options.clock_pace = c.pace;
        StartupWorld world(options);
        auto& runtime = world.runtime();
        const std::string command = "cd '" + world.root().string() + "' && " + c.command;
        if (c.service) {
            hold_service(runtime, command);
        } else {
            hold_dev_server(runtime, command);
        }
        const int pid = held_pid(runtime, c.service);
        ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until(
            [&] { return std::filesystem::exists(world.root() / "ready"); }))
            << "the child did not get ready";
        const auto start = world.clock().steady_now();

        shutdown(runtime);

        const auto waited = world.clock().steady_now() - start;
        const auto deadline = c.service ? std::chrono::nanoseconds(5s) : std::chrono::nanoseconds(3s);
        EXPECT_EQ(waited >= deadline, c.waited_the_deadline)
            << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
        EXPECT_FALSE(startup::testing::process_listed(pid)) << "not reaped";
        EXPECT_TRUE(runtime.stopping);
        // The ones that stop by themselves get to finish their work.
        EXPECT_EQ(std::filesystem::exists(world.root() / "stopped"), !c.waited_the_deadline);
        std::scoped_lock lock(runtime.service_mutex, runtime.dev_server_mutex);
        EXPECT_FALSE(runtime.service.has_value());
        EXPECT_FALSE(runtime.dev_server.has_value());
    }
}

TEST(Shutdown, TheExitEventStopsTheDevelopmentServerBeforeTheService) {
    startup::testing::WorldOptions options;
    options.clock_pace = startup::testing::kPace;
    StartupWorld world(options);
    auto& runtime = world.runtime();
    const std::string cd = "cd '" + world.root().string() + "' && ";
    hold_dev_server(runtime, cd + "trap 'echo dev >> order; exit 0' TERM; sleep 600 & echo > dev-ready; wait");
    hold_service(runtime, cd + "echo > service-ready; read line; echo service >> order");
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until([&] {
        return std::filesystem::exists(world.root() / "dev-ready") && std::filesystem::exists(world.root() / "service-ready");
    }));

    // Only the exit event stops anything.
    main::on_run_event(world.app(), framework::RunEvent{framework::RunEvent::Kind::exit_requested, 0});
    EXPECT_FALSE(runtime.stopping);
    main::on_run_event(world.app(), framework::RunEvent{framework::RunEvent::Kind::exit, 0});

    std::ifstream order(world.root() / "order");
    std::string text((std::istreambuf_iterator<char>(order)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "dev\nservice\n");
    std::scoped_lock lock(runtime.service_mutex, runtime.dev_server_mutex);
    EXPECT_FALSE(runtime.service.has_value());
    EXPECT_FALSE(runtime.dev_server.has_value());
}

TEST(Shutdown, ASecondCallReturnsAtOnce) {
    StartupWorld world;
    auto& runtime = world.runtime();
    hold_service(runtime, "read line");
    hold_dev_server(runtime, "exec sleep 600");

    shutdown(runtime);
    const auto sleeps = world.clock().sleep_count();
    shutdown(runtime);

    EXPECT_EQ(world.clock().sleep_count(), sleeps);
    EXPECT_TRUE(runtime.stopping);
    EXPECT_EQ(world.wait_exit(0ms), std::nullopt);  // stopping the children does not end the application
}

TEST(Shutdown, WithNothingRunningOnlyMarksTheStop) {
    StartupWorld world;
    shutdown(world.app());
    EXPECT_TRUE(world.runtime().stopping);
    EXPECT_EQ(world.clock().sleep_count(), 0u);
    shutdown(framework::AppHandle());  // no application: nothing to do
}

}  // namespace
}  // namespace orlavo::backend

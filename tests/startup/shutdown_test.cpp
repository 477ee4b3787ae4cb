// The shutdown with real child processes: the development server gets SIGTERM and, after 3 s of the clock,
// SIGKILL; the service is asked to stop by closing its standard input and killed after 5 s; a child that a
// kill cannot end at once is given up after a bounded wait; a second call finds nothing to do; the exit event
// stops the development server first.

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>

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

// A cgroup (version 1) freezer group. A process frozen there does not end on SIGKILL until it is thawed,
// as a process stuck in the kernel would not. Needs root and the freezer hierarchy.
class Freezer {
public:
    static std::unique_ptr<Freezer> make() {
        const std::filesystem::path hierarchy = "/sys/fs/cgroup/freezer";
        if (::geteuid() != 0 || !std::filesystem::exists(hierarchy / "tasks")) return nullptr;
        static std::atomic<int> made{0};
        auto dir = hierarchy / ("orlavo-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::error_code error;
        if (!std::filesystem::create_directory(dir, error)) return nullptr;
        return std::unique_ptr<Freezer>(new Freezer(dir));
    }
    ~Freezer() {
        write("freezer.state", "THAWED");
        // A thawed process with a SIGKILL pending ends at once and leaves the group.
        framework::headless::HeadlessBackend::wait_until([&] { return read("cgroup.procs").empty(); }, 10s);
        std::error_code ignored;
        std::filesystem::remove(dir_, ignored);
    }
    Freezer(const Freezer&) = delete;
    Freezer& operator=(const Freezer&) = delete;

    bool freeze(int pid) {
        return write("cgroup.procs", std::to_string(pid)) && write("freezer.state", "FROZEN") &&
               framework::headless::HeadlessBackend::wait_until([&] { return read("freezer.state") == "FROZEN\n"; },
                                                                10s);
    }

private:
    explicit Freezer(std::filesystem::path dir) : dir_(std::move(dir)) {}
    bool write(const char* file, const std::string& text) {
        std::ofstream out(dir_ / file);
        out << text;
        out.flush();
        return static_cast<bool>(out);
    }
    std::string read(const char* file) {
        std::ifstream in(dir_ / file);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    std::filesystem::path dir_;
};

TEST(Shutdown, EachChildGetsItsBoundedWaitAndIsGoneAfterwards) {
    struct Case {
        const char* name;
        bool service;
        std::string command;
        bool waited_the_deadline;
    };
    const std::vector<Case> cases = {
        {"dev server ending on SIGTERM", false,
         "trap 'echo stopped > stopped; exit 0' TERM; sleep 600 & echo > ready; wait", false},
        {"dev server surviving SIGTERM", false, "trap '' TERM; echo > ready; sleep 600", true},
        {"service ending when its input closes", true, "echo > ready; read line; echo stopped > stopped", false},
        {"service ignoring its input", true, "trap '' TERM; echo > ready; sleep 600", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupWorld world;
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
        // A child that stops when asked gets the real time it needs: each wait of the shutdown on the clock
        // first waits for the child's end.
        if (!c.waited_the_deadline) {
            world.clock().hold_sleeps_until([pid] { return startup::testing::process_ended(pid); });
        }
        const auto start = world.clock().steady_now();

        shutdown(runtime);

        world.clock().hold_sleeps_until({});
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

TEST(Shutdown, AChildThatTheKillCannotEndAtOnceIsGivenUp) {
    auto freezer = Freezer::make();
    if (!freezer) GTEST_SKIP() << "needs root and the cgroup v1 freezer";
    for (bool service : {true, false}) {
        SCOPED_TRACE(service ? "service" : "dev server");
        StartupWorld world;
        auto& runtime = world.runtime();
        if (service) {
            hold_service(runtime, "exec sleep 600");
        } else {
            hold_dev_server(runtime, "exec sleep 600");
        }
        const int pid = held_pid(runtime, service);
        ASSERT_TRUE(freezer->freeze(pid));

        ::testing::internal::CaptureStderr();
        shutdown(runtime);
        const std::string said = ::testing::internal::GetCapturedStderr();

        const std::string name = service ? "the speech service" : "the development server";
        EXPECT_NE(said.find("[desktop] " + name + " (process " + std::to_string(pid) + ") did not end after SIGKILL\n"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(startup::testing::process_listed(pid));
        std::scoped_lock lock(runtime.service_mutex, runtime.dev_server_mutex);
        EXPECT_FALSE(runtime.service.has_value());
        EXPECT_FALSE(runtime.dev_server.has_value());
    }
}

TEST(Shutdown, TheExitEventStopsTheDevelopmentServerBeforeTheService) {
    StartupWorld world;
    auto& runtime = world.runtime();
    const std::string cd = "cd '" + world.root().string() + "' && ";
    hold_dev_server(runtime, cd + "trap 'echo dev >> order; exit 0' TERM; sleep 600 & echo > dev-ready; wait");
    hold_service(runtime, cd + "echo > service-ready; read line; echo service >> order");
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until([&] {
        return std::filesystem::exists(world.root() / "dev-ready") && std::filesystem::exists(world.root() / "service-ready");
    }));

    const int dev_pid = held_pid(runtime, false);
    const int service_pid = held_pid(runtime, true);
    // Both stop when asked: each sleep of the shutdown waits until one more child has ended than at the last
    // sleep it let go, so the child that is being stopped gets the real time it needs, whichever it is.
    int released = 0;
    world.clock().hold_sleeps_until([&] {
        const int ended = int{startup::testing::process_ended(dev_pid)} + int{startup::testing::process_ended(service_pid)};
        if (ended <= released) return false;
        released = ended;
        return true;
    });

    // Only the exit event stops anything.
    main::on_run_event(world.app(), framework::RunEvent{framework::RunEvent::Kind::exit_requested, 0});
    EXPECT_FALSE(runtime.stopping);
    main::on_run_event(world.app(), framework::RunEvent{framework::RunEvent::Kind::exit, 0});
    world.clock().hold_sleeps_until({});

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

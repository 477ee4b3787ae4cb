// The development server of a development build: finding "node" on the snapshot's PATH, its start and the
// wait for it with stand-in "node" scripts, the "vite" dialog, and the watcher that ends the application
// when the server dies.

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include "util/json.hpp"

#include "backend/dev_server.hpp"
#include "backend/dev_server_start.hpp"
#include "backend/port_probe.hpp"
#include "backend/program_search.hpp"
#include "backend/run_startup.hpp"
#include "backend/shutdown.hpp"
#include "backend/watch_dev_server.hpp"
#include "framework/headless/headless_backend.hpp"
#include "platform/loopback_tcp.hpp"
#include "startup/support/startup_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using startup::testing::StartupWorld;
using startup::testing::WorldOptions;

// Permissions are set exactly after writing, replacing the defaults, so a test can make files that
// are or are not executable.
void write_file(const std::filesystem::path& path, const std::string& text, std::filesystem::perms perms) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    std::filesystem::permissions(path, perms);
}

// Only first/node and second/node are executable files. plain/node lacks execute bits, folder/node
// is a directory, and "none" does not exist, so each case shows which entries are passed over.
TEST(FindProgram, TheFirstExecutableFileAlongTheAbsolutePathEntries) {
    orlavo::testing::TempFolder folder;
    const auto owner_rw = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    write_file(folder / "plain/node", "", owner_rw);
    std::filesystem::create_directories(folder / "folder/node");
    write_file(folder / "first/node", "", std::filesystem::perms::owner_all);
    write_file(folder / "second/node", "", std::filesystem::perms::owner_all);
    const auto dir = [&](const char* name) { return (folder / name).string(); };

    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::optional<std::filesystem::path> found;
    };
    // In "::first:" both empty entries and the relative "first" are skipped, even though a
    // relative lookup from the right directory could reach first/node.
    const std::vector<Case> cases = {
        {"first wins", dir("first") + ":" + dir("second"), folder / "first/node"},
        {"not executable, a folder, missing: skipped",
         dir("plain") + ":" + dir("folder") + ":" + dir("none") + ":" + dir("second"), folder / "second/node"},
        {"empty and relative entries skipped", "::first:" + dir("second"), folder / "second/node"},
        {"nowhere", dir("plain"), std::nullopt},
        {"empty PATH", "", std::nullopt},
    };
    for (const auto& c : cases) {
        platform::Environment environment;
        if (c.path) environment = platform::Environment{{"PATH", *c.path}};
        EXPECT_EQ(find_program("node", environment), c.found) << c.name;
    }
    const platform::Environment first{{"PATH", dir("first")}};
    // A name containing a slash is never searched for. Next, an Environment with no PATH falls
    // back to a default path where /bin/sh is found.
    EXPECT_EQ(find_program("first/node", first), std::nullopt);  // names only, never paths
    EXPECT_EQ(find_program("", first), std::nullopt);
    EXPECT_EQ(find_program("sh", platform::Environment{}), std::filesystem::path("/bin/sh"));  // default path
}

// Each case breaks the start differently: a listener on the port, no node, a node script that
// exits, or one that never answers. language picks the dialog's wording. child_kept says whether
// the runtime still holds the spawned child; waited_the_deadline says whether the manual clock
// passed kDevServerStartDeadline.
TEST(DevServerStart, EveryWayItCanFailShowsTheViteDialog) {
    struct Case {
        const char* name;
        std::optional<std::string> node;
        bool port_taken;
        std::string language;
        bool child_kept;
        bool waited_the_deadline;
    };
    const std::vector<Case> cases = {
        {"port taken", "node_listen.py", true, "en", false, false},
        {"no node on the PATH", std::nullopt, false, "en", false, false},
        {"ends during the wait", "node_exits.sh", false, "es", true, false},
        {"never answers", "node_silent.sh", false, "en", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldOptions options;
        options.dev_server = true;
        options.node = c.node;
        options.language = c.language;
        StartupWorld world(options);
        world.shell().ui_ready = true;
        const std::uint16_t port = *world.shell().dev_server_port;
        std::optional<platform::TcpListener> taken;
        // The listener lives for the whole case, so the port is busy when the start checks it.
        if (c.port_taken) taken.emplace(platform::TcpListener::listen(port).value());
        // A server that ends by itself gets the real time it needs to end before the wait's deadline.
        if (!c.waited_the_deadline) {
            world.clock().hold_sleeps_until([&runtime = world.runtime()] { return !is_dev_server_running(runtime); });
        }
        // Waits are measured on the manual clock, not in real time.
        const auto start = world.clock().steady_now();

        run_startup_with(world.app(), world.calls());

        world.clock().hold_sleeps_until({});
        const auto waited = world.clock().steady_now() - start;
        auto dialogs = world.dialogs(1);
        ASSERT_EQ(dialogs.size(), 1u);
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        if (c.language == "en") {
            EXPECT_EQ(dialogs[0].dialog.title, "Orlavo dev server unavailable");
            EXPECT_EQ(dialogs[0].dialog.message,
                      "VITE_DEV is set but the Orlavo dev server never came up at " + origin +
                          ".\n\nIf another application is using the port, free it and reopen Orlavo.");
        } else {
            EXPECT_EQ(dialogs[0].dialog.title, "El servidor de desarrollo de Orlavo no está disponible");
            EXPECT_EQ(dialogs[0].dialog.message,
                      "VITE_DEV está activo, pero el servidor de desarrollo no inició en " + origin +
                          ".\n\nLibera el puerto si otra aplicación lo usa y vuelve a abrir Orlavo.");
        }
        EXPECT_EQ(world.service_starts, 1);
        EXPECT_FALSE(world.backend().window("main"));
        // node_listen.py writes node-call.json, as the next test reads, so its absence shows the
        // listening script never ran; in the port-taken case the start stopped before spawning it.
        EXPECT_FALSE(std::filesystem::exists(world.web_dir() / "node-call.json"));
        // Only the silent script should make the wait run the full deadline; the others end it
        // early.
        EXPECT_EQ(waited >= kDevServerStartDeadline, c.waited_the_deadline)
            << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
        std::lock_guard lock(world.runtime().dev_server_mutex);
        EXPECT_EQ(world.runtime().dev_server.has_value(), c.child_kept);  // stopped only by the shutdown
    }
}

// With node_listen.py the start succeeds: no dialog, vite is launched with the recorded arguments,
// and the main window loads the dev origin. Killing the child then makes the watcher end the
// application with code 0.
TEST(DevServerStart, ARunningServerIsUsedAndItsDeathEndsTheApplication) {
    WorldOptions options;
    options.dev_server = true;
    options.node = "node_listen.py";
    StartupWorld world(options);
    world.shell().ui_ready = true;
    const std::uint16_t port = *world.shell().dev_server_port;
    // The wait for the server gets the real time the stand-in needs to listen.
    world.clock().hold_sleeps_until([&runtime = world.runtime(), port] {
        return !is_dev_server_running(runtime) || platform::TcpStream::connect(port, kProbeConnectTimeout).has_value();
    });

    run_startup_with(world.app(), world.calls());

    world.clock().hold_sleeps_until({});
    EXPECT_TRUE(world.dialogs(0).empty());
    std::ifstream record_file(world.web_dir() / "node-call.json");
    auto record = nlohmann::json::parse(record_file, nullptr, false);
    ASSERT_TRUE(record.is_object()) << "the stand-in node did not run";
    // --strictPort makes vite fail rather than move to another port than the dev_server_port the
    // window will load, and stdin is /dev/null.
    EXPECT_EQ(record["argv"], (nlohmann::json{(world.web_dir() / "node_modules/vite/bin/vite.js").string(), "--host",
                                              "127.0.0.1", "--port", std::to_string(port), "--strictPort"}));
    EXPECT_EQ(record["cwd"], world.web_dir().string());
    EXPECT_EQ(record["stdin"], "/dev/null");

    // The main window shows the development server's pages and stays on them.
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(world.backend().sync());
    auto window = world.backend().window("main");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->url, origin + "/");
    // Navigation stays allowed within the dev origin but is refused for the control port's origin
    // on the same host.
    EXPECT_EQ(world.backend().navigate("main", origin + "/src/main.ts"), framework::Result<bool>(true));
    EXPECT_EQ(world.backend().navigate("main", "http://127.0.0.1:" + std::to_string(world.shell().control_port) + "/"),
              framework::Result<bool>(false));

    {
        std::lock_guard lock(world.runtime().dev_server_mutex);
        ASSERT_TRUE(world.runtime().dev_server.has_value());
        (void)world.runtime().dev_server->kill();
    }
    // The watcher polls every 500 ms (checked in the last test), so 10 s leaves ample room for it
    // to see the death.
    EXPECT_EQ(world.wait_exit(10s), std::optional<int>(0)) << "the watcher did not end the application";
}

// A world whose "node" starts a server that never answers.
WorldOptions silent_dev_server() {
    WorldOptions options;
    options.dev_server = true;
    options.node = "node_silent.sh";
    return options;
}

// Checks both that no process works in web_dir and that the runtime stores no child. A killed but
// still-stored child fails, and so does an untracked survivor.
void expect_no_server_left(StartupWorld& world) {
    EXPECT_TRUE(startup::testing::processes_working_in(world.web_dir()).empty()) << "the server was left running";
    std::lock_guard lock(world.runtime().dev_server_mutex);
    EXPECT_FALSE(world.runtime().dev_server.has_value());
}

TEST(DevServerStart, AServerStartedOnceTheShutdownHasBegunIsKilledNotKept) {
    StartupWorld world(silent_dev_server());
    auto& runtime = world.runtime();
    // The shutdown begins while the start looks "node" up, after the port check and before the spawn.
    runtime.environment = [&runtime, environment = runtime.environment] {
        runtime.stopping = true;
        return environment();
    };

    EXPECT_FALSE(start_dev_server(world.shell(), runtime));

    // A sleep count of zero shows the start never entered its wait for the server.
    EXPECT_EQ(world.clock().sleep_count(), 0u) << "it waited for the server";
    expect_no_server_left(world);
}

TEST(DevServerStart, AShutdownThatBeginsDuringTheStartReturnsOnlyOnceTheServerIsGone) {
    StartupWorld world(silent_dev_server());
    auto& runtime = world.runtime();
    std::atomic<bool> looked_up{false};
    std::atomic<bool> shut_down{false};
    std::atomic<bool> looked_up_before_the_shutdown_returned{false};
    std::thread stopper;
    // The shutdown begins while the start looks "node" up; the start goes on to spawn the server once the
    // shutdown has returned, or after 1 s when the shutdown waits for it.
    runtime.environment = [&, environment = runtime.environment] {
        stopper = std::thread([&] {
            shutdown(runtime);
            looked_up_before_the_shutdown_returned = looked_up.load();
            shut_down = true;
        });
        EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return runtime.stopping.load(); }, 10s));
        (void)framework::headless::HeadlessBackend::wait_until([&] { return shut_down.load(); }, 1s);
        looked_up = true;
        return environment();
    };

    EXPECT_FALSE(start_dev_server(world.shell(), runtime));
    // stopper is created only inside the wrapper, so joinable proves the lookup ran.
    ASSERT_TRUE(stopper.joinable());
    stopper.join();

    // Until the shutdown returns the application lives, and the start has time to kill what it spawned.
    EXPECT_TRUE(looked_up_before_the_shutdown_returned) << "the shutdown did not wait for the start";
    expect_no_server_left(world);
}

// The watcher thread must return in both cases. After a shutdown no exit may follow within 300 ms;
// after a plain kill the application must exit with 0 within 5 s.
TEST(DevServerWatcher, ADeathEndsTheApplicationUnlessTheShutdownCausedIt) {
    for (bool shutting_down : {false, true}) {
        SCOPED_TRACE(shutting_down ? "during the shutdown" : "after start-up");
        StartupWorld world;
        {
            std::lock_guard lock(world.runtime().dev_server_mutex);
            world.runtime().dev_server.emplace(startup::testing::shell_child("exec sleep 600"));
        }
        std::thread watcher([app = world.app()] { watch_dev_server(app); });

        if (shutting_down) {
            shutdown(world.runtime());
        } else {
            std::lock_guard lock(world.runtime().dev_server_mutex);
            (void)world.runtime().dev_server->kill();
        }
        watcher.join();

        if (shutting_down) {
            EXPECT_EQ(world.wait_exit(300ms), std::nullopt);
        } else {
            EXPECT_EQ(world.wait_exit(5s), std::optional<int>(0));
        }
    }
}

TEST(DevServerWatcher, ChecksEvery500Milliseconds) {
    StartupWorld world;
    {
        std::lock_guard lock(world.runtime().dev_server_mutex);
        world.runtime().dev_server.emplace(startup::testing::shell_child("exec sleep 600"));
    }
    // Ends the server during the fourth sleep, so the fourth check finds it gone.
    int sleeps = 0;
    std::vector<std::chrono::nanoseconds> intervals;
    // Every sleep duration the watcher asks for is recorded. The kill during the fourth sleep
    // makes exactly four 500 ms sleeps the expected list.
    world.clock().before_sleep([&](std::chrono::nanoseconds duration) {
        intervals.push_back(duration);
        if (++sleeps == 4) {
            std::lock_guard lock(world.runtime().dev_server_mutex);
            (void)world.runtime().dev_server->kill();
        }
    });
    world.runtime().stopping = true;  // keep the application running
    watch_dev_server(world.app());
    world.clock().before_sleep({});
    EXPECT_EQ(intervals, std::vector<std::chrono::nanoseconds>(4, 500ms));
    // A zero timeout only checks that no exit has already been recorded, since stopping was set.
    EXPECT_EQ(world.wait_exit(0ms), std::nullopt);
}

}  // namespace
}  // namespace orlavo::backend

// Starting the speech service as a real child process: what it receives, when the start succeeds or fails, and
// what the output reader records when a stored service exits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "backend/local_token.hpp"
#include "backend/process_control.hpp"
#include "backend/read_service_output.hpp"
#include "backend/service_environment.hpp"
#include "backend/shutdown.hpp"
#include "service/support/service_world.hpp"
#include "util/uuid.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using testing::ServiceOptions;
using testing::ServiceWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The English start-failure text, used to tell a failed start from other errors.
constexpr const char* kStartError = "The local service did not start. Check the ports and Python environment.";

// Binary mode with truncation, so the file holds exactly these bytes, including carriage returns
// and bytes that are not UTF-8.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The format new_local_token produces: 64 lowercase hex characters, each 32-character half a
// version 4 UUID.
bool is_token(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos &&
           util::is_uuid_v4(text.substr(0, 32)) && util::is_uuid_v4(text.substr(32));
}

TEST(StartService, ReleaseChildReceivesExactlyItsEnvironment) {
    // A packaged build with telemetry. cloud-config.json supplies the cloud pair, and the
    // environment callback replaces the snapshot the start reads.
    ServiceWorld world("ready.py", ServiceOptions{.packaged = true, .telemetry = true});
    write_file(world.backend_dir() / "cloud-config.json", R"({"url": "https://cloud.example", "publishableKey": "pk"})");
    world.runtime().environment = [] {
        return platform::Environment(platform::Environment::Map{{"HOME", "/home/ana"},
                                                                {"TMPDIR", "/var/tmp/"},
                                                                {"LD_LIBRARY_PATH", "/opt/elsewhere"},
                                                                {"ORLAVO_MODEL_BASE_URL", "https://models.example"}});
    };
    ASSERT_TRUE(world.start("0f8fad5b-d9cb-469f-a165-70867728950e").has_value());

    // What each value is made of is checked without a child (service_environment_test); here the values the
    // start gathered and the exactness of what the child received.
    const auto& telemetry = *world.delivery->telemetry;
    // The inputs are rebuilt from what the start gathered, run through service_environment with
    // the same snapshot, and compared with what the child received. The dropped LD_LIBRARY_PATH
    // and the passed model address show the injected snapshot was used.
    ServiceEnvironmentInputs inputs;
    inputs.packaged = true;
    inputs.backend_dir = world.backend_dir();
    inputs.data_dir = world.data_dir();
    inputs.account_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    inputs.instance = world.shell().instance;
    inputs.app_version = "0.3.3";
    inputs.telemetry_config = telemetry.settings_path.string();
    inputs.sentry_dsn = telemetry.sentry_dsn;
    inputs.posthog_key = "phc_test";
    inputs.posthog_host = telemetry.posthog_host;
    inputs.token = local_token(world.runtime());
    inputs.control_port = world.shell().control_port;
    inputs.ws_port = world.shell().ws_port;
    inputs.cloud = {"https://cloud.example", "pk"};
    auto expected = service_environment(inputs, world.runtime().environment());
    EXPECT_EQ(world.received_environment(), expected);
    EXPECT_EQ(expected.count("LD_LIBRARY_PATH"), 0u);
    EXPECT_EQ(expected.at("ORLAVO_MODEL_BASE_URL"), "https://models.example");
    EXPECT_FALSE(telemetry.sentry_dsn.empty());
    EXPECT_TRUE(is_token(local_token(world.runtime())));
    // The stored pid is the script's own, and a successful start writes no telemetry record.
    EXPECT_EQ(world.stored_pid(), world.script_pid());
    EXPECT_THAT(world.records(), IsEmpty());
}

TEST(StartService, DevelopmentChildInheritsTheApplicationsEnvironment) {
    // A development build inherits the injected snapshot. AUDIO_DEVICE selects the device backend
    // without a helper, the stale token and port are replaced, and PATH and HOME are absent
    // because the snapshot lacks them. Stderr is captured because development builds echo the
    // service's output.
    ServiceWorld world("ready.py", ServiceOptions{.packaged = false});
    world.runtime().environment = [] {
        return platform::Environment(platform::Environment::Map{
            {"EDITOR", "vi"}, {"AUDIO_DEVICE", "hw:1"}, {"OV_LOCAL_TOKEN", "stale"}, {"CONTROL_PORT", "1"}});
    };
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(world.start().has_value());
    auto received = world.received_environment();
    EXPECT_EQ(received["EDITOR"], "vi");
    EXPECT_EQ(received["ROOM_AUDIO_BACKEND"], "device");
    EXPECT_EQ(received.count("NATIVE_AUDIO_HELPER"), 0u);
    EXPECT_EQ(received["OV_LOCAL_TOKEN"], local_token(world.runtime()));
    EXPECT_EQ(received["CONTROL_PORT"], std::to_string(world.shell().control_port));
    EXPECT_EQ(received["ORLAVO_APP_ENV"], "development");
    EXPECT_EQ(received["ORLAVO_SIGNED_OUT"], "1");
    EXPECT_EQ(received.count("PATH"), 0u);
    EXPECT_EQ(received.count("HOME"), 0u);
    (void)::testing::internal::GetCapturedStderr();
}

// Each start replaces the token held before it and passes the new one to the child. The service is
// stopped under the mutex before the next start.
TEST(StartService, EachStartHandsTheServiceANewToken) {
    ServiceWorld world("ready.py");
    std::vector<std::string> tokens;
    for (int start = 0; start < 2; ++start) {
        std::string before = local_token(world.runtime());
        ASSERT_TRUE(world.start().has_value());
        std::string token = local_token(world.runtime());
        EXPECT_NE(token, before);
        EXPECT_TRUE(is_token(token)) << token;
        EXPECT_EQ(world.received_environment()["OV_LOCAL_TOKEN"], token);
        tokens.push_back(token);
        // The caller stops the previous service before the next start.
        std::lock_guard lock(world.runtime().service_mutex);
        ASSERT_TRUE(world.runtime().service.has_value());
        EXPECT_TRUE(stop_gracefully(*world.runtime().service, 10));
    }
    EXPECT_NE(tokens[0], tokens[1]);
}

// Each case gets its own world with a manual clock, and the script writes announce.bin to its
// stdout and then closes it. CRLF endings, a missing last newline, a repeat and an announcement
// after a 9000-byte line all start the service. Leading spaces, a slash, another port, or a line
// that is not UTF-8 before the announcement do not.
TEST(StartService, ReadinessBytes) {
    struct Case {
        const char* name;
        std::string bytes;  // {port} stands for the control port
        bool starts;
    };
    const std::string line = "Control server on http://127.0.0.1:{port}";
    const std::vector<Case> cases = {
        {"the line", line + "\n", true},
        {"trailing spaces", line + "   \n", true},
        {"carriage return and line feed", line + "\r\n", true},
        {"without a last line feed", line, true},
        {"printed twice", line + "\n" + line + "\n", true},
        {"after a line longer than one read", std::string(9000, '.') + "\n" + line + "\n", true},
        {"leading spaces", "  " + line + "\n", false},
        {"a trailing slash", line + "/\n", false},
        {"another port", "Control server on http://127.0.0.1:{other}\n", false},
        {"after bytes that are not UTF-8", "\xff\n" + line + "\n", false},
    };
    for (const auto& c : cases) {
        ServiceWorld world("announce_then_close.py", ServiceOptions{.manual_clock = true});
        std::string bytes = c.bytes;
        // Every occurrence is replaced, searching again from the start because the inserted digits
        // never contain the name.
        auto replace = [&](const std::string& name, std::uint16_t port) {
            for (auto at = bytes.find(name); at != std::string::npos; at = bytes.find(name)) {
                bytes.replace(at, name.size(), std::to_string(port));
            }
        };
        replace("{port}", world.shell().control_port);
        // The next port up gives a well-formed line for a port that is not expected.
        replace("{other}", static_cast<std::uint16_t>(world.shell().control_port + 1));
        write_file(world.backend_dir() / "announce.bin", bytes);

        // The output ends right after the bytes, so a start that ignores them ends at once, without the clock.
        auto started = world.start_within(60s);
        EXPECT_EQ(started.has_value(), c.starts) << c.name;
        if (c.starts) continue;
        // On failure the script was started, since its pid was recorded, but it no longer runs,
        // and no service is stored.
        EXPECT_EQ(started.error(), kStartError) << c.name;
        auto pid = world.script_pid();
        ASSERT_TRUE(pid.has_value()) << c.name;
        EXPECT_FALSE(ServiceWorld::process_exists(*pid)) << c.name << ": the service was not killed";
        EXPECT_EQ(world.stored_pid(), std::nullopt) << c.name;
    }
}

TEST(StartService, NoAnnouncementFailsAfterFifteenSecondsOfTheInjectedClock) {
    // A silent script, with the start run on another thread. The driver moves the clock only once
    // the script's pid appears, so the 15 s counts from a running service. The timeout kills the
    // script and writes no record.
    ServiceWorld world("never_ready.py", ServiceOptions{.telemetry = true, .manual_clock = true});
    auto begun = world.clock.steady_now();
    auto starting = std::async(std::launch::async, [&] { return world.start(); });
    // The clock moves only once the service runs, so the wait is for a service that is up and silent.
    EXPECT_TRUE(testing::wait_until([&] { return world.script_pid().has_value(); }, 30s));
    framework::Result<void> started;
    {
        testing::ClockDriver driver(world.clock);
        started = starting.get();
    }
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), kStartError);
    EXPECT_GE(world.clock.steady_now() - begun, 15s);
    auto pid = world.script_pid();
    ASSERT_TRUE(pid.has_value());
    EXPECT_FALSE(ServiceWorld::process_exists(*pid));
    EXPECT_THAT(world.records_once_readers_end(), IsEmpty());
}

// When the script dies before announcing, its output ends and the start fails without the clock
// moving. Nothing is stored and nothing is recorded.
TEST(StartService, ServiceThatDiesBeforeAnnouncingFailsAtOnceAndRecordsNothing) {
    ServiceWorld world("dies_early.py", ServiceOptions{.telemetry = true, .manual_clock = true});
    auto begun = world.clock.steady_now();
    auto started = world.start_within(60s);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), kStartError);
    EXPECT_EQ(world.clock.steady_now(), begun);
    EXPECT_EQ(world.stored_pid(), std::nullopt);
    EXPECT_THAT(world.records_once_readers_end(), IsEmpty());
}

// A service that answers as another instance is a failed start: it is killed, not stored, and no
// record is written.
TEST(StartService, ServiceOfAnotherInstanceIsKilled) {
    ServiceWorld world("other_instance.py", ServiceOptions{.telemetry = true, .manual_clock = true});
    auto started = world.start_within(60s);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), kStartError);
    auto pid = world.script_pid();
    ASSERT_TRUE(pid.has_value());
    EXPECT_FALSE(ServiceWorld::process_exists(*pid));
    EXPECT_EQ(world.stored_pid(), std::nullopt);
    EXPECT_THAT(world.records_once_readers_end(), IsEmpty());
}

// The interpreter path points to a missing file. The error text follows the user's language, the
// token is already replaced, and exactly one spawn-failure record is written.
TEST(StartService, MissingInterpreterIsReportedInTheUsersLanguage) {
    struct Case {
        const char* language;
        const char* error;
    };
    for (const auto& c : {Case{"en", kStartError},
                          Case{"es", "El servicio local no inició. Comprueba los puertos y el entorno Python."}}) {
        ServiceWorld world("ready.py", ServiceOptions{.telemetry = true});
        world.app.set_language(c.language);
        world.shell().python_exe = world.folder.path() / "python/bin/missing";
        const std::string before = local_token(world.runtime());
        auto started = world.start();
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), c.error);
        // The token is replaced before the spawn, and stays replaced.
        EXPECT_NE(local_token(world.runtime()), before);
        EXPECT_TRUE(is_token(local_token(world.runtime())));
        EXPECT_THAT(world.records(), ElementsAre("error ov_backend_spawn_failed area=backend"));
    }
}

// Malformed cloud configuration fails the start before the token changes and before any spawn. Its
// error is a non-empty text different from the start error, and nothing is recorded.
TEST(StartService, UnreadableCloudConfigurationEndsTheStartBeforeAnythingHappens) {
    ServiceWorld world("ready.py", ServiceOptions{.telemetry = true});
    write_file(world.backend_dir() / "cloud-config.json", "{\"url\": ");
    const std::string before = local_token(world.runtime());
    auto started = world.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_NE(started.error(), kStartError);
    EXPECT_FALSE(started.error().empty());
    EXPECT_EQ(local_token(world.runtime()), before);
    EXPECT_TRUE(world.received_environment().empty()) << "the service was started";
    EXPECT_THAT(world.records(), IsEmpty());
}

// A stored service that exits by itself with code 0 writes one usage record with reason=clean. A
// non-zero exit writes an error record and then a usage record with reason=error. The pid stays
// stored.
TEST(StartService, ExitOfTheStoredServiceIsRecorded) {
    struct Case {
        int code;
        std::vector<std::string> records;
    };
    for (const auto& c : {Case{0, {"usage backend_exited reason=clean"}},
                          Case{3, {"error ov_backend_exited area=backend reason=error", "usage backend_exited reason=error"}}}) {
        ServiceWorld world("ready.py", ServiceOptions{.telemetry = true});
        ASSERT_TRUE(world.start().has_value());
        auto pid = world.stored_pid();
        (void)world.control("POST", "/test/exit/" + std::to_string(c.code));
        EXPECT_EQ(world.records_once_readers_end(), c.records) << "exit code " << c.code;
        // The dead service stays stored; nothing restarts it.
        EXPECT_EQ(world.stored_pid(), pid);
    }
}

// With stopping or switching set before the exit, even a non-zero exit writes no record.
TEST(StartService, StoppingOrSwitchingSilencesTheExit) {
    for (bool switching : {false, true}) {
        ServiceWorld world("ready.py", ServiceOptions{.telemetry = true});
        ASSERT_TRUE(world.start().has_value());
        (switching ? world.runtime().switching : world.runtime().stopping).store(true);
        (void)world.control("POST", "/test/exit/3");
        EXPECT_THAT(world.records_once_readers_end(), IsEmpty()) << (switching ? "switching" : "stopping");
    }
}

// The script closes its stdout but keeps running. The reader waits 2 s of injected time for an
// exit, none comes, so nothing is recorded and the service stays stored and alive.
TEST(StartService, OutputThatEndsWhileTheServiceLivesOnRecordsNothing) {
    ServiceWorld world("ready.py", ServiceOptions{.telemetry = true, .manual_clock = true});
    ASSERT_TRUE(world.start_within(60s).has_value());
    auto slept = world.clock.total_slept();
    auto answer = world.control("POST", "/test/close-output");
    ASSERT_TRUE(answer.has_value());
    EXPECT_THAT(world.records_once_readers_end(), IsEmpty());
    // The reader gave the exit its 2 s on the injected clock, holding the service's slot.
    EXPECT_GE(world.clock.total_slept() - slept, 2s);
    auto pid = world.stored_pid();
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(ServiceWorld::process_exists(*pid));
}

// The script and its helper share a process group whose id is the script's pid. A shutdown during
// the readiness wait must end the whole group, and the pending start then fails with the start
// error and stores nothing.
TEST(StartService, AShutdownDuringTheReadinessWaitLeavesNoProcessBehind) {
    ServiceWorld world("never_ready_with_helper.py", ServiceOptions{.telemetry = true, .manual_clock = true});
    auto starting = std::async(std::launch::async, [&] { return world.start(); });
    // The service runs, with its helper, and the start waits for its announcement (the clock stands still).
    ASSERT_TRUE(testing::wait_until([&] { return world.helper_pid().has_value(); }, 30s));
    const int group = world.script_pid().value();

    shutdown(world.runtime());

    EXPECT_TRUE(testing::wait_until([&] { return testing::live_group_members(group).empty(); }, 10s))
        << "the service or its helper outlived the shutdown";
    ASSERT_EQ(starting.wait_for(30s), std::future_status::ready);
    auto started = starting.get();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), kStartError);
    EXPECT_EQ(world.stored_pid(), std::nullopt);
    EXPECT_THAT(world.records_once_readers_end(), IsEmpty());
}

// Covers both ways of ending: a graceful stop with a 60 s limit, or a clean exit through the test
// route, recorded as clean. In either case the helper in the service's group must end too.
TEST(StartService, HelpersInTheServicesGroupEndWithIt) {
    for (bool asked_to_stop : {true, false}) {
        SCOPED_TRACE(asked_to_stop ? "stopped by closing its input" : "ended by itself");
        ServiceWorld world("ready_with_helper.py", ServiceOptions{.telemetry = true});
        ASSERT_TRUE(world.start().has_value());
        const int group = world.stored_pid().value();
        const int helper = world.helper_pid().value();
        ASSERT_THAT(testing::live_group_members(group), ::testing::Contains(helper));

        if (asked_to_stop) {
            std::lock_guard lock(world.runtime().service_mutex);
            EXPECT_TRUE(stop_gracefully(*world.runtime().service, 60)) << "it did not end by itself";
        } else {
            (void)world.control("POST", "/test/exit/0");
            EXPECT_THAT(world.records_once_readers_end(), ElementsAre("usage backend_exited reason=clean"));
        }

        EXPECT_TRUE(testing::wait_until([&] { return testing::live_group_members(group).empty(); }, 10s))
            << "the helper outlived the service";
    }
}

// Stderr is captured around each world, and the world's scope closes before reading so the echo is
// complete. Development builds echo stdout lines prefixed "[backend]" and the script's stderr
// lines; packaged builds echo neither.
TEST(StartService, EchoOnlyInDevelopmentBuilds) {
    for (bool packaged : {false, true}) {
        ::testing::internal::CaptureStderr();
        std::string port;
        {
            ServiceWorld world("ready.py", ServiceOptions{.packaged = packaged});
            port = std::to_string(world.shell().control_port);
            ASSERT_TRUE(world.start().has_value());
            std::lock_guard lock(world.runtime().service_mutex);
            world.runtime().stopping.store(true);
            EXPECT_TRUE(stop_gracefully(*world.runtime().service, 10));
        }
        std::string echoed = ::testing::internal::GetCapturedStderr();
        const std::string announcement = "[backend] Control server on http://127.0.0.1:" + port + "\n";
        const std::string service_error = "ready.py: a line on standard error\n";
        if (packaged) {
            EXPECT_EQ(echoed.find("[backend]"), std::string::npos) << echoed;
            EXPECT_EQ(echoed.find(service_error), std::string::npos) << echoed;
        } else {
            EXPECT_NE(echoed.find(announcement), std::string::npos) << echoed;
            EXPECT_NE(echoed.find(service_error), std::string::npos) << echoed;
        }
    }
}

}  // namespace
}  // namespace orlavo::backend

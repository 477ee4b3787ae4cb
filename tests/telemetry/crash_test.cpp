// Crash reports: the hook on the crashing thread, and whole processes that crash.

#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "telemetry/crash_hook.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::telemetry {
namespace {

using namespace std::chrono_literals;
using testing::DeliveryWorld;

TEST(CrashHook, ReportsEveryCrashWithErrorConsentAfterThePreviousHook) {
    DeliveryWorld world;
    int previous_runs = 0;
    // The hook state holds the hook that was there before and the telemetry that sends the report.
    CrashHookState state{[&](const framework::PanicInfo&) { ++previous_runs; }, world.telemetry};
    crash_hook(state, {"secret crash message", "/home/someone/src/main/setup.cpp:77"});
    // A location with no "file:line" form gives the file name "unknown".
    crash_hook(state, {"second", "thread tray-status"});
    EXPECT_EQ(previous_runs, 2);
    auto requests = world.server.requests();  // the hook waited for each send
    ASSERT_EQ(requests.size(), 2u);
    auto first = DeliveryWorld::envelope_event(requests[0]);
    EXPECT_EQ(first["message"], "ov_main_exception");
    EXPECT_EQ(first["exception"]["values"][0]["stacktrace"]["frames"][0],
              (nlohmann::json{{"colno", 0}, {"filename", "setup.cpp"}, {"function", "unknown"}, {"lineno", 77}}));
    EXPECT_EQ(DeliveryWorld::envelope_event(requests[1])["exception"]["values"][0]["stacktrace"]["frames"][0]["filename"],
              "unknown");
    for (const auto& request : requests) {
        // Neither the crash message nor the user's folder name reaches any request body.
        EXPECT_EQ(request["body"].get<std::string>().find("secret"), std::string::npos);
        EXPECT_EQ(request["body"].get<std::string>().find("someone"), std::string::npos);
    }
    std::lock_guard lock(world.telemetry->pending_mutex);
    EXPECT_TRUE(world.telemetry->pending.empty());  // crash sends are not tracked
}

TEST(CrashHook, RunsOnlyThePreviousHookWithoutConsentOrTarget) {
    // The fifth argument turns error consent off; the unconfigured world gives telemetry with no
    // target to send to.
    DeliveryWorld no_consent("200", "", 5s, true, false);
    testing::TelemetryWorld unconfigured;
    auto no_target = unconfigured.load();
    for (const auto& telemetry : {no_consent.telemetry, no_target}) {
        int previous_runs = 0;
        crash_hook({[&](const framework::PanicInfo&) { ++previous_runs; }, telemetry}, {"boom", "a.cpp:1"});
        EXPECT_EQ(previous_runs, 1);
    }
    EXPECT_TRUE(no_consent.server.requests().empty());
}

TEST(CrashHook, DoesNotWaitForAConsentLockThatTheCrashingThreadHolds) {
    DeliveryWorld world;
    // The test thread holds the consent lock, as a thread that crashed inside it would. A hook
    // that locked it here would never return, yet one report still goes out.
    std::lock_guard held(world.telemetry->settings_mutex);
    crash_hook({{}, world.telemetry}, {"boom", "a.cpp:1"});
    EXPECT_EQ(world.server.requests().size(), 1u);
}

struct ChildCase {
    const char* kind;
    bool errors;
    std::size_t reports;
    const char* file_name;  // of the reported frame
};

TEST(CrashingProcess, SendsOneReportPerCrashOnlyWithErrorConsent) {
    const ChildCase cases[] = {
        {"panic", true, 1, "crash_child.cpp"},
        {"panic", false, 0, nullptr},
        {"terminate", true, 1, "unknown"},
        {"terminate", false, 0, nullptr},
        {"threads", true, 2, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.errors ? " with error consent" : " without error consent"));
        DeliveryWorld world("200", "", 5s, true, c.errors);
        platform::SpawnOptions options;
        options.program = ORLAVO_TELEMETRY_CRASH_CHILD;
        options.arguments = {world.world.data_dir().string(), world.world.backend_dir().string(),
                             world.server.ca_file().string(), c.kind};
        // The child starts with an empty environment.
        options.environment = std::map<std::string, std::string>{};
        options.stderr_mode = platform::Stdio::null_device;
        auto child = platform::ChildProcess::spawn(options);
        ASSERT_TRUE(child) << child.error().message();
        auto status = child->wait_for(20s);
        // The child must have ended within 20 s.
        ASSERT_TRUE(status && *status) << "the crashing process did not end";
        // Only "threads" may end with success; a panic exits with 101 and an uncaught exception
        // aborts.
        EXPECT_FALSE((*status)->success() && std::string(c.kind) != "threads");

        auto requests = world.server.requests();
        // "threads" sends two reports, one for each thread body that threw, and no case sends
        // anything without error consent.
        ASSERT_EQ(requests.size(), c.reports);
        for (const auto& request : requests) {
            auto event = DeliveryWorld::envelope_event(request);
            EXPECT_EQ(event["message"], "ov_main_exception");
            // A panic's frame names crash_child.cpp; an uncaught exception carries no location, so
            // its frame file is "unknown".
            EXPECT_EQ(event["exception"]["values"][0]["stacktrace"]["frames"][0]["filename"], c.file_name);
            EXPECT_EQ(request["body"].get<std::string>().find("secret"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orlavo::telemetry

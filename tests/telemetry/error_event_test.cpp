// The error event, its crash frame and the envelope, byte for byte.

#include <gtest/gtest.h>

#include "telemetry/crash_hook.hpp"
#include "telemetry/error_event.hpp"
#include "telemetry/support/telemetry_world.hpp"

namespace orlavo::telemetry {
namespace {

using namespace std::chrono;

const ReleaseInfo release{"0.3.3", "production"};

platform::ManualClock clock_at(nanoseconds since_epoch) {
    return platform::ManualClock(platform::Clock::WallTime(duration_cast<system_clock::duration>(since_epoch)));
}

TEST(ErrorEvent, IsSerialisedWithSortedKeysTagsAndAFractionalTimestamp) {
    auto clock = clock_at(seconds(1'700'000'000) + nanoseconds(123'456'789));
    testing::CountingRandom random;
    auto event = build_exception_event(release, "session_store_failed",
                                       {{"stage", "decrypt"}, {"area", "auth"}, {"user", "x"}}, std::nullopt, clock,
                                       random);
    EXPECT_EQ(event.dump(),
              R"({"environment":"production","event_id":"000102030405460788090a0b0c0d0e0f","level":"error",)"
              R"("message":"ov_session_store_failed","platform":"native","release":"0.3.3",)"
              R"("tags":{"area":"auth","stage":"decrypt"},"timestamp":1700000000.1234567})");
}

TEST(ErrorEvent, TimestampIsAlwaysANumberWithAFraction) {
    testing::CountingRandom random;
    auto whole = clock_at(seconds(1'700'000'000));
    EXPECT_EQ(build_exception_event(release, "x", {}, std::nullopt, whole, random)["timestamp"].dump(),
              "1700000000.0");
    auto before_1970 = clock_at(-seconds(5));
    EXPECT_EQ(build_exception_event(release, "x", {}, std::nullopt, before_1970, random)["timestamp"].dump(), "0.0");
}

TEST(ErrorEvent, MessageNamesTheEventOnlyWhenItIsALowerCaseToken) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"startup_failed", "ov_startup_failed"},
        {"", "ov_"},
        {"Startup", "ov_main_exception"},
        {"retry2", "ov_main_exception"},
        {"a-b", "ov_main_exception"},
    };
    for (const auto& c : cases) {
        auto event = build_exception_event(release, c.name, {});
        EXPECT_EQ(event["message"], c.message) << c.name;
        EXPECT_EQ(event["tags"], nlohmann::json::object());
        EXPECT_FALSE(event.contains("exception"));
    }
}

TEST(ErrorEvent, CrashFrameCarriesOnlyABareSourceFileName) {
    struct Case {
        const char* path;
        const char* file_name;
    };
    const Case cases[] = {
        {"/work/main/src/main/setup.cpp", "setup.cpp"},
        {"C:\\build\\src\\main\\setup.cpp", "setup.cpp"},
        {"setup.cpp", "setup.cpp"},
        {"src/main/my file.cpp", "unknown"},         // a space
        {"/usr/include/c++/12/bits/vector.tcc", "unknown"},  // another extension
        {"src/main/setup.hpp", "unknown"},
        {"src/main/.cpp", "unknown"},                // no name before the extension
        {"src/main/", "unknown"},
        {"thread tray-status", "unknown"},           // the name of a failed body
        {"", "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(crash_file_name(c.path), c.file_name) << c.path;

    testing::CountingRandom random;
    auto clock = clock_at(seconds(1));
    auto event = build_exception_event(release, "main_exception", {},
                                       CrashLocation{"/home/someone/src/main/setup.cpp", 42, 7}, clock, random);
    EXPECT_EQ(event["exception"].dump(),
              R"({"values":[{"stacktrace":{"frames":[{"colno":7,"filename":"setup.cpp","function":"unknown",)"
              R"("lineno":42}]},"type":"Error","value":"Unhandled desktop panic"}]})");
    EXPECT_EQ(event["message"], "ov_main_exception");
}

TEST(ErrorEvent, PanicLocationsSplitIntoFileAndLine) {
    auto location = crash_location("/src/main/setup.cpp:118");
    EXPECT_EQ(location.file, "/src/main/setup.cpp");
    EXPECT_EQ(location.line, 118u);
    auto body = crash_location("thread tray-status");
    EXPECT_EQ(body.file, "thread tray-status");
    EXPECT_EQ(body.line, 0u);
    EXPECT_EQ(crash_location("std::terminate").line, 0u);
}

TEST(Envelope, HeaderItemHeaderAndEventEachOnTheirOwnLine) {
    nlohmann::json event = {{"event_id", "abc"}, {"message", "ov_x\u00e9"}};
    auto envelope = make_envelope("https://k@host/1", event);
    std::string payload = R"({"event_id":"abc","message":"ov_x)" "\xc3\xa9" R"("})";
    EXPECT_EQ(envelope, R"({"dsn":"https://k@host/1","event_id":"abc"})" "\n"
                        R"({"length":)" + std::to_string(payload.size()) + R"(,"type":"event"})" "\n" +
                        payload + "\n");
    EXPECT_EQ(payload.size(), 37u);  // bytes, not characters
    EXPECT_EQ(sentry_auth_header("pub", "0.3.3"),
              "Sentry sentry_version=7, sentry_key=pub, sentry_client=orlavo-desktop/0.3.3");
}

}  // namespace
}  // namespace orlavo::telemetry

// Usage events and error reports against a real HTTPS server with a throw-away certificate authority.

#include <gtest/gtest.h>

#include "telemetry/capture.hpp"
#include "telemetry/errors.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::telemetry {
namespace {

using namespace std::chrono_literals;
using testing::DeliveryWorld;

TEST(Delivery, UsageEventIsPostedWithItsExactBody) {
    DeliveryWorld world;
    capture(*world.telemetry, "tray_action",
            {{"action", "start"}, {"outcome", "overlay"}, {"area", "tray"}, {"secret", "token"}});
    world.settle();
    auto requests = world.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/i/v0/e/");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(requests[0]["body"],
              R"({"api_key":"phc_test","distinct_id":"0f8fad5b-d9cb-469f-a165-70867728950e","event":"tray_action",)"
              R"("properties":{"$geoip_disable":true,"$process_person_profile":false,"action":"start",)"
              R"("app_version":"0.3.3","area":"tray","environment":"production","outcome":"overlay",)"
              R"("platform":"linux"}})");
}

TEST(Delivery, ErrorEventIsPostedAsAThreeLineEnvelopeWithoutIdentity) {
    DeliveryWorld world;
    capture_error(*world.telemetry, "session_store_failed", {{"area", "auth"}, {"stage", "decrypt"}});
    world.settle();
    auto requests = world.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string event =
        R"({"environment":"production","event_id":"000102030405460788090a0b0c0d0e0f","level":"error",)"
        R"("message":"ov_session_store_failed","platform":"native","release":"0.3.3",)"
        R"("tags":{"area":"auth","stage":"decrypt"},"timestamp":1700000000.0})";
    const std::string dsn = "https://pub@127.0.0.1:" + std::to_string(world.server.port()) + "/5";
    EXPECT_EQ(requests[0]["path"], "/api/5/envelope/");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/x-sentry-envelope");
    EXPECT_EQ(requests[0]["headers"]["x-sentry-auth"],
              "Sentry sentry_version=7, sentry_key=pub, sentry_client=orlavo-desktop/0.3.3");
    EXPECT_EQ(requests[0]["body"], R"({"dsn":")" + dsn + R"(","event_id":"000102030405460788090a0b0c0d0e0f"})" "\n"
                                   R"({"length":)" + std::to_string(event.size()) + R"(,"type":"event"})" "\n" +
                                   event + "\n");
}

TEST(Delivery, NothingIsSentOnceTheLaneHasStopped) {
    DeliveryWorld world;
    shutdown(*world.telemetry);
    capture(*world.telemetry, "tray_action", {{"action", "start"}});
    capture_error(*world.telemetry, "session_store_failed", {{"area", "auth"}});
    world.settle();
    EXPECT_TRUE(world.server.requests().empty());
}

TEST(Delivery, FailedAnalyticsDeliveryIsReportedWithItsReason) {
    struct Case {
        const char* mode;
        bool refused;  // the analytics host refuses the connection; errors still reach the server
        const char* reason;
    };
    const Case cases[] = {
        {"404", false, "http"},
        {"stall", false, "network"},
        {"close", false, "network"},
        {"200", true, "network"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + std::string(c.refused ? " refused" : ""));
        DeliveryWorld world(c.mode, c.refused ? "https://127.0.0.1:1" : "", 400ms);
        capture(*world.telemetry, "app_ready");
        world.settle();
        auto requests = world.server.requests();
        ASSERT_EQ(requests.size(), c.refused ? 1u : 2u);
        const auto& report = requests.back();
        EXPECT_EQ(report["path"], "/api/5/envelope/");
        auto event = DeliveryWorld::envelope_event(report);
        EXPECT_EQ(event["message"], "ov_analytics_delivery_failed");
        EXPECT_EQ(event["tags"], (nlohmann::json{{"area", "desktop"}, {"reason", c.reason}}));
    }
}

TEST(Delivery, UnusableAnalyticsHostIsReportedAsConfigWithoutARequest) {
    for (const char* host : {"http://127.0.0.1:1", "https://user@127.0.0.1:1", "not a url"}) {
        SCOPED_TRACE(host);
        DeliveryWorld world("200", host);
        capture(*world.telemetry, "app_ready");
        world.settle();
        auto requests = world.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(DeliveryWorld::envelope_event(requests[0])["tags"],
                  (nlohmann::json{{"area", "desktop"}, {"reason", "config"}}));
    }
}

TEST(Delivery, NothingIsSentOrTrackedWithoutConsent) {
    // Usage consent off: no usage event. Error consent off: no error event, not even for a failed delivery.
    DeliveryWorld no_usage("200", "", 5s, false, true);
    capture(*no_usage.telemetry, "app_ready");
    DeliveryWorld no_errors("200", "http://127.0.0.1:1", 5s, true, false);
    capture(*no_errors.telemetry, "app_ready");
    capture_error(*no_errors.telemetry, "startup_failed");
    for (auto* world : {&no_usage, &no_errors}) {
        std::lock_guard lock(world->telemetry->pending_mutex);
        EXPECT_TRUE(world->telemetry->pending.empty());
    }
    EXPECT_TRUE(no_usage.server.requests().empty());
    EXPECT_TRUE(no_errors.server.requests().empty());
}

TEST(Delivery, WithdrawingUsageConsentCancelsTheSendInFlight) {
    DeliveryWorld world("stall");  // the client's own time-out (5 s) would end it much later
    capture(*world.telemetry, "app_ready");
    ASSERT_EQ(world.server.wait_for_requests(1).size(), 1u);
    SendHandle in_flight;
    {
        std::lock_guard lock(world.telemetry->pending_mutex);
        ASSERT_EQ(world.telemetry->pending.size(), 1u);
        in_flight = world.telemetry->pending.front();
    }
    auto withdrawn = set_consent(*world.telemetry, Settings{testing::stored_id, std::nullopt, false, true});
    ASSERT_TRUE(withdrawn);
    EXPECT_TRUE(in_flight.wait_for(2500ms));
    {
        std::lock_guard lock(world.telemetry->pending_mutex);
        EXPECT_TRUE(world.telemetry->pending.empty());
    }
    EXPECT_EQ(world.server.requests().size(), 1u);  // no "analytics_delivery_failed" for a cancelled send
    EXPECT_EQ(world.world.read_settings(), serialize_settings(*withdrawn));
}

TEST(Delivery, KeepingUsageConsentAndIdentityLetsTheSendContinue) {
    DeliveryWorld world("stall");
    capture(*world.telemetry, "app_ready");
    ASSERT_EQ(world.server.wait_for_requests(1).size(), 1u);
    SendHandle in_flight;
    {
        std::lock_guard lock(world.telemetry->pending_mutex);
        in_flight = world.telemetry->pending.front();
    }
    ASSERT_TRUE(set_consent(*world.telemetry, Settings{testing::stored_id, std::nullopt, true, false}));
    EXPECT_FALSE(in_flight.wait_for(1200ms));
    in_flight.cancel();
    EXPECT_TRUE(in_flight.wait_for(2500ms));
}

TEST(Delivery, AUsageEventGoesOutOnlyUnderTheConsentAndIdentityItWasRecordedUnder) {
    // The record the event was made under, and what the record has become when its delivery starts.
    const Settings recorded{testing::stored_id, std::nullopt, true, true};
    struct Case {
        const char* what;
        Settings current;
        bool sent;
    };
    const Case cases[] = {
        {"unchanged", recorded, true},
        {"error consent withdrawn", {testing::stored_id, std::nullopt, true, false}, true},
        {"usage consent withdrawn", {testing::stored_id, std::nullopt, false, true}, false},
        {"another anonymous id", {"6ba7b810-9dad-41d1-80b4-00c04fd430c8", std::nullopt, true, true}, false},
        {"another account", {testing::stored_id, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", true, true}, false},
    };
    DeliveryWorld world;
    auto url = capture_url(world.server.url());
    ASSERT_TRUE(url);
    std::size_t expected_requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(set_consent(*world.telemetry, c.current));
        deliver_capture(*url, capture_body(*world.telemetry, "app_ready", recorded.anonymousId, {}),
                        http_client(*world.telemetry), world.telemetry, recorded, framework::CancelToken());
        if (c.sent) ++expected_requests;
        EXPECT_EQ(world.server.requests().size(), expected_requests);
    }
}

TEST(Flush, ReturnsAtOnceWhenIdleAndAfterTwoSecondsWithAStuckSend) {
    testing::TelemetryWorld world;
    auto telemetry = world.load();
    flush(*telemetry);
    EXPECT_EQ(world.clock.sleep_count(), 0u);

    start_send(*telemetry, [](const framework::CancelToken& cancel) { cancel.wait_for(30s); });
    SendHandle stuck;
    {
        std::lock_guard lock(telemetry->pending_mutex);
        ASSERT_EQ(telemetry->pending.size(), 1u);
        stuck = telemetry->pending.front();
    }
    flush(*telemetry);
    EXPECT_GE(world.clock.total_slept(), 2s);
    EXPECT_LT(world.clock.total_slept(), 2s + 20ms);
    EXPECT_FALSE(stuck.is_finished());
    stuck.cancel();
    EXPECT_TRUE(stuck.wait_for(5s));
}

}  // namespace
}  // namespace orlavo::telemetry

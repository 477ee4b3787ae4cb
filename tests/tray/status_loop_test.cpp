// The status loop on a clock that the test steps: the first menu at once, a meeting and its minutes after
// the next turns, the service's odd answers, and the loop's end with the application.
#include <gtest/gtest.h>

#include "tray/status.hpp"
#include "tray/support/step_clock.hpp"
#include "tray/support/tray_world.hpp"
#include "tray/threads.hpp"

namespace orlavo::tray {
namespace {

using framework::Json;
using testing::StepClock;
using testing::TrayWorld;
using testing::Service;
using namespace std::chrono_literals;

TEST(StatusLoop, ShowsTheMeetingAndItsMinutesTurnByTurnAndEndsWithTheApplication) {
    auto clock = std::make_shared<StepClock>();
    clock->set_wall(platform::Clock::WallTime(std::chrono::seconds(1'000'000'000)));  // before the meeting's start
    auto world = std::make_unique<TrayWorld>(Service::running, "en", clock);
    ASSERT_TRUE(start_thread("tray-status", [app = world->app()] { poll_status_loop(app); }));
    EXPECT_TRUE(world->wait_for_menu_line("tray-start|Start meeting"));

    ASSERT_EQ(world->service().control("POST", "/api/sessions", Json::object())->status, 201);
    ASSERT_TRUE(clock->step());
    EXPECT_TRUE(world->wait_for_menu_line("tray-status|In a meeting · 0 min|disabled"));
    // The picture follows the menu within the same rebuild.
    EXPECT_TRUE(testing::wait_until([&] { return world->icon().icon_sets == 2; }, 15s));

    auto started = world->service().control("GET", "/api/status")->body["started_at"].get<std::int64_t>();
    clock->set_wall(platform::Clock::WallTime(std::chrono::seconds(started + 12 * 60 + 30)));
    ASSERT_TRUE(clock->step());
    EXPECT_TRUE(world->wait_for_menu_line("tray-status|In a meeting · 12 min|disabled"));

    // Turns that change nothing replace nothing.
    const int sets = world->icon().menu_sets;
    ASSERT_TRUE(clock->step());
    ASSERT_TRUE(clock->step());  // the second step waits for the turn after the first
    EXPECT_EQ(world->icon().menu_sets, sets);

    world->app().exit(0);
    ASSERT_TRUE(testing::wait_until([&] { return !world->backend().loop_running(); }, 10s));
    clock->release();
    EXPECT_TRUE(TrayWorld::wait_for_threads());
    world.reset();
}

TEST(StatusLoop, OddStatusAnswersEndTheMeetingInTheMenu) {
    const std::vector<std::pair<const char*, Json>> answers = {
        {"not JSON", {{"status", 200}, {"body", "<html>ok</html>"}}},
        {"16 MiB", {{"status", 200}, {"body_bytes", 16 * 1024 * 1024}}},
        {"500", {{"status", 500}, {"json", {{"active", true}, {"started_at", 1}}}}},
        {"no answer", {{"fail", "close"}}},
        {"active as text", {{"status", 200}, {"json", {{"active", "true"}}}}},
    };
    TrayWorld world;
    ASSERT_EQ(world.service().control("POST", "/api/sessions", Json::object())->status, 201);
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        world.script(Json::object());
        poll_status(world.app());
        EXPECT_EQ(world.menu().at(1), "tray-stop|Finish and save");
        world.script({{"/api/status", answer}});
        poll_status(world.app());
        EXPECT_EQ(world.menu().front(), "tray-start|Start meeting");
    }
    // A started_at that is not a whole unsigned number still shows the meeting, without minutes.
    for (const char* started_at : {"1.5", "\"12\"", "-3", "1e3", "18446744073709551616", "null"}) {
        SCOPED_TRACE(started_at);
        const std::string body = std::string(R"({"active":true,"started_at":)") + started_at + "}";
        world.script({{"/api/status", {{"status", 200}, {"body", body}}}});
        poll_status(world.app());
        EXPECT_EQ(world.menu().front(), "tray-status|In a meeting|disabled");
    }
}

}  // namespace
}  // namespace orlavo::tray

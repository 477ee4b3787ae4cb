// "Start meeting" and "Finish and save" against the stand-in service, with its real answers and scripted
// failures: which window opens, what is recorded, what the menu shows, and the exit while a request waits.
#include <gtest/gtest.h>

#include "tray/rebuild_menu.hpp"
#include "tray/status.hpp"
#include "tray/support/tray_world.hpp"
#include "tray/threads.hpp"

namespace orlavo::tray {
namespace {

using framework::Json;
using testing::TrayWorld;
using testing::Service;
using namespace std::chrono_literals;

const Json kAlreadyActive = {{"status", 409}, {"json", {{"error", "a session is already active"}}}};

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::ranges::count(lines, line));
}

std::size_t overlays(TrayWorld& world) {
    std::size_t n = 0;
    for (const auto& window : world.backend().all_windows()) n += window.label == "overlay" && !window.destroyed;
    return n;
}

// ---- start ---------------------------------------------------------------------------------------------

struct StartCase {
    const char* name;
    bool service_runs;
    bool meeting_runs;         // a meeting is already running on the service
    std::optional<Json> script;  // the scripted answer to POST /api/sessions
    bool overlay_open;         // the overlay is already open
    std::string outcome;
};

TEST(StartMeeting, AnswerDecidesBetweenTheOverlayAndThePreparationPage) {
    const std::vector<StartCase> cases = {
        {"created", true, false, std::nullopt, false, "overlay"},
        {"created while the overlay is open", true, false, std::nullopt, true, "overlay"},
        {"already active", true, true, std::nullopt, false, "overlay"},
        {"already active, scripted", true, false, kAlreadyActive, false, "overlay"},
        {"409 with another text", true, false, Json{{"status", 409}, {"json", {{"error", "busy"}}}}, false, "prep"},
        {"409 without a text", true, false, Json{{"status", 409}, {"json", Json::object()}}, false, "prep"},
        {"409 with the text in a list", true, false,
         Json{{"status", 409}, {"json", {{"error", {"a session is already active"}}}}}, false, "prep"},
        {"500", true, false, Json{{"status", 500}, {"json", {{"error", "internal"}}}}, false, "prep"},
        {"200 instead of 201", true, false, Json{{"status", 200}, {"json", Json::object()}}, false, "prep"},
        {"no answer", true, false, Json{{"fail", "close"}}, false, "prep"},
        {"no service", false, false, std::nullopt, false, "prep"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrayWorld world(c.service_runs ? Service::running : Service::absent);
        if (c.meeting_runs) {
            ASSERT_EQ(world.service().control("POST", "/api/sessions", Json::object())->status, 201);
        }
        if (c.script) world.script({{"/api/sessions", *c.script}});
        if (c.overlay_open) world.service().app.open_window("overlay", world.page_url("/overlay.html"));
        rebuild_menu(world.app());

        world.click("tray-start");
        ASSERT_TRUE(testing::wait_until([&] { return !world.usage().empty(); }, 30s));
        ASSERT_TRUE(TrayWorld::wait_for_threads());
        EXPECT_EQ(world.usage(), std::vector<std::string>{"tray_action action=start outcome=" + c.outcome});
        EXPECT_FALSE(world.tray().starting.load());
        if (c.outcome == "overlay") {
            EXPECT_EQ(overlays(world), 1u);
            EXPECT_TRUE(world.navigations().empty());
        } else {
            EXPECT_EQ(overlays(world), 0u);
            testing::wait_until([&] { return !world.navigations().empty(); }, 15s);
            EXPECT_EQ(world.navigations(), std::vector<Json>{Json("/live/prep")});
            EXPECT_TRUE(world.backend().window("main")->visible);
        }
        // The status is read at once afterwards.
        const bool meeting = c.meeting_runs || (c.service_runs && !c.script);
        EXPECT_TRUE(world.wait_for_menu_line(meeting ? "tray-stop|Finish and save" : "tray-start|Start meeting"));
    }
}

TEST(StartMeeting, ASecondClickWhileTheFirstIsPendingSendsNothing) {
    TrayWorld world;
    rebuild_menu(world.app());
    world.script({{"/api/sessions", {{"fail", "hang"}}}});
    world.click("tray-start");
    EXPECT_TRUE(world.wait_for_menu_line("tray-start|Starting…|disabled"));
    ASSERT_TRUE(testing::wait_until([&] { return count(world.requests(), "POST /api/sessions") == 1; }, 15s));
    world.click("tray-start");
    world.click("tray-start");
    world.script(Json::object());  // the hung request ends without an answer
    ASSERT_TRUE(testing::wait_until([&] { return !world.usage().empty(); }, 30s));
    ASSERT_TRUE(TrayWorld::wait_for_threads());
    EXPECT_EQ(count(world.requests(), "POST /api/sessions"), 1u);
    EXPECT_EQ(world.usage(), std::vector<std::string>{"tray_action action=start outcome=prep"});
    EXPECT_TRUE(world.wait_for_menu_line("tray-start|Start meeting"));

    // Once answered, the item works again.
    world.click("tray-start");
    ASSERT_TRUE(testing::wait_until([&] { return count(world.requests(), "POST /api/sessions") == 2; }, 15s));
}

// ---- finish --------------------------------------------------------------------------------------------

class FinishMeeting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(world_.service().control("POST", "/api/sessions", Json::object())->status, 201);
        world_.service().app.open_window("overlay", world_.page_url("/overlay.html"));
        poll_status(world_.app());
        ASSERT_TRUE(world_.wait_for_menu_line("tray-stop|Finish and save"));
    }

    TrayWorld world_;
};

TEST_F(FinishMeeting, SavedMeetingClosesTheOverlayAndIsRecorded) {
    world_.click("tray-stop");
    EXPECT_TRUE(world_.wait_for_menu_line("tray-start|Start meeting"));
    ASSERT_TRUE(TrayWorld::wait_for_threads());
    EXPECT_TRUE(world_.backend().window("overlay")->destroyed);
    EXPECT_EQ(world_.usage(), std::vector<std::string>{"tray_action action=stop"});
    EXPECT_TRUE(world_.backend().dialogs().empty());
}

// The service answers 409 when it has no meeting: the meeting ended already and was saved then.
TEST_F(FinishMeeting, AMeetingThatEndedAlreadyClosesTheOverlayAndIsRecordedWithoutADialog) {
    // Finished from the main page while the tray's menu still offers "Finish and save".
    ASSERT_EQ(world_.service().control("POST", "/api/sessions/current/stop", std::nullopt)->status, 200);
    EXPECT_EQ(world_.menu().at(1), "tray-stop|Finish and save");
    world_.script(Json::object());
    world_.click("tray-stop");
    EXPECT_TRUE(world_.wait_for_menu_line("tray-start|Start meeting"));
    ASSERT_TRUE(TrayWorld::wait_for_threads());
    EXPECT_EQ(count(world_.requests(), "POST /api/sessions/current/stop"), 1u);
    EXPECT_TRUE(world_.backend().window("overlay")->destroyed);
    EXPECT_EQ(world_.usage(), std::vector<std::string>{"tray_action action=stop"});
    EXPECT_TRUE(world_.backend().dialogs().empty());
}

TEST_F(FinishMeeting, TwoQuickClicksSendTwoStopsAndBothAreRecorded) {
    world_.script(Json::object());
    world_.click("tray-stop");
    world_.click("tray-stop");
    ASSERT_TRUE(testing::wait_until([&] { return world_.usage().size() == 2; }, 30s));
    ASSERT_TRUE(TrayWorld::wait_for_threads());
    EXPECT_EQ(count(world_.requests(), "POST /api/sessions/current/stop"), 2u);
    EXPECT_EQ(world_.usage(), (std::vector<std::string>{"tray_action action=stop", "tray_action action=stop"}));
    EXPECT_TRUE(world_.backend().window("overlay")->destroyed);
    EXPECT_TRUE(world_.backend().dialogs().empty());
    EXPECT_TRUE(world_.wait_for_menu_line("tray-start|Start meeting"));
}

TEST_F(FinishMeeting, FailedStopLeavesTheMeetingOpenAndTellsTheUser) {
    const std::vector<std::pair<const char*, Json>> failures = {
        {"500", {{"status", 500}, {"json", {{"error", "disk full"}}}}},
        {"201", {{"status", 201}, {"json", {{"id", "x"}}}}},
        {"no answer", {{"fail", "close"}}},
        {"not JSON", {{"status", 502}, {"body", "<html>bad gateway</html>"}}},
    };
    std::size_t dialogs = 0;
    for (const auto& [name, answer] : failures) {
        SCOPED_TRACE(name);
        world_.script({{"/api/sessions/current/stop", answer}});
        world_.click("tray-stop");
        ASSERT_TRUE(testing::wait_until([&] { return world_.backend().dialogs().size() == dialogs + 1; }, 30s));
        ASSERT_TRUE(TrayWorld::wait_for_threads());
        ++dialogs;
        auto dialog = world_.backend().dialogs().back().dialog;
        EXPECT_EQ(dialog.message, "Could not end the meeting. Try again.");
        EXPECT_EQ(dialog.kind, framework::DialogKind::error);
        EXPECT_FALSE(world_.backend().window("overlay")->destroyed);
        EXPECT_EQ(world_.menu().at(1), "tray-stop|Finish and save");
    }
    EXPECT_TRUE(world_.usage().empty());

    // The meeting was never stopped: the unscripted service still has it and stops it now.
    world_.script(Json::object());
    world_.service().app.set_language("es");
    world_.click("tray-stop");
    EXPECT_TRUE(world_.wait_for_menu_line("tray-start|Comenzar la reunión"));
    ASSERT_TRUE(TrayWorld::wait_for_threads());
    EXPECT_EQ(world_.usage(), std::vector<std::string>{"tray_action action=stop"});
}

TEST_F(FinishMeeting, FailureIsToldInTheLanguageOfTheMoment) {
    world_.service().app.set_language("es");
    world_.script({{"/api/sessions/current/stop", {{"status", 500}, {"json", Json::object()}}}});
    world_.click("tray-stop");
    ASSERT_TRUE(testing::wait_until([&] { return !world_.backend().dialogs().empty(); }, 30s));
    EXPECT_EQ(world_.backend().dialogs().back().dialog.message, "No se pudo finalizar la reunión. Inténtalo de nuevo.");
}

TEST_F(FinishMeeting, QuittingWhileTheStopWaitsEndsTheApplicationAndAbandonsTheWorker) {
    world_.script({{"/api/sessions/current/stop", {{"fail", "hang"}}}});
    world_.click("tray-stop");
    ASSERT_TRUE(testing::wait_until(
        [&] { return count(world_.requests(), "POST /api/sessions/current/stop") == 1; }, 15s));
    world_.click("tray-quit");
    EXPECT_TRUE(testing::wait_until([&] { return !world_.backend().loop_running(); }, 10s));
    // Only the worker is left (the overlay's closing at exit asked for a refresh, which finds no icon).
    EXPECT_TRUE(testing::wait_until([] { return running_threads() == 1; }, 15s));

    world_.script(Json::object());  // the answer never comes; the worker finds the application gone
    EXPECT_TRUE(TrayWorld::wait_for_threads());
    EXPECT_TRUE(world_.backend().dialogs().empty());
    EXPECT_TRUE(world_.usage().empty());
}

}  // namespace
}  // namespace orlavo::tray

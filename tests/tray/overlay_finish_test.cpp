// The overlay page's command overlay_finish through the real dispatcher and origin guard, against the
// stand-in service's answers.
#include <gtest/gtest.h>

#include "tray/support/tray_world.hpp"

namespace orlavo::tray {
namespace {

using framework::Json;
using testing::TrayWorld;
using testing::Service;
using namespace std::chrono_literals;

// The English failure text, compared exactly with the command's error.
const std::string kFailed = "Could not end the meeting. Try again.";

struct FinishCase {
    const char* name;
    Json answer;                           // scripted answer to the stop; null: the service's own
    // The command's answer: null on success, the failure text otherwise.
    framework::Result<Json> result;
    bool closes;                           // overlay closed and main shown
    std::optional<std::string> navigation;  // the "ui-navigate" payload
    bool recorded;                         // "overlay_meeting_finished"
};

// Scripts a status-200 answer whose JSON carries the given id as any JSON type, so a non-string id
// can be tried.
Json stopped_with(Json id) { return {{"status", 200}, {"json", {{"id", std::move(id)}}}}; }

TEST(OverlayFinish, AnswerDecidesWhatCloses) {
    const std::string id128(128, 'a');
    // The status decides whether the overlay closes: 200 and 409 close it, while 500, 201 and no
    // answer keep it open and return kFailed. Only 200 records usage. An id leads to navigation
    // only when it passes the session-id rule, so a 129-character id, a slash, an empty id or a
    // number still close the overlay but navigate nowhere.
    const std::vector<FinishCase> cases = {
        {"the service's own stop", nullptr, nullptr, true, "session", true},
        {"id of 128 characters", stopped_with(id128), nullptr, true, "/session/" + id128, true},
        {"id of 129 characters", stopped_with(std::string(129, 'a')), nullptr, true, std::nullopt, true},
        {"id with a slash", stopped_with("a/b"), nullptr, true, std::nullopt, true},
        {"empty id", stopped_with(""), nullptr, true, std::nullopt, true},
        {"id as a number", stopped_with(42), nullptr, true, std::nullopt, true},
        {"no id", Json{{"status", 200}, {"json", Json::object()}}, nullptr, true, std::nullopt, true},
        {"200 without JSON", Json{{"status", 200}, {"body", "saved"}}, nullptr, true, std::nullopt, true},
        {"409", Json{{"status", 409}, {"json", {{"error", "no session is active"}}}}, nullptr, true, std::nullopt,
         false},
        {"500", Json{{"status", 500}, {"json", Json::object()}}, std::unexpected(kFailed), false, std::nullopt, false},
        {"201", Json{{"status", 201}, {"json", {{"id", "x"}}}}, std::unexpected(kFailed), false, std::nullopt, false},
        {"no answer", Json{{"fail", "close"}}, std::unexpected(kFailed), false, std::nullopt, false},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case keeps windows, usage and navigations from leaking between
        // cases.
        TrayWorld world;
        // A real session is started first, so the unscripted case has a session id to navigate to.
        auto started = world.service().control("POST", "/api/sessions", Json::object());
        ASSERT_TRUE(started && started->status == 201);
        const std::string session = started->body["id"].get<std::string>();
        // A null answer leaves the stop unscripted, so the service ends the session it just
        // started.
        if (!c.answer.is_null()) world.script({{"/api/sessions/current/stop", c.answer}});
        world.service().app.open_window("overlay", world.page_url("/overlay.html"));
        // Hiding the main window makes the visible check below prove that closing the overlay
        // showed it.
        ASSERT_TRUE(world.app().get_window("main")->hide());

        EXPECT_EQ(world.backend().call("overlay", "overlay_finish", Json::object(), 30s), c.result);
        EXPECT_EQ(world.backend().window("overlay")->destroyed, c.closes);
        EXPECT_EQ(world.backend().window("main")->visible, c.closes);
        std::vector<Json> navigations;
        // The marker "session" stands for the id returned at run time, which a static table cannot
        // hold.
        if (c.navigation) navigations.emplace_back(*c.navigation == "session" ? "/session/" + session : *c.navigation);
        // The event reaches the page through the event loop, after the command's answer.
        testing::wait_until([&] { return world.navigations() == navigations; }, 15s);
        EXPECT_EQ(world.navigations(), navigations);
        EXPECT_EQ(world.usage(), c.recorded ? std::vector<std::string>{"overlay_meeting_finished"}
                                            : std::vector<std::string>{});
    }
}

TEST(OverlayFinish, FailureTextFollowsTheLanguage) {
    // With Service::absent the stop gets no answer, so the command fails, and with "es" the
    // failure text is in Spanish.
    TrayWorld world(Service::absent, "es");
    world.service().app.open_window("overlay", world.page_url("/overlay.html"));
    EXPECT_EQ(world.backend().call("overlay", "overlay_finish", Json::object(), 30s),
              framework::Result<Json>(std::unexpected(std::string("No se pudo finalizar la reunión. Inténtalo de nuevo."))));
    EXPECT_FALSE(world.backend().window("overlay")->destroyed);
}

TEST(OverlayFinish, MainWindowIsRefusedBeforeAnythingIsAsked) {
    TrayWorld world;
    // An empty script plus the empty request list below show that the origin check refused the
    // call before any request went out.
    world.script(Json::object());
    world.service().app.open_window("overlay", world.page_url("/overlay.html"));
    EXPECT_EQ(world.backend().call("main", "overlay_finish", Json::object(), 30s),
              framework::Result<Json>(std::unexpected(std::string("Unauthorized origin."))));
    EXPECT_TRUE(world.requests().empty());
    EXPECT_FALSE(world.backend().window("overlay")->destroyed);
}

}  // namespace
}  // namespace orlavo::tray

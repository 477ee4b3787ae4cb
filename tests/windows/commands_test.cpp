// The five window commands through the real dispatcher and guard: what each does for the page that may call
// it, and that bad input or the wrong page gets exactly its answer and changes nothing.

#include <gtest/gtest.h>

#include "main/check_origin.hpp"
#include "windows/main_window.hpp"
#include "windows/support/windows_world.hpp"

namespace orlavo::windows {
namespace {

using framework::Json;
using framework::Result;
using testing::WindowsWorld;

const Result<Json> kRefused = std::unexpected(std::string(main::kRefusalEnglish));

// What a command could change, read back from the backend.
struct Observed {
    std::vector<std::string> live;
    bool pinned = false;
    int drags = 0;
    bool main_visible = false;
    int main_shows = 0;
    std::size_t main_events = 0;

    bool operator==(const Observed&) const = default;
};

Observed observe(WindowsWorld& world) {
    EXPECT_TRUE(world.backend().sync());
    Observed out;
    out.live = world.backend().live_labels();
    if (auto overlay = world.backend().window("overlay")) {
        out.pinned = overlay->always_on_top;
        out.drags = overlay->drag_count;
    }
    if (auto main_window = world.backend().window("main")) {
        out.main_visible = main_window->visible;
        out.main_shows = main_window->show_count;
        out.main_events = main_window->events.size();
    }
    return out;
}

TEST(WindowCommands, BadInputOrTheWrongPageGetsItsAnswerAndChangesNothing) {
    struct Case {
        const char* caller;
        const char* command;
        Json arguments;
        Result<Json> answer;
    };
    const std::vector<Case> cases = {
        {"overlay", "toggle_overlay", Json::object(), Json(nullptr)},
        {"overlay", "toggle_overlay", {{"open", true}}, Json(nullptr)},
        {"main", "overlay_start_dragging", Json::object(), kRefused},
        {"main", "overlay_open_app", Json::object(), kRefused},
        {"main", "overlay_set_pinned", {{"pinned", false}}, kRefused},
        {"overlay", "overlay_set_pinned", {{"pinned", "yes"}}, kRefused},
        {"overlay", "overlay_set_pinned", {{"pinned", "false"}}, kRefused},
        {"overlay", "overlay_set_pinned", {{"pinned", 0}}, kRefused},
        {"overlay", "overlay_set_pinned", {{"pinned", nullptr}}, kRefused},
        {"overlay", "overlay_set_pinned", {{"pinned", Json::array({false})}}, kRefused},
        {"overlay", "overlay_set_pinned", {{"Pinned", false}}, kRefused},
        {"overlay", "overlay_set_pinned", Json::object(), kRefused},
        {"overlay", "overlay_set_pinned", Json::array({false}), kRefused},
        {"overlay", "overlay_set_pinned", Json(false), kRefused},
    };
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    const Observed before = observe(world);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caller) + " " + c.command + " " + c.arguments.dump());
        EXPECT_EQ(world.call(c.caller, c.command, c.arguments), c.answer);
        EXPECT_EQ(observe(world), before);
    }
}

TEST(WindowCommands, PagesOnTheWrongPathAreRefusedAndChangeNothing) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    // The main window showing the overlay's page, and the overlay showing another page of the service.
    world.app().show("main", "http://127.0.0.1:18787/overlay.html");
    world.app().show("overlay", "http://127.0.0.1:18787/index.html");
    const Observed before = observe(world);
    EXPECT_EQ(world.call("main", "toggle_overlay"), Json(nullptr));
    EXPECT_EQ(world.call("main", "overlay_close"), Json(nullptr));
    EXPECT_EQ(world.call("overlay", "overlay_close"), Json(nullptr));
    EXPECT_EQ(world.call("overlay", "overlay_start_dragging"), kRefused);
    EXPECT_EQ(world.call("overlay", "overlay_open_app"), kRefused);
    EXPECT_EQ(world.call("overlay", "overlay_set_pinned", {{"pinned", false}}), kRefused);
    EXPECT_EQ(observe(world), before);
}

TEST(WindowCommands, RefusalsFollowTheLanguage) {
    testing::WindowsWorldOptions options;
    options.language = "es";
    WindowsWorld world(options);
    ASSERT_TRUE(world.open_overlay());
    const Result<Json> refused = std::unexpected(std::string(main::kRefusalSpanish));
    EXPECT_EQ(world.call("overlay", "overlay_set_pinned", {{"pinned", "yes"}}), refused);
    EXPECT_EQ(world.call("main", "overlay_set_pinned", {{"pinned", true}}), refused);
    EXPECT_EQ(world.call("main", "overlay_start_dragging"), refused);
}

TEST(WindowCommands, SetPinnedAnswersTheOverlaysStateAfterTheChange) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    EXPECT_EQ(world.call("overlay", "overlay_set_pinned", {{"pinned", false}}), Json(false));
    EXPECT_FALSE(world.backend().window("overlay")->always_on_top);
    EXPECT_EQ(world.call("overlay", "overlay_set_pinned", {{"pinned", false}}), Json(false));
    EXPECT_EQ(world.call("overlay", "overlay_set_pinned", {{"pinned", true}, {"extra", 1}}), Json(true));
    EXPECT_TRUE(world.backend().window("overlay")->always_on_top);
}

TEST(WindowCommands, StartDraggingMovesTheCallingWindow) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    EXPECT_EQ(world.call("overlay", "overlay_start_dragging"), Json(nullptr));
    EXPECT_EQ(world.backend().window("overlay")->drag_count, 1);
    EXPECT_EQ(world.backend().window("main")->drag_count, 0);
}

TEST(WindowCommands, OpenAppBringsTheMainWindowBackOnItsLivePage) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    EXPECT_EQ(world.call("overlay", "overlay_open_app"), Json(nullptr));
    ASSERT_TRUE(world.backend().sync());
    auto main_window = world.backend().window("main");
    EXPECT_TRUE(main_window->visible);
    EXPECT_EQ(main_window->unminimize_count, 1);
    EXPECT_TRUE(main_window->focused);
    ASSERT_FALSE(main_window->events.empty());
    EXPECT_EQ(main_window->events.back().event, "ui-navigate");
    EXPECT_EQ(main_window->events.back().payload, Json("/live"));
    const auto overlay = world.backend().window("overlay");
    ASSERT_TRUE(overlay);
    for (const auto& delivered : overlay->events) EXPECT_NE(delivered.event, "ui-navigate");
}

TEST(WindowCommands, TheMainPageTogglesAndEitherPageCloses) {
    WindowsWorld world;
    EXPECT_EQ(world.call("main", "toggle_overlay"), Json(nullptr));
    ASSERT_TRUE(world.wait_for_states("main", 1));
    EXPECT_EQ(world.call("main", "toggle_overlay"), Json(nullptr));
    ASSERT_TRUE(world.wait_for_states("main", 2));
    EXPECT_EQ(world.call("main", "overlay_close"), Json(nullptr));  // nothing to close
    EXPECT_EQ(world.overlay_states("main"), (std::vector<Json>{true, false}));
}

TEST(MainWindow, CloseButtonHidesItAndShowBringsItBack) {
    WindowsWorld world;
    ASSERT_TRUE(world.handle().get_window("main")->show());
    ASSERT_TRUE(world.handle().get_window("main")->minimize());
    ASSERT_TRUE(world.backend().user_close("main"));
    ASSERT_TRUE(world.backend().sync());
    auto main_window = world.backend().window("main");
    EXPECT_FALSE(main_window->destroyed);
    EXPECT_FALSE(main_window->visible);
    EXPECT_EQ(main_window->hide_count, 1);

    show_main_window(world.handle());
    ASSERT_TRUE(world.backend().sync());
    main_window = world.backend().window("main");
    EXPECT_TRUE(main_window->visible);
    EXPECT_FALSE(main_window->minimized);
    EXPECT_EQ(main_window->unminimize_count, 1);
    EXPECT_TRUE(main_window->focused);
}

}  // namespace
}  // namespace orlavo::windows

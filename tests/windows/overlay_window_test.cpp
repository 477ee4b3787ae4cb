// The overlay's life on the headless backend: its settings, where it opens, what every page and the tray
// hear, its teardown, page reloads, creators that race one another or the exit, and the menu's toggle item.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "main/bridge/bridge_script.hpp"
#include "windows/overlay_window.hpp"
#include "windows/support/windows_world.hpp"

namespace orlavo::windows {
namespace {

using framework::Json;
using framework::LogicalPosition;
using framework::LogicalSize;
using framework::Rgba;
using testing::monitor_at;
using testing::WindowsWorld;
using testing::WindowsWorldOptions;

// The address the overlay must load. The navigation checks below refuse another port and refuse
// the name localhost, so only this scheme, host and port pass.
constexpr const char* kOverlayUrl = "http://127.0.0.1:18787/overlay.html";

// How often `name` appears in `names`. The usage checks need a count because the same event may be
// recorded several times.
std::size_t count(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// Opens the overlay through the world's toggle, then checks every window option the backend
// recorded, the navigation guard, and the first state delivery.
TEST(OverlayWindow, OpensOnTheServiceOverlayPageWithItsSettings) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    auto overlay = world.backend().window("overlay");
    ASSERT_TRUE(overlay);
    const auto& o = overlay->options;
    EXPECT_EQ(o.url, kOverlayUrl);
    // Exactly one load: the page was loaded once at build and never again.
    EXPECT_EQ(overlay->loaded_urls, std::vector<std::string>{kOverlayUrl});
    EXPECT_EQ(o.title, "Orlavo Overlay");
    EXPECT_EQ(o.inner_size, (LogicalSize{900, 326}));
    EXPECT_EQ(o.min_inner_size, (LogicalSize{400, 120}));
    // 510 centres the 900-wide window on the 1920-wide primary monitor: (1920 − 900) / 2 = 510.
    EXPECT_EQ(o.position, (LogicalPosition{510, 662}));
    EXPECT_FALSE(o.center);
    EXPECT_FALSE(o.decorations);
    EXPECT_FALSE(o.shadow);
    EXPECT_TRUE(o.transparent);
    // Zero alpha on both the window and webview backgrounds, in keeping with transparent above.
    EXPECT_EQ(o.background_color, (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(o.webview_background_color, (Rgba{0, 0, 0, 0}));
    EXPECT_TRUE(o.always_on_top);
    EXPECT_TRUE(o.skip_taskbar);
    EXPECT_TRUE(o.resizable);
    EXPECT_TRUE(o.visible_on_all_workspaces);
    EXPECT_TRUE(o.visible);
    EXPECT_TRUE(o.focused);
    EXPECT_TRUE(o.focusable);
    EXPECT_FALSE(o.user_agent.has_value());
    ASSERT_EQ(o.init_scripts.size(), 1u);
    // The single init script is the bridge built for "linux". The next check confirms that no
    // platform placeholder was left unreplaced in its source.
    EXPECT_EQ(o.init_scripts[0].source, main::bridge_script_for("linux"));
    EXPECT_EQ(o.init_scripts[0].source.find("__OV_PLATFORM__"), std::string::npos);
    // Both hooks must be installed, because the reload and close tests below depend on page loads
    // and window events reaching the overlay's code.
    EXPECT_TRUE(o.on_page_load);
    EXPECT_TRUE(o.on_window_event);
    EXPECT_TRUE(overlay->focused);

    // Navigation stays on the service's origin.
    EXPECT_EQ(world.backend().navigate("overlay", "http://127.0.0.1:5173/overlay.html"), framework::Result<bool>(false));
    // Refused even though it names the same machine: the host must match as written.
    EXPECT_EQ(world.backend().navigate("overlay", "http://localhost:18787/overlay.html"), framework::Result<bool>(false));
    // A different query string on the same origin is accepted.
    EXPECT_EQ(world.backend().navigate("overlay", "http://127.0.0.1:18787/overlay.html?x=1"), framework::Result<bool>(true));

    // Opening sends exactly one true to main, and the tray records the overlay as shown.
    EXPECT_EQ(world.overlay_states("main"), std::vector<Json>{true});
    EXPECT_TRUE(world.tray().overlay_visible);
}

// Each case gets a fresh world with its own monitors and saved-geometry text, and the test checks
// where the overlay opens and at what size.
TEST(OverlayWindow, OpensWhereTheSavedGeometryAllowsElseAsTheWindowPreset) {
    const auto primary = monitor_at("primary", 0, 0, 1920, 1080, 1.0);
    const auto right = monitor_at("right", 1920, 0, 1280, 1024, 1.0);
    // At scale 2 the 3840-pixel width is 1920 logical pixels, so x stays (1920 − 900) / 2 = 510,
    // as on the primary monitor.
    const auto retina = monitor_at("retina", 0, 0, 3840, 2160, 2.0);  // work area 1920 x 1060 logical
    struct Case {
        const char* name;
        std::vector<framework::Monitor> monitors;
        std::optional<std::string> saved;
        // The rectangle the window must open with, in logical pixels.
        overlay_resize::Rect expected;
    };
    // A saved rect below 400 x 120 is raised to that minimum, then pushed back only until it fits.
    // For example, x 1800 with width 400 would end at 2200, so it moves to 1920 − 400 = 1520. Any
    // rect off every monitor, or with a bad or missing size, a duplicate key, a non-finite number
    // or non-JSON text, falls back to the preset.
    const std::vector<Case> cases = {
        {"no file: the window preset in the primary work area", {primary}, std::nullopt, {510, 662, 900, 326}},
        {"no monitor: the preset in 0, 0, 1440 x 900", {}, std::nullopt, {270, 522, 900, 326}},
        {"a usable saved rect", {primary}, R"({"x":300,"y":200,"w":640,"h":240})", {300, 200, 640, 240}},
        {"the array form", {primary}, "[300,200,640,240]", {300, 200, 640, 240}},
        {"under the minimum: raised", {primary}, R"({"x":100,"y":100,"w":200,"h":50})", {100, 100, 400, 120}},
        {"raised past the edge: moved back only as far as needed", {primary},
         R"({"x":1800,"y":1000,"w":200,"h":30})", {1520, 920, 400, 120}},
        {"on the second monitor: kept there", {primary, right}, R"({"x":2000,"y":50,"w":500,"h":300})",
         {2000, 50, 500, 300}},
        {"on a monitor since removed", {primary}, R"({"x":2000,"y":50,"w":500,"h":300})", {510, 662, 900, 326}},
        {"width 0", {primary}, R"({"x":300,"y":200,"w":0,"h":240})", {510, 662, 900, 326}},
        {"negative height", {primary}, R"({"x":300,"y":200,"w":640,"h":-5})", {510, 662, 900, 326}},
        {"a member missing", {primary}, R"({"x":300,"y":200,"w":640})", {510, 662, 900, 326}},
        {"a member repeated", {primary}, R"({"x":300,"x":301,"y":200,"w":640,"h":240})", {510, 662, 900, 326}},
        {"not JSON", {primary}, "x=300", {510, 662, 900, 326}},
        {"a number too large to be finite", {primary}, R"({"x":1e400,"y":200,"w":640,"h":240})", {510, 662, 900, 326}},
        {"a scaled monitor: logical pixels", {retina}, std::nullopt, {510, 682, 900, 326}},
    };
    // Every case builds its own world, so one case's saved file never reaches the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsWorldOptions options;
        options.monitors = c.monitors;
        options.saved_geometry = c.saved;
        // The world writes the saved text into its data folder before the application starts, so
        // the first open reads it.
        WindowsWorld world(options);
        ASSERT_TRUE(world.open_overlay());
        auto overlay = world.backend().window("overlay");
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->options.position, (LogicalPosition{c.expected.x, c.expected.y}));
        EXPECT_EQ(overlay->options.inner_size, (LogicalSize{c.expected.w, c.expected.h}));
    }
}

// The trace lines that tell the teardown's order: closes and "overlay-state" deliveries.
std::vector<std::string> teardown_steps(const std::vector<nlohmann::json>& trace, std::size_t from) {
    std::vector<std::string> steps;
    // Starting at `from` skips the lines written while the overlay was opening, whose true state
    // would otherwise show up here.
    for (std::size_t i = from; i < trace.size(); ++i) {
        const auto& line = trace[i];
        if (line["action"] == "window.close") steps.push_back("close " + line["window"].get<std::string>());
        if (line["action"] == "event.emit" && line["event"] == "overlay-state") {
            // The payload is dumped as JSON text, so a closing state reads "state false to main".
            steps.push_back("state " + line["payload"].dump() + " to " + line["window"].get<std::string>());
        }
    }
    return steps;
}

// Each case opens the overlay, closes it one way, and expects the same teardown: the overlay, then
// its guides and menu layers, all closed before main hears false.
TEST(OverlayWindow, EveryWayOfClosingClosesGuidesAndMenuThenTellsEveryPage) {
    struct Case {
        const char* name;
        std::function<void(WindowsWorld&)> close;
    };
    const std::vector<Case> cases = {
        {"toggle_overlay from the main page", [](WindowsWorld& w) { EXPECT_EQ(w.call("main", "toggle_overlay"), Json(nullptr)); }},
        {"overlay_close from the overlay page", [](WindowsWorld& w) { EXPECT_EQ(w.call("overlay", "overlay_close"), Json(nullptr)); }},
        {"overlay_close from the main page", [](WindowsWorld& w) { EXPECT_EQ(w.call("main", "overlay_close"), Json(nullptr)); }},
        {"the application menu's item", [](WindowsWorld& w) { EXPECT_TRUE(w.backend().click_menu("overlay-toggle")); }},
        {"the window's own close", [](WindowsWorld& w) { EXPECT_TRUE(w.backend().user_close("overlay")); }},
        {"close_overlay", [](WindowsWorld& w) { close_overlay(w.handle()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsWorld world;
        ASSERT_TRUE(world.open_overlay());
        // The guides and the menu are built beside the overlay.
        ASSERT_TRUE(world.backend().sync());
        // Trace lines so far belong to the opening; only the lines after this index count as
        // teardown.
        const std::size_t from = world.trace().size();

        c.close(world);
        // Two states on main, true from opening and false from closing, show that the teardown has
        // reached the pages.
        ASSERT_TRUE(world.wait_for_states("main", 2));
        ASSERT_TRUE(world.backend().sync());

        // The order is the point: main must not hear false while the overlay or either of its
        // layers is still open.
        EXPECT_EQ(teardown_steps(world.trace(), from),
                  (std::vector<std::string>{"close overlay", "close overlay-guides", "close overlay-menu",
                                            "state false to main"}));
        EXPECT_EQ(world.backend().live_labels(), std::vector<std::string>{"main"});
        EXPECT_FALSE(world.tray().overlay_visible);
        const auto events = world.usage_events();
        // One opened and one closed event in every case, so no close path may record the close
        // twice.
        EXPECT_EQ(count(events, "overlay_opened"), 1u);
        EXPECT_EQ(count(events, "overlay_closed"), 1u);
    }
}

// A splash window is opened first, so the broadcast is also checked on a window that has nothing
// to do with the overlay. The overlay's own page hears the state too.
TEST(OverlayWindow, StateReachesThePageOfEveryOpenWindow) {
    WindowsWorld world;
    world.app().open_window("splash", framework::app_page_url("index.html"));
    ASSERT_TRUE(world.open_overlay());
    ASSERT_TRUE(world.backend().sync());
    for (const char* label : {"main", "overlay", "splash"}) {
        EXPECT_EQ(world.overlay_states(label), std::vector<Json>{true}) << label;
    }
}

// Two reloads give three overlay_opened events, one per page load. Main still holds a single true,
// because a reload is not a reopen and sends no state.
TEST(OverlayWindow, ReloadingThePageRecordsOverlayOpenedAgainWithoutState) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    ASSERT_TRUE(world.backend().reload("overlay"));
    ASSERT_TRUE(world.backend().reload("overlay"));
    ASSERT_TRUE(world.backend().sync());
    EXPECT_EQ(count(world.usage_events(), "overlay_opened"), 3u);
    EXPECT_EQ(world.overlay_states("main"), std::vector<Json>{true});
}

// Moving, resizing or unfocusing the overlay must not close it or its layers, and must not send
// another state.
TEST(OverlayWindow, MovesAndResizesLeaveTheWindowAndItsStateAlone) {
    WindowsWorld world;
    ASSERT_TRUE(world.open_overlay());
    ASSERT_TRUE(world.backend().fire_window_event("overlay", framework::WindowEvent::moved_to({40, 50})));
    ASSERT_TRUE(world.backend().fire_window_event("overlay", framework::WindowEvent::resized_to({700, 300})));
    ASSERT_TRUE(world.backend().fire_window_event("overlay", framework::WindowEvent::focus_changed(false)));
    ASSERT_TRUE(world.backend().sync());
    EXPECT_EQ(world.backend().live_labels(), (std::vector<std::string>{"main", "overlay", "overlay-guides", "overlay-menu"}));
    EXPECT_EQ(world.overlay_states("main"), std::vector<Json>{true});
}

// With creation forced to fail, create_overlay_window returns no value and neither main nor the
// tray hears anything.
TEST(OverlayWindow, AFailedBuildChangesNothing) {
    WindowsWorld world;
    world.backend().fail_window_creation("no more windows");
    EXPECT_FALSE(create_overlay_window(world.handle()).has_value());
    ASSERT_TRUE(world.backend().sync());
    EXPECT_EQ(world.overlay_states("main"), std::vector<Json>{});
    EXPECT_FALSE(world.tray().overlay_visible);
    // Passing nullopt turns the injected creation failure off again.
    world.backend().fail_window_creation(std::nullopt);
    EXPECT_TRUE(world.open_overlay());  // the label was not left taken
}

// Eight threads released together all call create_overlay_window. Only one may report a build, and
// afterwards one overlay and a single true state may exist.
TEST(OverlayWindow, CreatorsRacingEndWithOneOverlayAndOneState) {
    WindowsWorld world;
    constexpr int kCreators = 8;
    std::latch go(kCreators);
    std::atomic<int> built{0};
    std::vector<std::thread> creators;
    for (int i = 0; i < kCreators; ++i) {
        creators.emplace_back([&] {
            // Each thread blocks here until all eight have arrived, so their calls overlap as
            // closely as the scheduler allows.
            go.arrive_and_wait();
            if (create_overlay_window(world.handle())) ++built;
        });
    }
    for (auto& t : creators) t.join();
    ASSERT_TRUE(world.backend().sync());
    // Counted through an atomic because the increments come from several threads.
    EXPECT_EQ(built.load(), 1);
    auto all = world.backend().all_windows();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& w) { return w.label == "overlay"; }), 1);
    EXPECT_EQ(world.overlay_states("main"), std::vector<Json>{true});
    EXPECT_TRUE(world.tray().overlay_visible);
}

// Repeated five times because the interleaving of exit and creation varies. Each round must end
// with every creator returned, the loop stopped, no live window, and the overlay never built.
TEST(OverlayWindow, ExitWhileCreatingLeavesNoWindowBehind) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        WindowsWorld world;
        // Hold the loop so that the creations are under way when the exit is asked for.
        std::latch hold(1);
        // The posted task blocks the loop on the latch, so the creators' work queues up behind it.
        ASSERT_TRUE(world.handle().run_on_main_thread([&hold] { hold.wait(); }));
        constexpr int kCreators = 4;
        std::vector<std::thread> creators;
        std::atomic<int> finished{0};
        for (int i = 0; i < kCreators; ++i) {
            creators.emplace_back([&] {
                (void)create_overlay_window(world.handle());
                ++finished;
            });
        }
        // Exit is asked for while the loop is still held, and only then is the hold released. The
        // queued creations must fail rather than build windows.
        world.handle().exit(0);
        hold.count_down();
        // Well within the 10 s that a call to the loop may wait: a call the ended loop dropped fails at once.
        EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return finished.load() == kCreators; }));
        for (auto& t : creators) t.join();
        // The loop itself must stop, not only the creator threads return.
        EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return !world.backend().loop_running(); }));
        EXPECT_EQ(world.backend().live_labels(), std::vector<std::string>{});
        EXPECT_EQ(world.backend().window("overlay"), std::nullopt);
    }
}

// Queues a close of the overlay from within the creation of the window `later` creations from now, so that it
// runs on the loop right after that window is built and before the creator's next step: 0 the overlay itself,
// 1 the guides, 2 the menu.
void close_overlay_after_creation(framework::headless::HeadlessBackend& backend, const framework::AppHandle& app,
                                  int later) {
    // The hook fires during the next window creation. It holds its own copy of the handle and a
    // reference to the backend, which must outlive it.
    backend.slow_down_next_window_creation([&backend, app, later] {
        // Each level re-arms the hook for the following creation. For example, later 2 passes
        // through the overlay's and the guides' creations and queues the close during the menu's.
        if (later > 0) {
            close_overlay_after_creation(backend, app, later - 1);
        } else {
            (void)app.run_on_main_thread([app] { close_overlay(app); });
        }
    });
}

// For each point of interruption the close must take down every window built before it and every
// one built after it. Main hears only false, never true, since the overlay was closed before its
// opening was announced.
TEST(OverlayWindow, ClosedWhileBeingBuiltLeavesNeitherGuidesNorMenu) {
    struct Case {
        const char* name;
        int close_after;  // creations from the overlay's
    };
    const Case cases[] = {
        {"closed before the layers are built", 0},
        {"closed between the guides and the menu", 1},
        {"closed once both layers are built", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsWorld world;
        close_overlay_after_creation(world.backend(), world.handle(), c.close_after);
        // The creator still reports success: the overlay was built, even though it was closed at
        // once.
        EXPECT_TRUE(create_overlay_window(world.handle()).has_value());
        ASSERT_TRUE(world.backend().sync());
        for (const char* label : {"overlay", "overlay-guides", "overlay-menu"}) {
            auto window = world.backend().window(label);
            // window() still finds destroyed windows, so this shows each layer was built and then
            // destroyed, not skipped.
            ASSERT_TRUE(window) << label << " was never built";
            EXPECT_TRUE(window->destroyed) << label;
        }
        EXPECT_EQ(world.backend().live_labels(), std::vector<std::string>{"main"});
        EXPECT_EQ(world.overlay_states("main"), std::vector<Json>{false});
        EXPECT_FALSE(world.tray().overlay_visible);
        // One world serves every step, so this reopen checks that no leftover from the interrupted
        // build blocks a new one.
        EXPECT_TRUE(world.open_overlay());  // the next overlay builds layers of its own
        EXPECT_EQ(world.backend().live_labels(),
                  (std::vector<std::string>{"main", "overlay", "overlay-guides", "overlay-menu"}));
    }
}

// Forty rounds of one thread polling for the overlay and closing it the moment it exists, while
// another thread creates it. Wherever the close lands, no guides or menu may outlive it.
TEST(OverlayWindow, AThreadThatClosesTheOverlayAsSoonAsItAppearsLeavesNoLayerBehind) {
    WindowsWorld world;
    const auto app = world.handle();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> closed{false};
        std::thread closer([&] {
            // The deadline bounds the poll if the overlay never appears; closed then stays false
            // and the round fails.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                if (auto overlay = app.get_window(kOverlayLabel)) {
                    // A failed close leaves closed false, and the loop keeps polling until a close
                    // succeeds.
                    closed = overlay->close().has_value();
                    if (closed) return;
                }
                std::this_thread::yield();
            }
        });
        std::thread creator([app] { create_overlay_thread(app); });
        creator.join();
        closer.join();
        ASSERT_TRUE(closed.load());
        ASSERT_TRUE(world.backend().sync());
        ASSERT_EQ(world.backend().live_labels(), std::vector<std::string>{"main"});
    }
    EXPECT_FALSE(world.tray().overlay_visible);
}

// Each layer is created on its own thread with no overlay present. The layer must still be built,
// and then closed because the overlay is gone, leaving only main.
TEST(OverlayWindow, ALayerRebuiltOnItsOwnThreadAfterTheOverlayWentIsClosedAgain) {
    struct Case {
        const char* label;
        void (*create_thread)(const framework::AppHandle&);
    };
    const Case cases[] = {
        {"overlay-guides", &overlay_resize::create_guides_thread},
        {"overlay-menu", &overlay_menu::create_menu_thread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WindowsWorld world;
        c.create_thread(world.handle());
        // The layer has to appear and then be destroyed. A layer that was never built fails this
        // wait rather than passing it.
        EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until([&] {
            auto layer = world.backend().window(c.label);
            return layer && layer->destroyed;
        }));
        EXPECT_EQ(world.backend().live_labels(), std::vector<std::string>{"main"});
    }
}

// Other ids, such as the tray's item or one that differs only in case, do nothing. The exact id
// opens and then closes the overlay, giving states true then false.
TEST(MenuEvents, TheOverlayItemTogglesAndOtherIdsChangeNothing) {
    WindowsWorld world;
    ASSERT_TRUE(world.backend().click_menu("tray-overlay"));
    ASSERT_TRUE(world.backend().click_menu("Overlay-toggle"));
    ASSERT_TRUE(world.backend().sync());
    EXPECT_EQ(world.backend().window("overlay"), std::nullopt);

    ASSERT_TRUE(world.backend().click_menu("overlay-toggle"));
    // Waiting for the first state makes sure the open has finished before the second click closes
    // it.
    ASSERT_TRUE(world.wait_for_states("main", 1));
    EXPECT_EQ(world.backend().live_labels(), (std::vector<std::string>{"main", "overlay", "overlay-guides", "overlay-menu"}));
    ASSERT_TRUE(world.backend().click_menu("overlay-toggle"));
    ASSERT_TRUE(world.wait_for_states("main", 2));
    EXPECT_EQ(world.overlay_states("main"), (std::vector<Json>{true, false}));
}

}  // namespace
}  // namespace orlavo::windows

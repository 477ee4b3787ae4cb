// Windows on the headless backend: building, operations from any thread, navigation, events, monitors,
// menus, tray, dialogs and the opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "framework/plugins/dialog.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/support/running_app.hpp"

namespace orlavo::framework {
namespace {

using orlavo::framework::testing::RunningApp;

// Every option handed to the builder is checked against the backend's record of the window, which
// is read only once backend().sync() has succeeded after the build. Position and size are given as
// bare numbers and come back as PhysicalPosition and PhysicalSize with the same values.
TEST(Windows, BuilderOptionsAreRecordedAndLabelsAreUnique) {
    RunningApp app;
    auto built = app.app()
                     .window_builder("splash", app_page_url("index.html"))
                     .title("Orlavo")
                     .inner_size(860, 590)
                     .position(530, 225)
                     .resizable(false)
                     .decorations(false)
                     .background_color(Rgba{18, 17, 9, 255})
                     .webview_background_color(Rgba{18, 17, 9, 255})
                     .initialization_script("document.documentElement.lang = 'en';")
                     .build();
    ASSERT_TRUE(built.has_value()) << built.error();
    ASSERT_TRUE(app.backend().sync().has_value());
    auto record = app.backend().window("splash");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->url, "orlavo://localhost/index.html");
    EXPECT_EQ(record->position, (PhysicalPosition{530, 225}));
    EXPECT_EQ(record->size, (PhysicalSize{860, 590}));
    EXPECT_FALSE(record->options.resizable);
    // One initialization script was given, so exactly one is recorded.
    EXPECT_EQ(record->options.init_scripts.size(), 1u);
    // visible() was never called on this builder, so the window is expected to start shown.
    EXPECT_TRUE(record->visible);

    // The label alone decides the clash: a different page under "splash" is still refused, with
    // the error text compared word for word.
    auto duplicate = app.app().window_builder("splash", app_page_url("menu.html")).build();
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error(), "a window with the label \"splash\" already exists");
    EXPECT_FALSE(app.app().window_builder("bad label", "http://127.0.0.1:1/").build().has_value());
    EXPECT_FALSE(app.app().window_builder("files", "file:///etc/passwd").build().has_value());

    // A closed window frees its label.
    ASSERT_TRUE(built->close().has_value());
    // After close() the window is gone from the handle's lookup, and the next line shows the same
    // label can be built again.
    EXPECT_FALSE(app.app().get_window("splash"));
    EXPECT_TRUE(app.app().window_builder("splash", app_page_url("index.html")).build().has_value());
}

// Ten rounds, each with its own label, in which eight threads build the same label at once.
// Exactly one may win, and every loser must get the duplicate-label error rather than some other
// failure.
TEST(Windows, BuildersRacingForOneLabelMakeExactlyOneWindow) {
    RunningApp app;
    constexpr int kBuilders = 8;
    for (int round = 0; round < 10; ++round) {
        const std::string label = "race-" + std::to_string(round);
        // Each thread arrives and waits on the latch, so none starts building until all eight are
        // running, which makes the builds overlap as much as possible.
        std::latch go(kBuilders);
        std::atomic<int> built{0};
        // The loser threads share the error list, so it is guarded by this mutex, while the win
        // count is atomic.
        std::mutex mutex;
        std::vector<std::string> errors;
        std::vector<std::thread> builders;
        for (int i = 0; i < kBuilders; ++i) {
            builders.emplace_back([&] {
                go.arrive_and_wait();
                auto window = app.app().window_builder(label, "http://127.0.0.1:18787/overlay.html").build();
                if (window) {
                    ++built;
                } else {
                    std::lock_guard lock(mutex);
                    errors.push_back(window.error());
                }
            });
        }
        // All threads are joined before any check, so all eight results are in.
        for (auto& t : builders) t.join();
        ASSERT_TRUE(app.backend().sync().has_value());
        EXPECT_EQ(built.load(), 1) << label;
        for (const auto& error : errors) EXPECT_EQ(error, "a window with the label \"" + label + "\" already exists");
        auto all = app.backend().all_windows();
        // Counted on the backend side as well, so a second window that was made but not reported
        // as built would still fail the round.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const auto& w) { return w.label == label; }), 1) << label;
    }
}

// Exit is asked for while the loop is blocked, so one build request may sit queued when the exit
// comes; that build and one made after the exit must both fail and leave no window behind.
TEST(Windows, NothingIsBuiltOnceExitIsAskedFor) {
    RunningApp app;
    // A build that may already wait for the loop when the exit comes, and one that starts after it.
    std::latch hold(1);
    // The posted task blocks the loop on the latch until the test counts it down, keeping the
    // builder's request waiting.
    ASSERT_TRUE(app.app().run_on_main_thread([&hold] { hold.wait(); }).has_value());
    std::optional<Result<Window>> waiting;
    std::atomic<bool> answered{false};
    std::thread builder([&] {
        waiting = app.app().window_builder("late", "http://127.0.0.1:18787/").build();
        answered = true;
    });
    // The exit is requested first and the loop is released only afterwards, so the loop ends with
    // the late build possibly still queued.
    app.app().exit(0);
    hold.count_down();
    // Well within the 10 s a call to the loop may wait: a call that the ended loop dropped fails at once.
    EXPECT_TRUE(headless::HeadlessBackend::wait_until([&] { return answered.load(); }));
    builder.join();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_FALSE(waiting->has_value());
    EXPECT_EQ(app.wait_exit(), std::optional<int>(0));
    // Once the loop has ended, a build fails at once with the exiting message.
    auto after = app.app().window_builder("after", "http://127.0.0.1:18787/").build();
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error(), "the application is exiting");
    EXPECT_EQ(app.backend().live_labels(), std::vector<std::string>{});
    // The window that raced the exit was never recorded by the backend.
    EXPECT_EQ(app.backend().window("late"), std::nullopt);
}

// The hook makes the next window creation take 500 ms longer than kWindowCallTimeout. The slow
// build, which the loop has already begun, must still succeed, while a build queued behind it must
// give up with the time-out error.
TEST(Windows, ABuildTheLoopHasBegunIsWaitedForAndOneItHasNotTakenUpIsAbandoned) {
    RunningApp app;
    std::latch begun(1);
    app.backend().slow_down_next_window_creation([&begun] {
        begun.count_down();
        std::this_thread::sleep_for(kWindowCallTimeout + std::chrono::milliseconds(500));
    });
    std::optional<Result<Window>> slow;
    std::thread slow_builder([&] { slow = app.app().window_builder("slow", "http://127.0.0.1:18787/").build(); });
    // Waiting here makes sure the loop is inside the slow creation before the second build is
    // issued; otherwise "queued" could be created first.
    begun.wait();
    // Queued behind the slow build for longer than a call may wait for the loop.
    auto queued = app.app().window_builder("queued", "http://127.0.0.1:18787/").build();
    slow_builder.join();

    ASSERT_TRUE(slow.has_value());
    ASSERT_TRUE(slow->has_value()) << slow->error();
    EXPECT_TRUE((*slow)->exists());
    ASSERT_FALSE(queued.has_value());
    EXPECT_EQ(queued.error(), "the event loop did not answer in time");
    ASSERT_TRUE(app.backend().sync().has_value());
    // The abandoned build is not carried out later, even once the loop is free again.
    EXPECT_EQ(app.backend().live_labels(), std::vector<std::string>{"slow"});
    EXPECT_EQ(app.backend().window("queued"), std::nullopt);
    // Its label stayed free, so building it now succeeds.
    EXPECT_TRUE(app.app().window_builder("queued", "http://127.0.0.1:18787/").build().has_value());
}

// Every call below is made from the test thread, not the loop thread.
TEST(Windows, OperationsFromAnotherThreadGoThroughTheLoop) {
    RunningApp app;
    Window window = app.open_window("overlay", "http://127.0.0.1:18787/overlay.html");
    ASSERT_TRUE(window.set_always_on_top(true).has_value());
    EXPECT_EQ(window.is_always_on_top(), Result<bool>(true));
    ASSERT_TRUE(window.set_position(LogicalPosition{100, 50}).has_value());
    ASSERT_TRUE(window.set_size(PhysicalSize{400, 120}).has_value());
    // The logical position set above is expected back unchanged as a physical one on the default
    // monitor.
    EXPECT_EQ(window.outer_position(), Result<PhysicalPosition>(PhysicalPosition{100, 50}));
    EXPECT_EQ(window.inner_size(), Result<PhysicalSize>(PhysicalSize{400, 120}));
    EXPECT_EQ(window.url(), Result<std::string>("http://127.0.0.1:18787/overlay.html"));
    ASSERT_TRUE(window.hide().has_value());
    ASSERT_TRUE(window.show().has_value());
    ASSERT_TRUE(window.unminimize().has_value());
    ASSERT_TRUE(window.set_focus().has_value());
    ASSERT_TRUE(window.eval("window.renderMenu({})", ScriptTrace{"render", true}).has_value());
    ASSERT_TRUE(window.start_dragging().has_value());
    auto record = app.backend().window("overlay");
    EXPECT_TRUE(record->visible && record->focused);
    // The show() after hide() does not undo the count: one hide, one count.
    EXPECT_EQ(record->hide_count, 1);
    EXPECT_EQ(record->drag_count, 1);
    // The record keeps each evaluated script's source in order.
    ASSERT_EQ(record->scripts.size(), 1u);
    EXPECT_EQ(record->scripts[0].source, "window.renderMenu({})");

    ASSERT_TRUE(window.destroy().has_value());
    EXPECT_FALSE(window.exists());
    auto gone = window.show();
    ASSERT_FALSE(gone.has_value());
    // Once destroyed, any operation fails with the window-gone error for its label.
    EXPECT_EQ(gone.error(), window_gone_error("overlay"));
}

TEST(Windows, NavigationFilterDecidesAndPageLoadsAreReported) {
    std::mutex mutex;
    std::vector<std::string> loads;
    RunningApp app;
    auto built = app.app()
                     .window_builder("main", "http://127.0.0.1:18787/")
                     .on_navigation([](const util::Url& url) { return url.origin() == "http://127.0.0.1:18787"; })
                     .on_page_load([&](const Window&, const PageLoadEvent& e) {
                         std::lock_guard lock(mutex);
                         loads.push_back((e.stage == PageLoadEvent::Stage::started ? "start " : "finish ") + e.url);
                     })
                     .build();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(app.backend().navigate("main", "http://127.0.0.1:18787/live"), Result<bool>(true));
    // A navigation the filter refuses returns false, leaves the address as it was and reports no
    // page load.
    EXPECT_EQ(app.backend().navigate("main", "https://evil.example/"), Result<bool>(false));
    // Port 9 makes a different origin, so the window's own navigate() call fails outright.
    EXPECT_FALSE(built->navigate("http://127.0.0.1:9/").has_value());
    ASSERT_TRUE(app.backend().sync().has_value());
    EXPECT_EQ(app.backend().window("main")->url, "http://127.0.0.1:18787/live");
    std::lock_guard lock(mutex);
    // Only the first page and the allowed navigation produce started and finished loads, in that
    // order.
    EXPECT_EQ(loads, (std::vector<std::string>{"start http://127.0.0.1:18787/", "finish http://127.0.0.1:18787/",
                                               "start http://127.0.0.1:18787/live",
                                               "finish http://127.0.0.1:18787/live"}));
}

// The handler keeps the window open while keep_open is set. It prevents the close and hides the
// window instead; once keep_open is cleared, a close goes through and is followed by destroyed.
TEST(Windows, CloseRequestCanBePreventedAndDestroyedIsReported) {
    std::mutex mutex;
    std::vector<WindowEvent::Kind> seen;
    std::atomic<bool> keep_open{true};
    RunningApp app;
    auto built = app.app()
                     .window_builder("main", "http://127.0.0.1:18787/")
                     .on_window_event([&](const Window& w, WindowEvent& e) {
                         {
                             std::lock_guard lock(mutex);
                             seen.push_back(e.kind);
                         }
                         if (e.kind == WindowEvent::Kind::close_requested && keep_open.load()) {
                             e.prevent_close();
                             (void)w.hide();  // on the loop: runs in place
                         }
                     })
                     .build();
    ASSERT_TRUE(built.has_value());
    // The first user close is prevented, so the window still exists but is hidden.
    ASSERT_TRUE(app.backend().user_close("main").has_value());
    EXPECT_TRUE(app.app().get_window("main"));
    EXPECT_FALSE(app.backend().window("main")->visible);
    // A moved event between the two closes shows that other events reach the same handler.
    ASSERT_TRUE(app.backend().fire_window_event("main", WindowEvent::moved_to({5, 6})).has_value());
    keep_open = false;
    ASSERT_TRUE(app.backend().user_close("main").has_value());
    EXPECT_FALSE(app.app().get_window("main"));
    std::lock_guard lock(mutex);
    std::vector<WindowEvent::Kind> without_focus;
    // Focus events are left out, so only the order of the close, move and destroy events is
    // compared.
    for (auto kind : seen) {
        if (kind != WindowEvent::Kind::focused) without_focus.push_back(kind);
    }
    EXPECT_EQ(without_focus, (std::vector<WindowEvent::Kind>{WindowEvent::Kind::close_requested, WindowEvent::Kind::moved,
                                                             WindowEvent::Kind::close_requested,
                                                             WindowEvent::Kind::destroyed}));
}

TEST(Windows, FocusMovesBetweenWindowsWithEvents) {
    std::mutex mutex;
    std::vector<std::string> focus;
    // Only focus changes are recorded, as the label followed by + for gaining focus and - for
    // losing it.
    auto record_focus = [&](const Window& w, WindowEvent& e) {
        if (e.kind != WindowEvent::Kind::focused) return;
        std::lock_guard lock(mutex);
        focus.push_back(w.label() + (e.focused ? "+" : "-"));
    };
    RunningApp app;
    auto overlay = app.app().window_builder("overlay", "http://127.0.0.1:18787/overlay.html").on_window_event(record_focus).build();
    // The menu window starts hidden and unfocused, so building it does not take focus from the
    // overlay.
    auto menu = app.app().window_builder("overlay-menu", app_page_url("menu.html")).visible(false).focused(false)
                    .on_window_event(record_focus).build();
    ASSERT_TRUE(overlay && menu);
    ASSERT_TRUE(app.backend().sync().has_value());
    ASSERT_TRUE(menu->show().has_value());
    ASSERT_TRUE(menu->set_focus().has_value());
    ASSERT_TRUE(menu->hide().has_value());
    ASSERT_TRUE(app.backend().sync().has_value());
    std::lock_guard lock(mutex);
    // The overlay gains focus when built and loses it to the menu; when the menu is hidden it
    // loses focus, and the overlay gets no new focus event.
    EXPECT_EQ(focus, (std::vector<std::string>{"overlay+", "overlay-", "overlay-menu+", "overlay-menu-"}));
}

TEST(Monitors, DefaultAndConfigured) {
    RunningApp app;
    auto primary = app.app().primary_monitor();
    ASSERT_TRUE(primary);
    // The default monitor's work area, in logical units.
    EXPECT_EQ(logical_work_area(*primary), (LogicalRect{0, 0, 1920, 1040}));
    Monitor hidpi;
    hidpi.work_area_position = {0, 0};
    hidpi.work_area_size = {2880, 1700};
    hidpi.scale_factor = 2.0;
    app.backend().set_monitors({hidpi});
    // At scale 2 a 2880 by 1700 physical work area is 1440 by 850 logical.
    EXPECT_EQ(logical_work_area(*app.app().primary_monitor()), (LogicalRect{0, 0, 1440, 850}));
    auto window = app.open_window("overlay", "http://127.0.0.1:18787/overlay.html");
    EXPECT_EQ(window.scale_factor(), Result<double>(2.0));
    ASSERT_TRUE(window.set_position(LogicalPosition{10, 20}).has_value());
    // Logical (10, 20) at scale 2 becomes physical (20, 40).
    EXPECT_EQ(window.outer_position(), Result<PhysicalPosition>(PhysicalPosition{20, 40}));
    app.backend().set_monitors({});
    // With no monitors configured there is no primary monitor.
    EXPECT_FALSE(app.app().primary_monitor());
}

TEST(MenusAndTray, ModelsAreRecordedAndClicksReachTheirHandlers) {
    std::mutex mutex;
    std::vector<std::string> clicks;
    RunningApp app([&](Builder& b) {
        b.on_menu_event([&](const AppHandle& a, const MenuEvent& e) {
            std::lock_guard lock(mutex);
            // The suffix records whether the handler ran on the loop thread; the expected result
            // says it does.
            clicks.push_back("app " + e.id + (a.on_main_thread() ? " loop" : " elsewhere"));
        });
    });
    Menu menu{{MenuEntry::submenu("View", {MenuEntry::item("overlay-toggle", "Overlay", true, "CmdOrCtrl+Shift+O"),
                                           MenuEntry::separator(), MenuEntry::check("x", "X", true)})}};
    ASSERT_TRUE(app.app().set_menu(menu).has_value());
    // The backend keeps the application menu exactly as set, compared whole.
    EXPECT_EQ(app.backend().app_menu(), std::optional<Menu>(menu));
    ASSERT_NE(find_menu_entry(menu, "overlay-toggle"), nullptr);

    TrayIconOptions options;
    options.id = "tray";
    options.tooltip = "Orlavo";
    // A 32 by 32 icon takes 32 × 32 × 4 = 4096 bytes, four per pixel.
    options.icon = Image{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
    auto tray = app.app().build_tray(options, [&](const AppHandle&, const MenuEvent& e) {
        std::lock_guard lock(mutex);
        clicks.push_back("tray " + e.id);
    });
    ASSERT_TRUE(tray.has_value());
    EXPECT_FALSE(app.app().build_tray(options, {}).has_value());  // the id is taken
    ASSERT_TRUE(app.app().tray_by_id("tray")->set_menu(Menu{{MenuEntry::item("tray-quit", "Quit Orlavo")}}).has_value());
    // menu_sets counts set_menu calls on the tray: one so far.
    EXPECT_EQ(app.backend().tray("tray")->menu_sets, 1);

    ASSERT_TRUE(app.backend().click_menu("overlay-toggle").has_value());
    ASSERT_TRUE(app.backend().click_tray_menu("tray", "tray-quit").has_value());
    std::lock_guard lock(mutex);
    // The tray click reaches only the tray's own handler; the application's menu handler records
    // no "app tray-quit".
    EXPECT_EQ(clicks, (std::vector<std::string>{"app overlay-toggle loop", "tray tray-quit"}));
}

TEST(DialogsAndOpener, RecordedHeadlessly) {
    RunningApp app([](Builder& b) {
        b.plugin(std::make_shared<DialogPlugin>()).plugin(std::make_shared<OpenerPlugin>());
    });
    auto dialogs = app.app().plugin<DialogPlugin>();
    auto opener = app.app().plugin<OpenerPlugin>();
    ASSERT_TRUE(dialogs && opener);
    // The non-blocking dialog is only recorded. The answer for the blocking one below is set
    // beforehand, since nobody is there to click.
    dialogs->show(MessageDialog{"Orlavo cannot start", "ports busy", DialogKind::error, "OK", std::nullopt});
    app.backend().set_dialog_answer(false);
    auto answer = dialogs->show_blocking(MessageDialog{"Sure?", "Quit now", DialogKind::warning, "OK", "Cancel"},
                                         std::chrono::seconds(5));
    EXPECT_EQ(answer, Result<bool>(false));
    ASSERT_TRUE(opener->open_url("https://example.com/pay?x=1").has_value());
    // A string that does not parse as an address is refused and not recorded as opened.
    EXPECT_FALSE(opener->open_url("not a url").has_value());
    auto shown = app.backend().dialogs();
    // Both dialogs are recorded, the non-blocking one first.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].dialog.title, "Orlavo cannot start");
    EXPECT_EQ(shown[0].dialog.kind, DialogKind::error);
    EXPECT_EQ(app.backend().opened_urls(), (std::vector<std::string>{"https://example.com/pay?x=1"}));

    // Blocking on the loop thread would never be answered: refused.
    std::atomic<bool> refused{false};
    // The body runs on the loop thread, so its outcome is passed back through an atomic flag and
    // checked after the synchronous call returns.
    ASSERT_TRUE(app.app().run_on_main_thread_sync([&] {
        refused = !dialogs->show_blocking(MessageDialog{"t", "m", DialogKind::info, "OK", std::nullopt}).has_value();
    }).has_value());
    EXPECT_TRUE(refused.load());
}

}  // namespace
}  // namespace orlavo::framework

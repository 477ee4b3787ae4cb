// The application as a user meets it on an X desktop with a window manager: the built executable with the GTK
// backend against the stand-in service, its tray registered with a StatusNotifier watcher on a private session
// bus and driven through the menu it exports, the overlay driven with the server's own key and pointer events.
// Every step leaves a screenshot in the build tree (e2e-screens/). After the quit no process of the run is left
// and every file in the data folder is whole.
#ifdef ORLAVO_HAVE_GTK

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "util/json.hpp"

#include "backend/main_window.hpp"
#include "e2e/support/desktop.hpp"
#include "e2e/support/run_processes.hpp"
#include "e2e/support/session_bus.hpp"
#include "gtk/support/xvfb.hpp"
#include "launch/support/launched_program.hpp"
#include "launch/support/x_session.hpp"
#include "overlay_resize/saved_geometry.hpp"
#include "platform/support/temp_folder.hpp"
#include "tray/texts.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kStepTimeout = 60s;

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kStepTimeout) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string english(const tray::Texts& texts) { return std::string(texts.in(true)); }

std::string describe_menu(const std::vector<TrayMenuEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry.separator ? std::string("---") : entry.label + (entry.enabled ? "" : " (disabled)");
        text += "; ";
    }
    return text;
}

// Light pixels (caption text) inside the rect of a screen grab.
int light_pixels(const testing::ScreenGrab& grab, const ClientWindow& window) {
    int count = 0;
    for (int y = window.y; y < window.y + window.height; ++y) {
        for (int x = window.x; x < window.x + window.width; ++x) {
            auto pixel = grab.at(x, y);
            if (pixel && pixel->r > 200 && pixel->g > 200 && pixel->b > 200) ++count;
        }
    }
    return count;
}

// Pixels inside the window's rect that differ clearly from its top-left pixel: something has been drawn.
int painted_pixels(const testing::ScreenGrab& grab, const ClientWindow& window) {
    auto first = grab.at(window.x, window.y);
    if (!first) return 0;
    auto apart = [](int a, int b) { return a - b > 40 || b - a > 40; };
    int count = 0;
    for (int y = window.y; y < window.y + window.height; y += 2) {
        for (int x = window.x; x < window.x + window.width; x += 2) {
            auto pixel = grab.at(x, y);
            if (pixel && (apart(pixel->r, first->r) || apart(pixel->g, first->g) || apart(pixel->b, first->b))) ++count;
        }
    }
    return count;
}

// Pixels that differ between two grabs of the screen, outside the window's rect (sampled every other pixel).
int changed_pixels_outside(const testing::ScreenGrab& before, const testing::ScreenGrab& after,
                           const ClientWindow& window) {
    int count = 0;
    for (int y = 0; y < after.height; y += 2) {
        for (int x = 0; x < after.width; x += 2) {
            if (x >= window.x && x < window.x + window.width && y >= window.y && y < window.y + window.height) continue;
            if (before.at(x, y) != after.at(x, y)) ++count;
        }
    }
    return count;
}

class DesktopRun : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the toolkit is not built for ThreadSanitizer";
#elif defined(__SANITIZE_ADDRESS__)
        // The whole desktop run is for the plain build; the same code under ASan runs in the GTK tests.
        GTEST_SKIP() << "the desktop run belongs to the plain build";
#endif
        std::string why;
        const auto* xvfb = gtk_testing::Xvfb::shared(&why);
        if (xvfb == nullptr) GTEST_SKIP() << "no X server: " << why;
        display_ = xvfb->display();

        x_ = std::make_unique<testing::XSession>(display_);
        ASSERT_EQ(x_->failure(), "");
        ASSERT_TRUE(x_->paint_desktop(kDesktopColour));
        desktop_ = std::make_unique<Desktop>(display_);
        ASSERT_TRUE(desktop_->start_window_manager()) << desktop_->failure();
        ASSERT_TRUE(x_->start_compositing_manager()) << x_->failure();
        bus_ = std::make_unique<PrivateSessionBus>(std::filesystem::temp_directory_path() /
                                                   ("orlavo-e2e-bus-" + std::to_string(::getpid())));
        ASSERT_EQ(bus_->failure(), "");

        testing::lay_out_resources(folder_ / "resources");
        // While this file lies beside the stand-in, it logs every control-API request it answers.
        std::ofstream(folder_ / "resources" / "backend" / "scripted-answers.json") << "{}";
        std::filesystem::create_directories(data_folder());
        std::ofstream(data_folder() / "ui-language.json") << "\"en\"";

        screens_ = std::filesystem::path(ORLAVO_BINARY_DIR) / "e2e-screens";
        std::error_code ignored;
        std::filesystem::remove_all(screens_, ignored);
        std::filesystem::create_directories(screens_);
    }

    void TearDown() override {
        if (app_ && app_->running()) {
            (void)app_->terminate();
            (void)app_->wait_exit(15s);
        }
        app_.reset();
        // Whatever a failed run left (the service, the web processes) goes with it.
        kill_processes(processes_of_run(folder_.path(), helper_pids()));
        bus_.reset();
        desktop_.reset();
        x_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("orlavo-e2e-bus-" + std::to_string(::getpid())),
                                    ignored);
    }

    std::filesystem::path data_folder() const { return folder_ / "home" / "config" / "Orlavo"; }

    std::vector<int> helper_pids() const {
        std::vector<int> pids;
        if (bus_) pids.push_back(bus_->daemon_pid());
        if (desktop_) pids.push_back(desktop_->window_manager_pid());
        return pids;
    }

    void shot(const std::string& name) {
        const auto path = screens_ / (name + ".png");
        EXPECT_TRUE(desktop_->screenshot(path.string())) << "no screenshot " << path;
    }

    // Waits until the screen outside `window` differs from `before` and has stopped changing: what was asked
    // for has been drawn.
    bool wait_for_drawing(const testing::ScreenGrab& before, const ClientWindow& window) {
        std::optional<testing::ScreenGrab> last;
        return poll_until([&] {
            auto grab = x_->grab();
            if (!grab) return false;
            const bool drawn = changed_pixels_outside(before, *grab, window) > 2000;
            const bool settled = last && changed_pixels_outside(*last, *grab, window) == 0;
            last = std::move(grab);
            return drawn && settled;
        }, 20s);
    }

    std::vector<TrayMenuEntry> tray_menu() {
        std::string error;
        auto entries = bus_->menu(item_, &error);
        EXPECT_TRUE(entries) << error;
        return entries.value_or(std::vector<TrayMenuEntry>{});
    }

    std::optional<TrayMenuEntry> tray_entry(const std::string& label) {
        for (auto& entry : tray_menu()) {
            if (entry.label == label && entry.visible) return entry;
        }
        return std::nullopt;
    }

    // Chooses the tray menu's entry as a tray host does on a click.
    void choose_in_tray(const std::string& label) {
        std::optional<TrayMenuEntry> entry;
        ASSERT_TRUE(poll_until([&] { return (entry = tray_entry(label)) && entry->enabled; }))
            << label << " is not in the tray menu: " << describe_menu(tray_menu());
        std::string error;
        ASSERT_TRUE(bus_->click(item_, entry->id, &error)) << error;
    }

    std::optional<ClientWindow> wait_for_overlay(int width, int height) {
        std::optional<ClientWindow> overlay;
        poll_until([&] {
            overlay = desktop_->viewable(std::string(windows::kOverlayTitle));
            return overlay && overlay->width == width && overlay->height == height;
        });
        return overlay && overlay->width == width && overlay->height == height ? overlay : std::nullopt;
    }

    static constexpr testing::Pixel kDesktopColour{0x2e, 0x6b, 0x8b};

    testing::TempFolder folder_;
    std::string display_;
    std::filesystem::path screens_;
    std::unique_ptr<testing::XSession> x_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<testing::LaunchedProgram> app_;
    TrayItem item_;
};

TEST_F(DesktopRun, AMeetingFromTheTrayWithTheOverlayFromStartToQuit) {
    const std::string main_title(backend::kMainWindowTitle);
    app_ = std::make_unique<testing::LaunchedProgram>(folder_ / "resources" / "orlavo", folder_ / "home",
                                                      std::vector<std::string>{}, display_,
                                                      std::map<std::string, std::string>{
                                                          {"DBUS_SESSION_BUS_ADDRESS", bus_->address()}});

    // The splash comes first, alone and undecorated in the middle of the work area.
    std::optional<ClientWindow> splash;
    ASSERT_TRUE(poll_until([&] { return app_->running() && (splash = desktop_->viewable(main_title)); }))
        << "no window came up\n" << app_->standard_error();
    EXPECT_EQ(splash->width, 860) << desktop_->describe();
    shot("01-splash");
    // Its page paints, unless the main window replaces it first.
    bool splash_painted = false;
    const auto splash_seen = std::chrono::steady_clock::now();
    poll_until([&] {
        auto grab = x_->grab();
        if (!desktop_->viewable(main_title) || desktop_->viewable(main_title)->id != splash->id) return true;
        splash_painted = grab && painted_pixels(*grab, *splash) > 500;
        if (splash_painted) shot("01-splash-painted");
        return splash_painted;
    }, 30s);
    if (!splash_painted) {
        const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - splash_seen);
        std::cout << "[ note ] the splash went after about " << lived.count() << " ms, before its page painted\n";
    }

    // The tray registers with the watcher and exports its idle menu.
    auto item = bus_->wait_for_item(kStepTimeout);
    ASSERT_TRUE(item) << "the tray never registered\n" << app_->standard_error();
    item_ = *item;
    ASSERT_TRUE(poll_until([&] { return tray_entry(english(tray::kStartText)).has_value(); }))
        << describe_menu(tray_menu());

    // The main window once the service's page reports ready; the splash is gone.
    std::optional<ClientWindow> main_window;
    ASSERT_TRUE(poll_until([&] {
        main_window = desktop_->viewable(main_title);
        return main_window && main_window->width > 860;
    })) << desktop_->describe() << app_->standard_error();
    EXPECT_EQ(desktop_->clients().size(), 1u) << desktop_->describe();
    shot("02-main-window");

    // A meeting from the tray's menu: the overlay opens as the ventana shape at the bottom of the work area,
    // over every other window and on every workspace, with the captions.
    choose_in_tray(english(tray::kStartText));
    auto overlay = wait_for_overlay(900, 326);
    ASSERT_TRUE(overlay) << desktop_->describe() << app_->standard_error();
    EXPECT_TRUE(overlay->has_state("_NET_WM_STATE_ABOVE")) << desktop_->describe();
    EXPECT_TRUE(overlay->has_state("_NET_WM_STATE_SKIP_TASKBAR")) << desktop_->describe();
    auto area = desktop_->work_area();
    ASSERT_TRUE(area);
    EXPECT_LE(overlay->y + overlay->height, area->y + area->height);
    EXPECT_GT(overlay->y, area->y + area->height / 2) << desktop_->describe();
    EXPECT_TRUE(poll_until([&] {
        auto grab = x_->grab();
        return grab && light_pixels(*grab, *overlay) > 300;
    })) << "no captions on the overlay";
    EXPECT_TRUE(poll_until([&] { return tray_entry(english(tray::kStopText)).has_value(); }))
        << describe_menu(tray_menu());
    shot("03-overlay-with-captions");

    // The three shapes from the overlay's own buttons, reached with the keyboard: Strip, Window and Panel are
    // its first three controls. Back to Window last, whose bar has room for every button.
    const struct {
        std::vector<std::string> keys;
        const char* name;
        int width;
        int height;
    } shapes[] = {{{"Tab"}, "tira", 780, 156},
                  {{"Tab"}, "ventana", 900, 326},
                  {{"Tab"}, "panel", 440, 640},
                  {{"Shift_L", "Tab"}, "ventana-again", 900, 326}};
    for (const auto& shape : shapes) {
        ASSERT_TRUE(x_->press_keys(overlay->id, shape.keys));
        ASSERT_TRUE(x_->press_keys(overlay->id, {"space"}));
        overlay = wait_for_overlay(shape.width, shape.height);
        ASSERT_TRUE(overlay) << shape.name << "\n" << desktop_->describe() << app_->standard_error();
        shot(std::string("04-shape-") + shape.name);
    }
    // The overlay's menu from its button (the bar's last control, at its right end), then a choice made with the
    // keyboard in the menu: down to the shape row, left from Window to Strip, Enter. The page hears the choice
    // and switches the overlay to the strip.
    const auto before_menu = x_->grab();
    ASSERT_TRUE(before_menu);
    ASSERT_TRUE(x_->move_pointer(overlay->x + overlay->width - 12 - 10 - 10, overlay->y + 12 + 16));
    ASSERT_TRUE(x_->left_button(true));
    ASSERT_TRUE(x_->left_button(false));
    std::optional<ClientWindow> menu;
    ASSERT_TRUE(poll_until([&] {
        for (auto& window : desktop_->clients()) {
            if (window.viewable && window.id != overlay->id && window.id != main_window->id) menu = window;
        }
        return menu && desktop_->active_window() == menu->id;
    })) << "the menu did not open with the focus\n" << desktop_->describe() << app_->standard_error();
    EXPECT_LE(menu->x + menu->width, overlay->x + overlay->width + 60) << desktop_->describe();
    EXPECT_TRUE(wait_for_drawing(*before_menu, *overlay)) << "the menu drew nothing";
    shot("05-overlay-menu");
    for (const char* key : {"Down", "Left", "Return"}) ASSERT_TRUE(x_->press_keys(menu->id, {key}));
    overlay = wait_for_overlay(780, 156);
    ASSERT_TRUE(overlay) << "the menu's choice did not reach the overlay\n" << desktop_->describe();
    EXPECT_TRUE(poll_until([&] {
        auto now = desktop_->clients();
        return std::ranges::none_of(now, [&](const ClientWindow& w) { return w.id == menu->id && w.viewable; });
    })) << "the menu stayed open\n" << desktop_->describe();
    shot("06-menu-action-chosen");

    // A resize by the overlay's top-right corner, up and to the right: the window manager runs the drag, the
    // guides come up over the work area while the button is held, and on release the overlay snaps to the
    // nearest shape (Window), its bottom-left corner kept, and saves that rect.
    const int corner_x = overlay->x + overlay->width - 2, corner_y = overlay->y + 2;
    const int left = overlay->x, bottom = overlay->y + overlay->height;
    const auto before_resize = x_->grab();
    ASSERT_TRUE(before_resize);
    ASSERT_TRUE(x_->move_pointer(corner_x, corner_y));
    ASSERT_TRUE(x_->left_button(true));
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(x_->move_pointer(corner_x + 20 * step, corner_y - 28 * step));
        std::this_thread::sleep_for(30ms);  // paces the motion like a hand; nothing waits on it
    }
    std::optional<ClientWindow> guides;
    const bool guides_shown = poll_until([&] {
        for (auto& window : desktop_->clients()) {
            if (window.viewable && window.id != overlay->id && window.id != main_window->id) guides = window;
        }
        return guides.has_value();
    });
    // The guides draw the shapes' outlines over the desktop around the overlay.
    auto resized = desktop_->viewable(std::string(windows::kOverlayTitle));
    EXPECT_TRUE(guides_shown && resized && wait_for_drawing(*before_resize, *resized)) << "the guides drew nothing";
    shot("07-resize-guides");
    ASSERT_TRUE(x_->left_button(false));
    ASSERT_TRUE(guides_shown) << "no guides during the resize\n" << desktop_->describe();
    EXPECT_EQ(guides->width, area->width);
    EXPECT_EQ(guides->height, area->height);
    const auto saved_file = data_folder() / overlay_resize::kSavedGeometryFile;
    overlay = wait_for_overlay(900, 326);
    ASSERT_TRUE(overlay) << "no snap to the Window shape\n" << desktop_->describe() << file_text(saved_file);
    EXPECT_EQ(overlay->x, left);  // grown from the corner: the opposite corner stays
    EXPECT_EQ(overlay->y + overlay->height, bottom);
    const std::string snapped = overlay_resize::format_saved_geometry({double(left), double(bottom - 326), 900, 326});
    EXPECT_TRUE(poll_until([&] { return file_text(saved_file) == snapped; })) << file_text(saved_file);
    EXPECT_TRUE(poll_until([&] {
        auto now = desktop_->clients();
        return std::ranges::none_of(now, [&](const ClientWindow& w) { return w.id == guides->id && w.viewable; });
    })) << "the guides stayed up\n" << desktop_->describe();
    shot("08-resize-snapped");

    // The meeting finished and saved from the tray: the service is told, the overlay closes, the menu is idle.
    choose_in_tray(english(tray::kStopText));
    EXPECT_TRUE(poll_until([&] { return !desktop_->viewable(std::string(windows::kOverlayTitle)); }))
        << "the overlay stayed open\n" << desktop_->describe();
    EXPECT_TRUE(poll_until([&] { return tray_entry(english(tray::kStartText)).has_value(); }))
        << describe_menu(tray_menu());
    const std::string requests = file_text(folder_ / "resources" / "backend" / "scripted-requests.log");
    EXPECT_NE(requests.find("POST /api/sessions\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("POST /api/sessions/current/stop\n"), std::string::npos) << requests;
    shot("09-meeting-finished");

    // Quit from the tray: the application ends with 0 and takes the service and its web processes along.
    const auto running = processes_of_run(folder_.path(), helper_pids());
    std::cout << "[ note ] processes of the run before the quit: " << describe_processes(running) << "\n";
    choose_in_tray(english(tray::kQuitText));
    EXPECT_EQ(app_->wait_exit(30s), std::optional<int>(0)) << app_->standard_error();
    EXPECT_TRUE(poll_until([&] { return processes_of_run(folder_.path(), helper_pids()).empty(); }, 15s))
        << "left running: " << describe_processes(processes_of_run(folder_.path(), helper_pids()))
        << "\nwhile the application ran: " << describe_processes(running);
    EXPECT_TRUE(desktop_->clients().empty()) << desktop_->describe();
    shot("10-after-quit");

    // Every file in the data folder is whole: JSON that parses, no temporary file of a write cut short.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_folder())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::cout << "[ note ] data file " << std::filesystem::relative(entry.path(), data_folder()).string() << "\n";
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".tmp") || name.find(".new-") != std::string::npos) << entry.path();
        if (entry.path().extension() == ".json") {
            EXPECT_FALSE(nlohmann::json::parse(file_text(entry.path()), nullptr, false).is_discarded()) << entry.path();
        }
    }
    EXPECT_GE(files, 2);  // at least the language and the overlay's rect
}

}  // namespace
}  // namespace orlavo::e2e

#endif  // ORLAVO_HAVE_GTK

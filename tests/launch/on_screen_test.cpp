// Whole launches on an X server: the executable loads the GTK backend from its module, the stand-in
// service's main page reports itself ready through the bridge, and the main window comes on screen; the
// application menu's shortcut opens the captions overlay, which the X server sees as a transparent,
// keep-above window off the task bar, and the main window's close button hides it, leaving the overlay over
// the desktop, which shows through the page's transparent margin.
#ifdef ORLAVO_HAVE_GTK

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gtk/support/x_tools.hpp"
#include "gtk/support/xvfb.hpp"
#include "launch/support/launched_program.hpp"
#include "launch/support/x_session.hpp"
#include "platform/child_process.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::main {
namespace {

using namespace std::chrono_literals;
using orlavo::testing::LaunchedProgram;

std::string xwininfo(const std::string& display, std::vector<std::string> args) {
    return gtk_testing::x_tool_output("xwininfo", display, std::move(args));
}

// The id of the viewable top-level window with this title and size. Tree lines read:
// 0x200018 "Orlavo": ("orlavo" "Orlavo")  1400x880+0+0  +0+0
std::optional<std::string> viewable_window(const std::string& display, const std::string& title,
                                           const std::string& size) {
    std::istringstream tree(xwininfo(display, {"-root", "-tree"}));
    for (std::string line; std::getline(tree, line);) {
        if (line.find("\"" + title + "\": (\"orlavo\" \"Orlavo\")") == std::string::npos) continue;
        if (line.find(" " + size + "+") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        if (!id.starts_with("0x")) continue;
        if (xwininfo(display, {"-id", id}).find("Map State: IsViewable") != std::string::npos) return id;
    }
    return std::nullopt;
}

// Waits (at most 60 s) for the window to be viewable while the application runs.
std::optional<std::string> wait_for_window(LaunchedProgram& app, const std::string& display, const std::string& title,
                                           const std::string& size) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        if (!app.running()) return std::nullopt;
        if (auto id = viewable_window(display, title, size)) return id;
        std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
}

class OnScreen : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the toolkit is not built for ThreadSanitizer";
#endif
        std::string why;
        const auto* xvfb = gtk_testing::Xvfb::shared(&why);
        if (xvfb == nullptr) GTEST_SKIP() << "no X server: " << why;
        display = xvfb->display();
        orlavo::testing::lay_out_resources(folder / "resources");
    }

    std::string display;
    orlavo::testing::TempFolder folder;
};

TEST_F(OnScreen, MainWindowComesUpWhenTheServicePageReportsReady) {
    LaunchedProgram app(folder / "resources" / "orlavo", folder / "home", {}, display);
    auto shown = wait_for_window(app, display, "Orlavo", "1400x880");
    ASSERT_TRUE(shown) << "the main window never came on screen\n" << xwininfo(display, {"-root", "-tree"}) << app.standard_error();
    EXPECT_EQ(app.standard_error().find("GTK backend is not available"), std::string::npos) << app.standard_error();

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.wait_exit(15s), std::optional<int>(0)) << app.standard_error();
}

bool near(orlavo::testing::Pixel a, orlavo::testing::Pixel b) {
    auto close = [](int x, int y) { return x - y <= 2 && y - x <= 2; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

std::string describe(const std::optional<orlavo::testing::Pixel>& p) {
    if (!p) return "none";
    return "rgb(" + std::to_string(p->r) + ", " + std::to_string(p->g) + ", " + std::to_string(p->b) + ")";
}

TEST_F(OnScreen, TheMenuShortcutOpensATransparentKeepAboveOverlayWhereItWasSaved) {
    // The desktop in a colour that no page here uses, drawn by a compositing manager under the windows.
    const orlavo::testing::Pixel desktop{0x2e, 0x8b, 0x57};
    orlavo::testing::XSession x(display);
    ASSERT_EQ(x.failure(), "");
    ASSERT_TRUE(x.paint_desktop(desktop));
    ASSERT_TRUE(x.start_compositing_manager()) << x.failure();

    std::filesystem::create_directories(folder / "home" / "config" / "Orlavo");
    std::ofstream(folder / "home" / "config" / "Orlavo" / "overlay-window.json") << R"({"x":200,"y":150,"w":640,"h":240})";

    LaunchedProgram app(folder / "resources" / "orlavo", folder / "home", {}, display);
    auto main_window = wait_for_window(app, display, "Orlavo", "1400x880");
    ASSERT_TRUE(main_window) << "the main window never came on screen\n" << app.standard_error();
    ASSERT_TRUE(x.press_keys(std::stoul(*main_window, nullptr, 16), {"Control_L", "Shift_L", "o"}));  // Overlay menu

    auto overlay = wait_for_window(app, display, "Orlavo Overlay", "640x240");
    ASSERT_TRUE(overlay) << "the overlay never came on screen\n" << xwininfo(display, {"-root", "-tree"})
                         << app.standard_error();
    const std::string info = xwininfo(display, {"-id", *overlay});
    EXPECT_NE(info.find("Absolute upper-left X:  200\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  150\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Depth: 32\n"), std::string::npos) << info;  // an RGBA visual
    EXPECT_NE(info.find("Override Redirect State: no\n"), std::string::npos) << info;  // left to a window manager
    const std::string state =
        orlavo::testing::program_output("xprop", {"-display", display, "-id", *overlay, "_NET_WM_STATE"}).value_or("");
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;

    // The main window's close button only hides it; the overlay stays over the desktop.
    const unsigned long main_id = std::stoul(*main_window, nullptr, 16);
    ASSERT_TRUE(x.request_close(main_id));
    bool hidden = false;
    for (auto deadline = std::chrono::steady_clock::now() + 30s; !hidden && std::chrono::steady_clock::now() < deadline;) {
        hidden = xwininfo(display, {"-id", *main_window}).find("Map State: IsUnMapped") != std::string::npos;
        if (!hidden) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(hidden) << xwininfo(display, {"-id", *main_window});
    ASSERT_TRUE(app.running()) << app.standard_error();

    // Once the page has painted its panel, the margin around it shows the desktop.
    const int inside_x = 200 + 320, inside_y = 150 + 150;  // in the panel, under the title bar
    const int margin_x = 200 + 4, margin_y = 150 + 4;      // in the 12-pixel margin the page leaves clear
    std::optional<orlavo::testing::ScreenGrab> grab;
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        grab = x.grab();
        auto panel = grab ? grab->at(inside_x, inside_y) : std::nullopt;
        if (panel && !near(*panel, desktop) && !near(*panel, {0, 0, 0})) break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(grab) << "the screen could not be grabbed";
    EXPECT_FALSE(near(grab->at(inside_x, inside_y).value_or(desktop), desktop)) << describe(grab->at(inside_x, inside_y));
    EXPECT_TRUE(near(grab->at(margin_x, margin_y).value_or(orlavo::testing::Pixel{}), desktop)) << describe(grab->at(margin_x, margin_y));
    // Outside the overlay, the same desktop.
    EXPECT_TRUE(near(grab->at(100, 100).value_or(orlavo::testing::Pixel{}), desktop)) << describe(grab->at(100, 100));

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.wait_exit(15s), std::optional<int>(0)) << app.standard_error();
}

}  // namespace
}  // namespace orlavo::main

#endif  // ORLAVO_HAVE_GTK

// A whole launch on an X server: the executable loads the GTK backend from its module, the stand-in
// service's main page reports itself ready through the bridge, and the main window comes on screen.
#ifdef ORLAVO_HAVE_GTK

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gtk/support/x_tools.hpp"
#include "gtk/support/xvfb.hpp"
#include "launch/support/launched_program.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::main {
namespace {

using namespace std::chrono_literals;
using testing::LaunchedProgram;

std::string xwininfo(const std::string& display, std::vector<std::string> args) {
    return gtk_testing::x_tool_output("xwininfo", display, std::move(args));
}

// The id of the top-level window titled "Orlavo" with the main window's size, once it is viewable. Tree lines
// read: 0x200018 "Orlavo": ("orlavo" "Orlavo")  1400x880+0+0  +0+0
std::optional<std::string> viewable_main_window(const std::string& display) {
    std::istringstream tree(xwininfo(display, {"-root", "-tree"}));
    for (std::string line; std::getline(tree, line);) {
        if (line.find("\"Orlavo\": (\"orlavo\" \"Orlavo\")") == std::string::npos) continue;
        if (line.find(" 1400x880") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        if (!id.starts_with("0x")) continue;
        if (xwininfo(display, {"-id", id}).find("Map State: IsViewable") != std::string::npos) return id;
    }
    return std::nullopt;
}

TEST(OnScreen, MainWindowComesUpWhenTheServicePageReportsReady) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the toolkit is not built for ThreadSanitizer";
#endif
    std::string why;
    const auto* xvfb = gtk_testing::Xvfb::shared(&why);
    if (xvfb == nullptr) GTEST_SKIP() << "no X server: " << why;
    testing::TempFolder folder;
    testing::lay_out_resources(folder / "resources");

    LaunchedProgram app(folder / "resources" / "orlavo", folder / "home", {}, xvfb->display());
    std::optional<std::string> shown;
    for (auto deadline = std::chrono::steady_clock::now() + 60s; !shown && std::chrono::steady_clock::now() < deadline;) {
        ASSERT_TRUE(app.running()) << app.standard_error();
        shown = viewable_main_window(xvfb->display());
        if (!shown) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(shown) << "the main window never came on screen\n" << xwininfo(xvfb->display(), {"-root", "-tree"}) << app.standard_error();
    EXPECT_EQ(app.standard_error().find("GTK backend is not available"), std::string::npos) << app.standard_error();

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.wait_exit(15s), std::optional<int>(0)) << app.standard_error();
}

}  // namespace
}  // namespace orlavo::main

#endif  // ORLAVO_HAVE_GTK

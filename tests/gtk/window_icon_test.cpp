// Every window carries the application's icon, as the X server holds it for window managers and task bars
// (_NET_WM_ICON): the PNG icons of the configuration, read from outside with xprop.
#ifdef ORLAVO_HAVE_GTK

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "gtk/support/gtk_app.hpp"
#include "gtk/support/x_tools.hpp"
#include "gtk/support/xvfb.hpp"
#include "main/generated_context.hpp"

namespace orlavo::gtk_testing {
namespace {

// The sizes of the images in the window's _NET_WM_ICON (width, height), polled until the window exists
// and has the property (at most 15 s); empty when it never does.
std::set<std::pair<int, int>> icon_sizes(const std::string& display, const std::string& title) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto id = window_with_title(display, title)) {
            // xprop draws each image under a heading "Icon (32 x 32):" (the first one on the property's line).
            const std::string icon = x_tool_output("xprop", display, {"-id", *id, "_NET_WM_ICON"});
            std::set<std::pair<int, int>> sizes;
            for (auto at = icon.find("Icon ("); at != std::string::npos; at = icon.find("Icon (", at + 1)) {
                int width = 0, height = 0;
                if (std::sscanf(icon.c_str() + at, "Icon (%d x %d):", &width, &height) == 2) sizes.emplace(width, height);
            }
            if (!sizes.empty()) return sizes;
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

TEST(WindowIconTest, EveryWindowShowsTheApplicationIcon) {
    if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
    GtkApp app(main::generated_context());
    ASSERT_EQ(app.failure(), "");
    for (const char* title : {"icon-probe-one", "icon-probe-two"}) {
        ASSERT_TRUE(app.app().window_builder(title, "orlavo://localhost/index.html").title(title).inner_size(320, 200).build());
    }
    // GDK leaves images over 128 pixels out of the X property, so the 256-pixel icon is not there.
    const std::set<std::pair<int, int>> expected{{32, 32}, {128, 128}};
    for (const char* title : {"icon-probe-one", "icon-probe-two"}) {
        EXPECT_EQ(icon_sizes(Xvfb::shared()->display(), title), expected) << title;
    }
}

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK

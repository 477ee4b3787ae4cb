// Resizing the real overlay with the pointer, under Xvfb: the server's own press on the overlay's invisible
// corner starts the resize, the click-through guides appear with their drawing, and on release the overlay
// snaps and its rect reaches "overlay-window.json".
#ifdef ORLAVO_HAVE_GTK

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtk/support/bridge_app.hpp"
#include "gtk/support/gtk_app.hpp"
#include "gtk/support/page_server.hpp"
#include "gtk/support/xvfb.hpp"
#include "launch/support/x_session.hpp"
#include "main/generated_context.hpp"
#include "main/shell.hpp"
#include "overlay_resize/guides_window.hpp"
#include "overlay_resize/saved_geometry.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::gtk_testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

bool wait_until(const std::function<bool()>& predicate) {
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
        if (predicate()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return predicate();
}

TEST(OverlayResize, DraggingTheCornerShowsTheGuidesAndTheReleaseSnapsAndSaves) {
    if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
    const auto folder = std::filesystem::temp_directory_path() / ("orlavo-resize-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The overlay opens where it was saved: the tira shape at (100, 100).
    ASSERT_TRUE(overlay_resize::write_saved_geometry(folder, {100, 100, 780, 156}).has_value());

    PageServer server(std::map<std::string, std::string>{{"/overlay.html", "<!doctype html><html><head><style>html,body{margin:0;height:100%;"
                                         "background:#345}</style></head><body></body></html>"}});
    GtkApp app(main::generated_context(), bridge_configuration(server.port(), std::string(64, 'a')));
    ASSERT_EQ(app.failure(), "");
    app.app().try_state<Shell>()->data_dir = folder;
    ASSERT_TRUE(windows::create_overlay_window(app.app()).has_value());
    auto overlay = app.app().get_window("overlay");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(app.wait_for("overlay", "return document.readyState === 'complete';"));
    ASSERT_TRUE(app.wait_for(std::string(overlay_resize::kGuidesLabel), "return typeof window.renderGuides === 'function';"));
    ASSERT_TRUE(wait_until([&] {
        return overlay->outer_size() == framework::Result<framework::PhysicalSize>(framework::PhysicalSize{780, 156});
    }));

    // Press on the bottom-right corner, inside the invisible border, and drag to about the ventana size.
    testing::XSession x(Xvfb::shared()->display());
    ASSERT_EQ(x.failure(), "");
    ASSERT_TRUE(x.move_pointer(100 + 780 - 2, 100 + 156 - 2));
    ASSERT_TRUE(x.left_button(true));
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(x.move_pointer(100 + 780 - 2 + 20 * step, 100 + 156 - 2 + 29 * step));
        std::this_thread::sleep_for(30ms);  // paces the motion like a hand; nothing waits on it
    }
    auto guides = app.app().get_window(overlay_resize::kGuidesLabel);
    ASSERT_TRUE(guides);
    EXPECT_TRUE(wait_until([&] { return guides->is_visible().value_or(false); }));
    EXPECT_TRUE(app.wait_for(std::string(overlay_resize::kGuidesLabel),
                             "return !document.getElementById('chip').hidden && "
                             "document.querySelector('#chip .title').textContent === 'Release to make it Window';"));

    ASSERT_TRUE(x.left_button(false));
    const std::string snapped = overlay_resize::format_saved_geometry({100, 100, 900, 326});
    EXPECT_TRUE(wait_until([&] { return read_text(folder / overlay_resize::kSavedGeometryFile) == snapped; }))
        << read_text(folder / overlay_resize::kSavedGeometryFile);
    EXPECT_TRUE(wait_until([&] { return !guides->is_visible().value_or(true); }));
    EXPECT_EQ(overlay->outer_size(), framework::Result<framework::PhysicalSize>(framework::PhysicalSize{900, 326}));

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK

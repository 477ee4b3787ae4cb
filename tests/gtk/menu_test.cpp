// Window menus for real: the application menu as a GTK menu bar above the webview of a window coloured as the
// main window is, its items and the toolkit's standard items with their accelerators, its labels legible on
// the screen, the overlay item's shortcut typed through the X server reaching the application's menu event, a
// standard edit action acting on the page, and a menu replaced.
#ifdef ORLAVO_HAVE_GTK

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "gtk/support/gtk_app.hpp"
#include "gtk/support/page_server.hpp"
#include "backend/main_window.hpp"
#include "gtk/support/xvfb.hpp"
#include "launch/support/x_session.hpp"
#include "main/app_menu.hpp"
#include "main/generated_context.hpp"

namespace orlavo::gtk_testing {
namespace {

using framework::Json;

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (thread_sanitizer()) GTEST_SKIP() << "GLib's and WebKit's own threads are not instrumented for TSan";
        server_ = std::make_unique<PageServer>(std::map<std::string, std::string>{
            {"/text.html", "<!doctype html><html><body><p id=t>captions on the desktop</p></body></html>"}});
        app_ = std::make_unique<GtkApp>(main::generated_context(), [this](framework::Builder& builder) {
            builder.on_menu_event([this](const framework::AppHandle&, const framework::MenuEvent& event) {
                std::lock_guard lock(mutex_);
                chosen_.push_back(event.id);
            });
        });
        ASSERT_EQ(app_->failure(), "");
        auto menu = main::build_app_menu(app_->app(), true);
        ASSERT_TRUE(menu) << menu.error();
        auto window = app_->app()
                          .window_builder("main", server_->url("/text.html"))
                          .background_color(backend::kMainWindowBackground)
                          .webview_background_color(backend::kMainWindowBackground)
                          .menu(*menu)
                          .build();
        ASSERT_TRUE(window) << window.error();
        window_ = *window;
        ASSERT_TRUE(app_->wait_for("main", "return document.readyState === 'complete' && !!document.getElementById('t');"));
    }

    std::size_t chosen_count() {
        std::lock_guard lock(mutex_);
        return chosen_.size();
    }
    bool wait_for_choices(std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (chosen_count() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        return chosen_count() >= count;
    }
    std::vector<std::string> chosen() {
        std::lock_guard lock(mutex_);
        return chosen_;
    }

    std::unique_ptr<PageServer> server_;
    std::unique_ptr<GtkApp> app_;
    framework::Window window_;
    std::mutex mutex_;
    std::vector<std::string> chosen_;
};

Json item(const char* label, const char* accelerator) {
    return Json{{"label", label}, {"accelerator", accelerator}, {"enabled", true}};
}

TEST_F(MenuTest, TheMenuBarSitsAboveTheWebviewWithTheToolkitsStandardItems) {
    auto bar = app_->backend().menu_bar("main");
    ASSERT_TRUE(bar) << bar.error();
    EXPECT_EQ((*bar)["shown"], true);
    EXPECT_GT((*bar)["height"].get<int>(), 0);
    EXPECT_EQ((*bar)["webviewTop"], (*bar)["height"]);
    const Json& items = (*bar)["items"];
    ASSERT_EQ(items.size(), 3u);
    // The tests run in the C locale, so GTK's own labels are its English ones.
    EXPECT_EQ(items[0]["label"], "Edit");
    EXPECT_EQ(items[0]["children"],
              Json::array({item("Undo", "<Primary>z"), item("Redo", "<Primary><Shift>z"), Json{{"separator", true}},
                           item("Cut", "<Primary>x"), item("Copy", "<Primary>c"), item("Paste", "<Primary>v"),
                           item("Select All", "<Primary>a")}));
    EXPECT_EQ(items[1]["label"], "Overlay");
    EXPECT_EQ(items[1]["children"], Json::array({item("Show or hide overlay", "<Primary><Shift>o")}));
    EXPECT_EQ(items[2]["label"], "Window");
    EXPECT_EQ(items[2]["children"],
              Json::array({item("Minimize", ""), item("Maximize", ""), item("Close", "<Primary>w")}));

    // A grab of the screen with the bar, kept in <build>/gtk-screenshots/.
    std::filesystem::path folder = std::filesystem::path(ORLAVO_BINARY_DIR) / "gtk-screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(grab_screen(Xvfb::shared()->display(), (folder / "menu-bar-screen.png").string()));
}

// WCAG's contrast ratio of two colours: 1 for the same colour, 21 for black on white.
double contrast_ratio(testing::Pixel a, testing::Pixel b) {
    auto luminance = [](testing::Pixel p) {
        auto linear = [](std::uint8_t channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
    };
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The colour most of the area shows, and the strongest contrast any pixel of it makes with that colour.
struct AreaColours {
    testing::Pixel background;
    double strongest_contrast = 1;
};

AreaColours area_colours(const testing::ScreenGrab& grab, int left, int top, int width, int height) {
    std::map<std::uint32_t, int> counts;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (auto p = grab.at(x, y)) ++counts[(std::uint32_t{p->r} << 16) | (std::uint32_t{p->g} << 8) | p->b];
        }
    }
    if (counts.empty()) return {};
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    AreaColours colours{testing::Pixel{static_cast<std::uint8_t>(most >> 16), static_cast<std::uint8_t>(most >> 8),
                                       static_cast<std::uint8_t>(most)}};
    for (const auto& [rgb, count] : counts) {
        const testing::Pixel p{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                               static_cast<std::uint8_t>(rgb)};
        colours.strongest_contrast = std::max(colours.strongest_contrast, contrast_ratio(colours.background, p));
    }
    return colours;
}

TEST_F(MenuTest, TheBarKeepsTheThemesColoursAboveTheDarkPage) {
    auto bar = app_->backend().menu_bar("main");
    ASSERT_TRUE(bar) << bar.error();
    const int bar_height = (*bar)["height"].get<int>();
    auto origin = window_.inner_position();
    auto size = window_.inner_size();
    ASSERT_TRUE(origin && size);
    const int width = static_cast<int>(size->width);
    testing::XSession x(Xvfb::shared()->display());
    ASSERT_EQ(x.failure(), "");

    // The page's area, right of the page's text, shows the window's colour; the bar's labels stand out from
    // the bar's own background as text must (WCAG's 4.5 to 1). Polled until the window has been drawn.
    const testing::Pixel page_colour{backend::kMainWindowBackground.r, backend::kMainWindowBackground.g,
                                     backend::kMainWindowBackground.b};
    std::optional<testing::ScreenGrab> grab;
    AreaColours colours;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        grab = x.grab();
        ASSERT_TRUE(grab);
        colours = area_colours(*grab, origin->x, origin->y, width, bar_height);
        if (grab->at(origin->x + width - 10, origin->y + bar_height + 10) == page_colour &&
            colours.strongest_contrast >= 4.5) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(grab->at(origin->x + width - 10, origin->y + bar_height + 10), page_colour);
    EXPECT_GE(colours.strongest_contrast, 4.5)
        << "bar background " << int(colours.background.r) << "," << int(colours.background.g) << ","
        << int(colours.background.b);
}

TEST_F(MenuTest, TheOverlayShortcutAndAClickReachTheMenuEvent) {
    ASSERT_TRUE(app_->backend().press_accelerator("main", "CmdOrCtrl+Shift+O"));
    ASSERT_TRUE(wait_for_choices(1));
    ASSERT_TRUE(app_->backend().activate_menu_item("main", {"Overlay", "Show or hide overlay"}));
    ASSERT_TRUE(wait_for_choices(2));
    EXPECT_EQ(chosen(), (std::vector<std::string>{"overlay-toggle", "overlay-toggle"}));
}

TEST_F(MenuTest, StandardEditItemsActOnThePageByClickAndShortcut) {
    auto selected = [this] { return app_->backend().evaluate("main", "return window.getSelection().toString();"); };
    ASSERT_EQ(selected(), framework::Result<Json>(""));
    ASSERT_TRUE(app_->backend().activate_menu_item("main", {"Edit", "Select All"}));
    EXPECT_TRUE(app_->wait_for("main", "return window.getSelection().toString().includes('captions on the desktop');"));
    // And by its shortcut.
    ASSERT_TRUE(app_->backend().evaluate("main", "window.getSelection().removeAllRanges(); return true;"));
    ASSERT_TRUE(app_->backend().press_accelerator("main", "Ctrl+A"));
    EXPECT_TRUE(app_->wait_for("main", "return window.getSelection().toString().includes('captions on the desktop');"));
    // Standard items report no menu event of their own.
    EXPECT_EQ(chosen_count(), 0u);
}

TEST_F(MenuTest, SetMenuReplacesTheWholeBar) {
    auto spanish = main::build_app_menu(app_->app(), false);
    ASSERT_TRUE(spanish);
    ASSERT_TRUE(window_.set_menu(*spanish));
    auto bar = app_->backend().menu_bar("main");
    ASSERT_TRUE(bar) << bar.error();
    ASSERT_EQ((*bar)["items"].size(), 3u);
    EXPECT_EQ((*bar)["items"][0]["label"], "Editar");
    EXPECT_EQ((*bar)["items"][1]["children"], Json::array({item("Mostrar u ocultar overlay", "<Primary><Shift>o")}));
    EXPECT_EQ((*bar)["items"][2]["label"], "Ventana");
    EXPECT_EQ((*bar)["items"][2]["children"].size(), 3u);

    // The old bar's shortcut went with it: one key press, one event.
    ASSERT_TRUE(app_->backend().press_accelerator("main", "CmdOrCtrl+Shift+O"));
    ASSERT_TRUE(wait_for_choices(1));
    ASSERT_TRUE(app_->backend().activate_menu_item("main", {"Overlay", "Mostrar u ocultar overlay"}));
    ASSERT_TRUE(wait_for_choices(2));
    EXPECT_EQ(chosen().size(), 2u);

    ASSERT_TRUE(window_.set_menu(std::nullopt));
    EXPECT_EQ(app_->backend().menu_bar("main"), framework::Result<Json>(nullptr));
}

}  // namespace
}  // namespace orlavo::gtk_testing

#endif  // ORLAVO_HAVE_GTK

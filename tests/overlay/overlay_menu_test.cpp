// The overlay page's "overlay_menu" call on the headless backend: where the menu window goes, what the menu page
// is given, when the call answers "not ready", and the click that closed the menu by taking its focus.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "framework/invoke.hpp"
#include "main/check_origin.hpp"
#include "overlay/support/menu_world.hpp"
#include "overlay_menu/overlay_menu.hpp"

namespace orlavo::overlay_menu {
namespace {

using framework::Json;
using framework::PhysicalPosition;
using framework::PhysicalSize;
using framework::Result;
using testing::MenuWorld;
using testing::monitor_at;

// An error Result with the English not-ready text; tests compare whole Results, so a success or
// any other message fails the check.
const Result<Json> kNotReady = std::unexpected(std::string(kNotReadyEnglish));
// A minimal valid page state. Its "scale" belongs to the page and is passed through untouched,
// separate from the monitor's scale.
const Json kState = {{"lang", "en"}, {"scale", 100}};

// A monitor of the given scale whose logical work area is 1920 x 1040 at (0, 0).
framework::Monitor monitor_1920_by_1040(double scale) {
    // Sizes are physical, so they are multiplied by the scale. At 1.5 this gives a 2880 x 1620
    // monitor with a 2880 x 1560 work area, which is still 1920 x 1040 logical.
    auto monitor = monitor_at("primary", 0, 0, static_cast<unsigned>(1920 * scale), static_cast<unsigned>(1080 * scale),
                              scale);
    monitor.work_area_size = {static_cast<unsigned>(1920 * scale), static_cast<unsigned>(1040 * scale)};
    return monitor;
}

// x, y and top are Json so that null can mean "leave it out of the arguments". left and top_edge
// are logical; anchor is the value the page script must receive.
struct PlacementCase {
    const char* name;
    overlay_resize::Rect overlay;
    Json x, y, top;
    double left, top_edge;  // the window's logical top-left corner
    const char* anchor;
};

TEST(OverlayMenu, PlacesTheWindowBesideTheButtonInsideTheWorkArea) {
    const PlacementCase cases[] = {
        {"under the button", {100, 100, 900, 326}, 880, 40, 8, 612, 104, "top"},
        {"near the bottom: opens upwards", {100, 700, 900, 326}, 880, 40, 8, 612, 190, "bottom"},
        {"room below exactly 474: downwards", {100, 500, 900, 326}, 880, 54, 30, 612, 518, "top"},
        {"room below 473 and more above: upwards", {100, 500, 900, 326}, 880, 55, 30, 612, 12, "bottom"},
        {"button at the left edge: the panel keeps 8 from the side", {0, 100, 900, 326}, 40, 40, 8, -32, 104, "top"},
        {"button past the right edge: the panel keeps 8 from the side", {1100, 100, 900, 326}, 900, 40, 8, 1544, 104,
         "top"},
        {"x, y and top missing: the overlay's corner", {100, 100, 900, 326}, nullptr, nullptr, nullptr, -32, 64, "top"},
        {"top missing: the button's lower edge", {100, 700, 900, 326}, 880, 40, nullptr, 612, 222, "bottom"},
    };
    // Every case runs at both scales. Expected physical values are the logical ones times the
    // scale, rounded with lround.
    for (double scale : {1.0, 1.5}) {
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + " at scale " + std::to_string(scale);
            MenuWorld world({.monitors = {monitor_1920_by_1040(scale)}, .overlay = c.overlay});
            Json arguments = {{"state", kState}};
            // Null members are left out of the request rather than sent as null, so the last two
            // cases exercise the defaults for missing x, y and top.
            if (!c.x.is_null()) arguments["x"] = c.x;
            if (!c.y.is_null()) arguments["y"] = c.y;
            if (!c.top.is_null()) arguments["top"] = c.top;
            ASSERT_EQ(world.open(arguments), Result<Json>(nullptr)) << name;
            const auto menu = world.menu();
            // For example, the "under the button" case at scale 1.5 expects (918, 156): 612 × 1.5
            // and 104 × 1.5.
            EXPECT_EQ(menu.position, (PhysicalPosition{static_cast<int>(std::lround(c.left * scale)),
                                                       static_cast<int>(std::lround(c.top_edge * scale))}))
                << name;
            // The menu is always 408 x 554 logical, whatever the case. At scale 1.5 this is 612 x
            // 831 physical.
            EXPECT_EQ(menu.size, (PhysicalSize{static_cast<unsigned>(std::lround(408 * scale)),
                                               static_cast<unsigned>(std::lround(554 * scale))}))
                << name;
            ASSERT_FALSE(menu.scripts.empty()) << name;
            // Only the anchor key is checked here, as a substring of the last script run in the
            // menu.
            EXPECT_NE(menu.scripts.back().source.find(std::string("\"anchor\":\"") + c.anchor + "\""), std::string::npos)
                << name << ": " << menu.scripts.back().source;
        }
    }
}

TEST(OverlayMenu, HandsThePageItsStateWithTheAnchorThenShowsAndFocusesTheMenu) {
    MenuWorld world;
    EXPECT_FALSE(world.menu().visible);
    // The page's own "anchor" is replaced; the keys are written sorted.
    ASSERT_EQ(world.open({{"state", {{"scale", 115}, {"anchor", "sideways"}, {"lang", "en"}}}, {"x", 880}, {"y", 40}}),
              Result<Json>(nullptr));
    const auto menu = world.menu();
    ASSERT_FALSE(menu.scripts.empty());
    // The whole script is compared. Keys come out sorted, and the page's "sideways" is overwritten
    // with the computed "top".
    EXPECT_EQ(menu.scripts.back().source, R"(window.renderMenu({"anchor":"top","lang":"en","scale":115}))");
    EXPECT_TRUE(menu.visible);
    EXPECT_TRUE(menu.focused);
}

TEST(OverlayMenu, PageStateBecomesScriptTextThatCannotEndTheScript) {
    MenuWorld world;
    // Markup, a quote, an ampersand, a backslash and two multibyte characters, used both as a
    // value and as a key of the state.
    const std::string hostile = "</script><img src=x onerror=alert(1)>'&\xE2\x80\xA8\xE2\x80\xA9\"\\";
    ASSERT_EQ(world.open({{"state", {{"lang", hostile}, {hostile, 1}}}}), Result<Json>(nullptr));
    const std::string script = world.menu().scripts.back().source;
    // Drops the "window.renderMenu(" prefix and the closing parenthesis. The length subtracted is
    // the prefix plus one character.
    const std::string argument = script.substr(std::string("window.renderMenu(").size(),
                                               script.size() - std::string("window.renderMenu()").size());
    // None of these may appear raw in the argument text; they must be escaped and still parse back
    // to the same strings.
    for (const std::string_view bad : {"<", ">", "&", "'", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        EXPECT_EQ(argument.find(bad), std::string::npos) << bad << " in " << argument;
    }
    // The page reads back exactly what was sent.
    const Json read_back = Json::parse(argument);
    EXPECT_EQ(read_back["lang"], hostile);
    EXPECT_EQ(read_back[hostile], 1);
}

TEST(OverlayMenu, AStateThatIsNoObjectOrNestsTooDeeplyIsNotReadyAndShowsNothing) {
    Json deep = Json::object();
    // Forty levels of {"a": ...} around an empty object, expected to be rejected as too deep.
    for (int i = 0; i < 40; ++i) deep = Json{{"a", deep}};
    // Each entry lacks a usable state object: a missing key, null, an array, a string holding
    // JSON, a number, or the deep object.
    const Json arguments[] = {
        Json::object(),
        {{"state", nullptr}},
        {{"state", Json::array({{{"lang", "en"}}})}},
        {{"state", "{\"lang\":\"en\"}"}},
        {{"state", 7}},
        {{"state", deep}},
    };
    MenuWorld world;
    for (const auto& argument : arguments) {
        EXPECT_EQ(world.open(argument), kNotReady) << argument.dump().substr(0, 80);
    }
    // No script ran and the window was never shown, so each rejection happens before anything is
    // rendered.
    EXPECT_EQ(world.renders(), 0u);
    EXPECT_EQ(world.menu().show_count, 0);

    // The not-ready message follows the app's language, read at the time of the call.
    world.world().app().set_language("es");
    EXPECT_EQ(world.open({{"state", nullptr}}), Result<Json>(std::unexpected(std::string(kNotReadySpanish))));
}

TEST(OverlayMenu, WrongArgumentTypesAreTheFrameworksInvalidArgumentError) {
    MenuWorld world;
    for (const char* member : {"x", "y", "top"}) {
        // Strings, booleans, objects and arrays are refused for each numeric member by the
        // framework's argument check, which names the member and the command.
        for (const Json& value : {Json("12"), Json(true), Json::object(), Json::array()}) {
            const auto answer = world.open({{"state", kState}, {member, value}});
            ASSERT_FALSE(answer.has_value()) << member << " = " << value.dump();
            EXPECT_TRUE(answer.error().starts_with("invalid args `" + std::string(member) + "` for command `overlay_menu`"))
                << answer.error();
        }
    }
    EXPECT_EQ(world.renders(), 0u);
    EXPECT_EQ(world.menu().show_count, 0);
}

TEST(OverlayMenu, OnlyTheOverlayPageMayOpenIt) {
    MenuWorld world;
    // A call from the window labelled "main" gets the origin refusal, not the not-ready answer.
    EXPECT_EQ(world.open({{"state", kState}}, "main"), Result<Json>(std::unexpected(std::string(main::kRefusalEnglish))));
    EXPECT_EQ(world.renders(), 0u);
}

TEST(OverlayMenu, BeforeTheMenuPageHasLoadedItIsNotReady) {
    MenuWorld world;
    // Clearing the ready flag makes the call behave as if the menu page had not finished loading.
    menu_status(world.app())->menu_ready.store(false);
    EXPECT_EQ(world.open({{"state", kState}}), kNotReady);
    EXPECT_EQ(world.renders(), 0u);
}

TEST(OverlayMenu, AMissingMenuWindowIsRebuiltAndThisRequestIsNotReady) {
    // Built without the menu window. The first call answers not-ready and starts a rebuild; the
    // wait polls until a live window exists and its page reports ready.
    MenuWorld world({}, /*build_menu=*/false);
    EXPECT_EQ(world.open({{"state", kState}}), kNotReady);
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until([&] {
        auto menu = world.backend().window(kMenuLabel);
        return menu && !menu->destroyed && menu_status(world.app())->menu_ready.load();
    }));
    EXPECT_EQ(world.open({{"state", kState}}), Result<Json>(nullptr));
    EXPECT_TRUE(world.menu().visible);
}

TEST(OverlayMenu, ARequestWithin300MsOfAHideOnFocusLossIsIgnored) {
    using std::chrono::milliseconds;
    struct Case {
        milliseconds after_blur;
        bool reopens;
    };
    // The boundary: 299 ms after the hide the request is ignored, while 300 ms reopens the menu.
    // Either way the call itself still succeeds with null.
    for (const Case c : {Case{milliseconds(299), false}, Case{milliseconds(300), true}}) {
        MenuWorld world;
        ASSERT_EQ(world.open({{"state", kState}}), Result<Json>(nullptr));
        ASSERT_TRUE(world.menu().visible);
        // The click on the overlay's menu button takes the focus from the menu first.
        ASSERT_TRUE(world.backend().fire_window_event(std::string(kMenuLabel), framework::WindowEvent::focus_changed(false)));
        auto menu = world.menu();
        EXPECT_FALSE(menu.visible);
        EXPECT_EQ(menu.scripts.back().source, kHideMenuScript);
        const int shown = menu.show_count;

        world.clock().advance(c.after_blur);
        EXPECT_EQ(world.open({{"state", kState}}), Result<Json>(nullptr)) << c.after_blur.count();
        EXPECT_EQ(world.menu().visible, c.reopens) << c.after_blur.count();
        // show_count rises by one only when the request actually reopened the menu.
        EXPECT_EQ(world.menu().show_count, shown + (c.reopens ? 1 : 0)) << c.after_blur.count();
        // The remembered time is used once: the next request opens the menu at once.
        EXPECT_EQ(world.open({{"state", kState}}), Result<Json>(nullptr));
        EXPECT_TRUE(world.menu().visible) << c.after_blur.count();
    }
}

TEST(OverlayMenu, FocusLossOfAHiddenMenuIsNoClickOnTheButton) {
    MenuWorld world;
    // The menu was never shown, so this focus loss records no time and the request right after it
    // opens the menu.
    ASSERT_TRUE(world.backend().fire_window_event(std::string(kMenuLabel), framework::WindowEvent::focus_changed(false)));
    EXPECT_EQ(world.open({{"state", kState}}), Result<Json>(nullptr));
    EXPECT_TRUE(world.menu().visible);
}

}  // namespace
}  // namespace orlavo::overlay_menu

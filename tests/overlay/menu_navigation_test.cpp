// The menu page's navigations: which ones load, which are the page's choices, and what a choice does to the
// overlay page and to the menu.

#include <gtest/gtest.h>

#include <string>

#include "overlay/support/menu_world.hpp"
#include "overlay_menu/menu_navigation.hpp"
#include "overlay_menu/overlay_menu.hpp"

namespace orlavo::overlay_menu {
namespace {

using framework::Json;
using Kind = MenuNavigation::Kind;

TEST(MenuNavigation, DecidesEachURLOfTheMenuPage) {
    const std::string id32(32, 'a');
    struct Case {
        std::string url;
        MenuNavigation expected;
    };
    const Case cases[] = {
        {"orlavo://localhost/menu.html", {Kind::allow, {}}},
        {"orlavo://localhost/menu.html?x=1#top", {Kind::allow, {}}},
        {"orlavo://localhost/__action/pause", {Kind::forward, "pause"}},
        {"orlavo://localhost/__action/text-bigger?ignored=1", {Kind::forward, "text-bigger"}},
        {"orlavo://localhost/__action/" + id32, {Kind::forward, id32}},
        {"orlavo://localhost/__action/Read-Both9", {Kind::forward, "Read-Both9"}},
        {"orlavo://localhost/__action/__close", {Kind::dismiss, {}}},
        {"orlavo://localhost/__action/__close?x", {Kind::dismiss, {}}},
        // Refused: empty, too long, other characters, escapes kept as they are, deeper paths.
        {"orlavo://localhost/__action/", {}},
        {"orlavo://localhost/__action/" + id32 + "a", {}},
        {"orlavo://localhost/__action/read_both", {}},
        {"orlavo://localhost/__action/%70ause", {}},
        {"orlavo://localhost/__action/pa%20use", {}},
        {"orlavo://localhost/__action/pause/more", {}},
        {"orlavo://localhost/__action/__closer", {}},
        {"orlavo://localhost/__action", {}},
        {"orlavo://localhost/index.html", {}},
        // Other origins, also with the same path.
        {"orlavo://localhost:8080/__action/pause", {}},
        {"orlavo://evil/__action/pause", {}},
        {"http://localhost/__action/pause", {}},
        {"https://localhost/menu.html", {}},
        {"http://127.0.0.1:18787/__action/pause", {}},
        {"file:///menu.html", {}},
        {"orlavo://user@localhost/__action/pause", {}},
    };
    for (const auto& c : cases) {
        const auto url = util::parse_url(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(decide_menu_navigation(*url), c.expected) << c.url;
    }
}

class MenuChoices : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with the overlay opened in English and the menu showing, so a hidden
        // menu afterwards is caused by the navigation under test.
        ASSERT_EQ(world_.open({{"state", {{"lang", "en"}}}}), framework::Result<Json>(nullptr));
        ASSERT_TRUE(world_.menu().visible);
    }

    // Navigates the menu page; true when the navigation happened.
    bool navigate(const std::string& path) {
        // A call that returns no value counts as navigated, so EXPECT_FALSE fails on it. Syncing
        // makes the resulting events and window state visible before the caller inspects them.
        auto went = world_.backend().navigate(std::string(kMenuLabel), "orlavo://localhost" + path);
        EXPECT_TRUE(world_.backend().sync().has_value());
        return went.value_or(true);
    }

    std::vector<Json> menu_events() {
        // Collects the payloads of kMenuEvent delivered to the overlay window, in order, which is
        // how a choice reaches the overlay page.
        std::vector<Json> out;
        const auto overlay = world_.backend().window("overlay");
        for (const auto& event : overlay->events) {
            if (event.event == kMenuEvent) out.push_back(event.payload);
        }
        return out;
    }

    testing::MenuWorld world_;
};

TEST_F(MenuChoices, AChoiceReachesTheOverlayPageAndHidesTheMenu) {
    // A choice cancels the navigation and forwards its id. It hides the menu by running
    // kHideMenuScript last, loads nothing new, and gives focus back to the overlay.
    const auto loads = world_.menu().loaded_urls.size();
    EXPECT_FALSE(navigate("/__action/pause"));
    EXPECT_EQ(menu_events(), std::vector<Json>{"pause"});
    const auto menu = world_.menu();
    EXPECT_FALSE(menu.visible);
    EXPECT_EQ(menu.scripts.back().source, kHideMenuScript);
    EXPECT_EQ(menu.loaded_urls.size(), loads);  // the page stays where it is
    EXPECT_TRUE(world_.backend().window("overlay")->focused);
}

TEST_F(MenuChoices, TheSteppersAndTheThemeLeaveTheMenuOpen) {
    // These three ids are still forwarded, but the menu stays visible, so repeated steps need no
    // reopening. pin is forwarded and closes the menu.
    for (const char* id : {"text-bigger", "text-smaller", "theme"}) {
        EXPECT_FALSE(navigate(std::string("/__action/") + id));
        EXPECT_TRUE(world_.menu().visible) << id;
    }
    EXPECT_EQ(menu_events(), (std::vector<Json>{"text-bigger", "text-smaller", "theme"}));
    // The pin switch flips in the page, but the menu still goes.
    EXPECT_FALSE(navigate("/__action/pin"));
    EXPECT_FALSE(world_.menu().visible);
}

TEST_F(MenuChoices, DismissalHidesWithoutTellingTheOverlayPage) {
    // "__close" hides the menu and gives focus back to the overlay, but forwards no event.
    EXPECT_FALSE(navigate("/__action/__close"));
    EXPECT_FALSE(world_.menu().visible);
    EXPECT_TRUE(menu_events().empty());
    EXPECT_TRUE(world_.backend().window("overlay")->focused);
}

TEST_F(MenuChoices, RefusedIdsForwardNothingAndLeaveTheMenuOpen) {
    const auto loads = world_.menu().loaded_urls.size();
    // Covers an empty id, a 33-character id (one over the limit), an underscore, an escape, and a
    // page that is neither the menu nor an action. Each is refused with no event, no load, and the
    // menu left open.
    for (const std::string& path : std::vector<std::string>{"/__action/", "/__action/" + std::string(33, 'a'), "/__action/read_both",
                                                             "/__action/%70ause", "/elsewhere.html"}) {
        EXPECT_FALSE(navigate(path)) << path;
    }
    EXPECT_TRUE(menu_events().empty());
    EXPECT_TRUE(world_.menu().visible);
    EXPECT_EQ(world_.menu().loaded_urls.size(), loads);
}

}  // namespace
}  // namespace orlavo::overlay_menu

// The menu's items that act at once on the event loop: opening the main window, the overlay, start at log-in
// against a real XDG autostart entry, quitting, and the items that do nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "tray/rebuild_menu.hpp"
#include "tray/support/tray_world.hpp"

namespace orlavo::tray {
namespace {

using testing::TrayWorld;
using testing::Service;
using namespace std::chrono_literals;

// Reads the whole file in binary mode, so the entry's text reaches the assertion byte for byte.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MenuEventsTest : public ::testing::Test {
protected:
    // Each test builds its own world with Service::absent, so nothing here depends on an answer
    // from the service.
    TrayWorld world_{Service::absent};
};

TEST_F(MenuEventsTest, OpenShowsTheMainWindowAndIsRecorded) {
    // Hiding the main window first means the visible and focused checks can pass only if the click
    // showed it.
    ASSERT_TRUE(world_.app().get_window("main")->hide());
    world_.click("tray-open");
    auto main = world_.backend().window("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
    EXPECT_EQ(world_.usage(), std::vector<std::string>{"tray_action action=open"});
}

TEST_F(MenuEventsTest, OverlayItemTogglesTheOverlayWindow) {
    world_.click("tray-overlay");
    // The overlay window appears on the event loop and not during the click, so the test polls up
    // to 15 seconds; the second click must then destroy that same window.
    ASSERT_TRUE(testing::wait_until([&] { return world_.backend().window("overlay").has_value(); }, 15s));
    world_.click("tray-overlay");
    ASSERT_TRUE(testing::wait_until([&] { return world_.backend().window("overlay")->destroyed; }, 15s));
    EXPECT_EQ(world_.usage(), (std::vector<std::string>{"tray_action action=overlay", "tray_action action=overlay"}));
}

TEST_F(MenuEventsTest, AutostartItemWritesAndRemovesTheRealEntry) {
    // A first menu is attached before the click, so the menu line the click leads to is a change
    // that can be waited for.
    rebuild_menu(world_.app());
    world_.click("tray-autostart");
    EXPECT_TRUE(world_.wait_for_menu_line("[x] tray-autostart|Open at login"));
    const std::string entry = slurp(world_.autostart_entry());
    EXPECT_NE(entry.find("Exec=/opt/orlavo/orlavo --autostart"), std::string::npos) << entry;

    world_.click("tray-autostart");
    EXPECT_TRUE(world_.wait_for_menu_line("[ ] tray-autostart|Open at login"));
    EXPECT_FALSE(std::filesystem::exists(world_.autostart_entry()));
    // Both clicks must leave a usage line, compared as a whole vector in this exact order.
    EXPECT_EQ(world_.usage(),
              (std::vector<std::string>{"tray_action action=autostart_off", "tray_action action=autostart_on"}));
}

TEST_F(MenuEventsTest, AutostartThatCannotBeSwitchedRecordsNothingButStillRebuilds) {
    rebuild_menu(world_.app());
    // A file where the autostart folder belongs: the entry cannot be written.
    std::filesystem::create_directories(world_.autostart_entry().parent_path().parent_path());
    std::ofstream(world_.autostart_entry().parent_path()) << "not a folder";
    // The count taken before the click lets the wait below prove that exactly one rebuild
    // followed, even though the switch failed.
    const int before = world_.icon().menu_sets;
    world_.click("tray-autostart");
    ASSERT_TRUE(testing::wait_until([&] { return world_.icon().menu_sets == before + 1; }, 15s));
    EXPECT_TRUE(world_.wait_for_menu_line("[ ] tray-autostart|Open at login"));
    EXPECT_TRUE(world_.usage().empty());
    // The failure opens no dialog; the only visible result is the unchanged check mark.
    EXPECT_TRUE(world_.backend().dialogs().empty());
}

TEST_F(MenuEventsTest, StatusAndUnknownItemsDoNothing) {
    rebuild_menu(world_.app());
    // Ids are matched exactly: an empty id, an unknown id, the status item and an upper-case copy
    // of a real id all do nothing.
    for (const char* id : {"tray-status", "tray-unknown", "", "TRAY-OPEN"}) world_.click(id);
    // Waiting for worker threads first means any late rebuild or request would be counted below.
    EXPECT_TRUE(TrayWorld::wait_for_threads());
    // The one set comes from the explicit rebuild above, so none of the clicks rebuilt the menu.
    EXPECT_EQ(world_.icon().menu_sets, 1);
    EXPECT_TRUE(world_.usage().empty());
    EXPECT_TRUE(world_.requests().empty());
}

TEST_F(MenuEventsTest, QuitEndsTheApplicationWithoutRecording) {
    world_.click("tray-quit");
    // The loop stops asynchronously, so the test polls until it is no longer running.
    EXPECT_TRUE(testing::wait_until([&] { return !world_.backend().loop_running(); }, 15s));
    EXPECT_TRUE(world_.usage().empty());
}

}  // namespace
}  // namespace orlavo::tray

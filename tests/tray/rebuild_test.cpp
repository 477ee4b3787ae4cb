// The rebuild rule on the headless backend's recording tray: what replaces the menu and the icon's picture,
// and what leaves them alone.
#include <gtest/gtest.h>

#include "tray/images.hpp"
#include "tray/rebuild_menu.hpp"
#include "tray/support/tray_world.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::tray {
namespace {

using testing::TrayWorld;
using testing::Service;
using namespace std::chrono_literals;

// Statuses are set relative to this time, so the minutes shown come out exact.
constexpr std::uint64_t kNow = 1'700'000'000;  // the world's manual clock

class RebuildTest : public ::testing::Test {
protected:
    // Writes the status under the same mutex the status loop uses, just as a real poll would.
    void set_status(MeetingStatus status) {
        std::lock_guard lock(world_.tray().status_mutex);
        world_.tray().status = status;
    }
    int menu_sets() { return world_.icon().menu_sets; }
    int icon_sets() { return world_.icon().icon_sets; }
    // The cast holds only because the world is built with a ManualClock.
    platform::ManualClock& clock() { return static_cast<platform::ManualClock&>(*world_.tray().clock); }

    TrayWorld world_{Service::absent};
};

TEST_F(RebuildTest, IconStartsIdleWithoutMenuAndTheFirstRebuildAttachesOne) {
    // A copy of the icon's state as created, before any rebuild.
    auto created = world_.icon();
    EXPECT_EQ(created.tooltip, "Orlavo");
    EXPECT_EQ(created.icon, idle_image());
    EXPECT_TRUE(created.menu_on_left_click);
    EXPECT_FALSE(created.menu.has_value());

    // The first rebuild sets the menu and the picture once each, even though the picture is
    // already idle.
    rebuild_menu(world_.app());
    EXPECT_EQ(world_.menu().front(), "tray-start|Start meeting");
    EXPECT_EQ(menu_sets(), 1);
    EXPECT_EQ(icon_sets(), 1);
    EXPECT_EQ(world_.icon().icon, idle_image());
}

TEST_F(RebuildTest, AnUnchangedKeyReplacesNothing) {
    // 300 s before now is 5 min; after 59 more seconds it is 359 s, still 5 min, so the key and
    // the sets stay the same.
    set_status(ActiveSince{kNow - 5 * 60});
    rebuild_menu(world_.app());
    clock().advance(std::chrono::seconds(59));  // still 5 minutes
    rebuild_menu(world_.app());
    rebuild_menu(world_.app());
    EXPECT_EQ(menu_sets(), 1);
    EXPECT_EQ(icon_sets(), 1);
    EXPECT_EQ(world_.menu().front(), "tray-status|In a meeting · 5 min|disabled");
}

// Counting sets: the first rebuild gives one menu and one picture. The meeting gives the second of
// each. The next minute and Active without minutes change only the menu, making 4 menus. Idle
// flips the picture a third time.
TEST_F(RebuildTest, MinutesReplaceTheMenuButOnlyAFlipOfTheMeetingReplacesThePicture) {
    rebuild_menu(world_.app());
    set_status(ActiveSince{kNow});
    rebuild_menu(world_.app());
    EXPECT_EQ(world_.icon().icon, meeting_image());
    EXPECT_EQ(icon_sets(), 2);

    clock().advance(std::chrono::minutes(1));
    rebuild_menu(world_.app());
    EXPECT_EQ(world_.menu().front(), "tray-status|In a meeting · 1 min|disabled");
    set_status(Active{});  // still in a meeting, minutes unknown
    rebuild_menu(world_.app());
    EXPECT_EQ(world_.menu().front(), "tray-status|In a meeting|disabled");
    EXPECT_EQ(menu_sets(), 4);
    EXPECT_EQ(icon_sets(), 2);

    set_status(Idle{});
    rebuild_menu(world_.app());
    EXPECT_EQ(world_.icon().icon, idle_image());
    EXPECT_EQ(icon_sets(), 3);
}

TEST_F(RebuildTest, LanguageChangeReplacesEveryLabel) {
    // The language is part of the key, so a switch alone replaces the menu even with the status
    // unchanged.
    world_.service().app.set_language("es");
    set_status(ActiveSince{kNow - 12 * 60});
    rebuild_menu(world_.app());
    const std::vector<std::string> spanish = {"tray-status|En reunión · 12 min|disabled",
                                              "tray-stop|Finalizar y guardar",
                                              "tray-overlay|Mostrar overlay",
                                              "--",
                                              "tray-open|Abrir Orlavo",
                                              "--",
                                              "[ ] tray-autostart|Abrir al iniciar el equipo",
                                              "--",
                                              "tray-quit|Salir de Orlavo"};
    EXPECT_EQ(world_.menu(), spanish);

    world_.service().app.set_language("en");
    rebuild_menu(world_.app());
    const std::vector<std::string> english = {"tray-status|In a meeting · 12 min|disabled",
                                              "tray-stop|Finish and save",
                                              "tray-overlay|Show overlay",
                                              "--",
                                              "tray-open|Open Orlavo",
                                              "--",
                                              "[ ] tray-autostart|Open at login",
                                              "--",
                                              "tray-quit|Quit Orlavo"};
    EXPECT_EQ(world_.menu(), english);
    // The language never changes the picture; only the meeting flag does.
    EXPECT_EQ(icon_sets(), 1);
}

TEST_F(RebuildTest, AMenuThatFailsIsRetriedByTheNextRebuild) {
    rebuild_menu(world_.app());
    // While menus fail, a rebuild must leave both the menu and the picture untouched.
    world_.backend().fail_tray_menus("the menu cannot be made");
    set_status(Active{});
    rebuild_menu(world_.app());
    EXPECT_EQ(world_.menu().front(), "tray-start|Start meeting");  // the previous menu stays
    // The picture stays idle as well: a failed menu also stops the picture from changing.
    EXPECT_EQ(icon_sets(), 1);

    world_.backend().fail_tray_menus(std::nullopt);
    // A failed key is not remembered as shown, so the same key is tried again and succeeds.
    rebuild_menu(world_.app());  // the same key as the failed one
    EXPECT_EQ(world_.menu().front(), "tray-status|In a meeting|disabled");
    EXPECT_EQ(world_.icon().icon, meeting_image());
    EXPECT_EQ(menu_sets(), 2);
}

TEST_F(RebuildTest, ADirtyFlagForcesOneRebuild) {
    rebuild_menu(world_.app());
    // dirty forces a rebuild even though the key is unchanged, and is cleared by that one rebuild.
    world_.tray().dirty.store(true);
    rebuild_menu(world_.app());
    rebuild_menu(world_.app());
    EXPECT_EQ(menu_sets(), 2);
    EXPECT_EQ(icon_sets(), 1);
    EXPECT_FALSE(world_.tray().dirty.load());
}

TEST_F(RebuildTest, OverlayStateFlipsTheOverlayItem) {
    set_status(Active{});
    rebuild_menu(world_.app());
    // The overlay state reaches the menu through the event loop, so each change is awaited.
    windows::emit_overlay_state(world_.app(), true);
    EXPECT_TRUE(world_.wait_for_menu_line("tray-overlay|Hide overlay"));
    windows::emit_overlay_state(world_.app(), false);
    EXPECT_TRUE(world_.wait_for_menu_line("tray-overlay|Show overlay"));
}

TEST_F(RebuildTest, RebuildsOverlapNeverAndEndWithTheLatestState) {
    set_status(ActiveSince{kNow});
    std::vector<std::thread> threads;
    // Eight threads each rebuild 20 times, while thread 0 alternates the status; its last write is
    // j = 19, which is odd and so sets ActiveSince.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int j = 0; j < 20; ++j) {
                if (i == 0) {
                    std::lock_guard lock(world_.tray().status_mutex);
                    world_.tray().status = (j % 2 == 0) ? MeetingStatus{Idle{}} : MeetingStatus{ActiveSince{kNow}};
                }
                rebuild_menu(world_.app());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // A last rebuild after all threads join must show the final status, whatever order the
    // concurrent rebuilds ran in.
    rebuild_menu(world_.app());
    // The last status written was ActiveSince: menu and picture agree with it.
    EXPECT_EQ(world_.menu().front(), "tray-status|In a meeting · 0 min|disabled");
    EXPECT_EQ(world_.icon().icon, meeting_image());
}

}  // namespace
}  // namespace orlavo::tray

// The tray icon for real: an AppIndicator under Xvfb (where no tray host runs, which must not stop it), whose
// menu object carries the model's menu as the rebuild rule sets it, whose picture is a file in an owner-only
// folder rewritten only when the picture changes, and whose items reach the tray's menu handler.
#ifdef ORLAVO_HAVE_GTK

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/gtk/tray_indicator.hpp"
#include "gtk/support/gtk_app.hpp"
#include "main/generated_context.hpp"
#include "main/shell.hpp"
#include "tray/menu.hpp"
#include "tray/rebuild_menu.hpp"
#include "tray/tray.hpp"
#include "tray/tray_icon.hpp"

namespace orlavo::gtk_testing {
namespace {

class TrayIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (thread_sanitizer()) GTEST_SKIP() << "GLib's own threads are not instrumented for TSan";
        app_ = std::make_unique<GtkApp>(main::generated_context());
        ASSERT_EQ(app_->failure(), "");
        auto shell = std::make_shared<Shell>();
        shell->language = "es";
        app_->app().manage(shell);
        app_->app().manage(tray_);
        auto created = tray::create_tray_icon(app_->app());
        ASSERT_TRUE(created) << created.error();
    }

    framework::gtk::TrayIndicatorState read() {
        framework::Result<framework::gtk::TrayIndicatorState> state = std::unexpected(std::string("not read"));
        auto ran = app_->app().run_on_main_thread_sync([&] { state = framework::gtk::read_tray_indicator("tray"); });
        EXPECT_TRUE(ran) << ran.error();
        EXPECT_TRUE(state) << state.error();
        return state.value_or(framework::gtk::TrayIndicatorState{});
    }

    void set_status(tray::MeetingStatus status) {
        std::lock_guard lock(tray_->status_mutex);
        tray_->status = status;
    }

    std::shared_ptr<tray::Tray> tray_ = std::make_shared<tray::Tray>();
    std::unique_ptr<GtkApp> app_;
};

TEST_F(TrayIndicatorTest, IndicatorCarriesTheModelsMenuAndPicture) {
    auto created = read();
    EXPECT_EQ(created.title, "Orlavo");
    EXPECT_TRUE(created.menu.entries.empty());  // no menu until the first rebuild
    ASSERT_TRUE(std::filesystem::exists(created.icon_path)) << created.icon_path;
    struct stat folder {};
    ASSERT_EQ(::stat(std::filesystem::path(created.icon_path).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    tray::rebuild_menu(app_->app());
    auto idle = read();
    tray::MenuKey key;
    EXPECT_EQ(idle.menu, tray::menu_for(key));  // Spanish, idle, nothing checked
    EXPECT_EQ(idle.menu.entries.front().text, "Comenzar la reunión");
    EXPECT_EQ(idle.icon_path, created.icon_path);  // the same picture is not written again

    set_status(tray::ActiveSince{0});
    tray::rebuild_menu(app_->app());
    auto meeting = read();
    key.in_meeting = true;
    key.minutes = tray::minutes_since(0, platform::system_clock().wall_now());
    EXPECT_EQ(meeting.menu, tray::menu_for(key));
    EXPECT_FALSE(meeting.menu.entries.front().enabled);
    EXPECT_TRUE(meeting.menu.entries.at(6).kind == framework::MenuEntry::Kind::check);
    EXPECT_NE(meeting.icon_path, idle.icon_path);
    EXPECT_TRUE(std::filesystem::exists(meeting.icon_path));
    EXPECT_FALSE(std::filesystem::exists(idle.icon_path));  // the old file is gone
}

TEST_F(TrayIndicatorTest, ChosenItemReachesTheTraysHandler) {
    tray::rebuild_menu(app_->app());
    framework::Result<void> activated = std::unexpected(std::string("not run"));
    auto ran = app_->app().run_on_main_thread_sync(
        [&] { activated = framework::gtk::activate_tray_indicator_item("tray", "tray-quit"); });
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(activated) << activated.error();
    // "Quit" ends the event loop: nothing more can run on it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    auto loop_ended = [&] { return !app_->app().run_on_main_thread_sync([] {}, 1s); };
    while (!loop_ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(loop_ended());
}

}  // namespace
}  // namespace orlavo::gtk_testing

#endif  // ORLAVO_HAVE_GTK

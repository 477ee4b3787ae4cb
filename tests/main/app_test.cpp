// The entry's builder: plug-ins and states in order, the second-instance hand-over over the real socket, and
// the exit handler with and without a held update.

#include <gtest/gtest.h>

#include "backend/runtime.hpp"
#include "clip/clip.hpp"
#include "framework/plugins/single_instance.hpp"
#include "framework/plugins/updater.hpp"
#include "main/app.hpp"
#include "main/run_events.hpp"
#include "main/support/main_app.hpp"
#include "oauth/oauth.hpp"
#include "platform/local_socket.hpp"
#include "updates/updates.hpp"

namespace orlavo::main {
namespace {

using framework::headless::HeadlessBackend;

class AppTest : public ::testing::Test {
protected:
    main::testing::PanicHookGuard hooks_;
};

TEST_F(AppTest, PluginsAndLaunchStatesInOrder) {
    main::testing::MainApp app;
    ASSERT_TRUE(app.start());
    std::vector<std::string> names;
    for (const auto& plugin : app.app().plugins()) names.emplace_back(plugin->name());
    EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "autostart", "dialog", "opener", "updater"}));
    EXPECT_TRUE(app.app().try_state<backend::Runtime>());
    EXPECT_TRUE(app.app().try_state<clip::Clip>());
    auto oauth = app.app().try_state<oauth::OAuth>();
    ASSERT_TRUE(oauth);
    EXPECT_EQ(oauth->next_attempt_id.load(), 0u);
    auto runtime = app.app().try_state<backend::Runtime>();
    EXPECT_FALSE(runtime->switching.load());
    EXPECT_FALSE(runtime->stopping.load());
    EXPECT_EQ(backend::local_token(*runtime), "") << "a token before the first start of the service";
}

TEST_F(AppTest, ConfigurationThreadBuildsTheGeneratedContext) {
    auto context = build_context();
    EXPECT_EQ(context.product_name, "Orlavo");
    EXPECT_EQ(context.version, "0.3.3");
    EXPECT_EQ(context.permissions.size(), 72u);
}

TEST_F(AppTest, SecondLaunchBringsTheMainWindowForward) {
    main::testing::MainApp app;
    ASSERT_TRUE(app.start());
    auto main_window = app.app().window_builder("main", "http://127.0.0.1:18787/").visible(false).build();
    ASSERT_TRUE(main_window);
    ASSERT_TRUE(main_window->minimize());
    ASSERT_TRUE(app.backend().sync());

    auto environment = app.environment();
    auto address = framework::SingleInstancePlugin::socket_address(
        app.context().identifier, [&](std::string_view name) -> std::optional<std::string> {
            auto found = environment.find(std::string(name));
            if (found == environment.end()) return std::nullopt;
            return found->second;
        });
    auto peer = platform::LocalStream::connect(address);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->write_all(R"({"args": ["orlavo", "--autostart"], "cwd": "/"})", std::chrono::seconds(2)));
    peer->shutdown_write();
    auto answer = peer->read_to_end(64, std::chrono::seconds(2));
    ASSERT_TRUE(answer);

    ASSERT_TRUE(HeadlessBackend::wait_until([&] {
        auto window = app.backend().window("main");
        return window && window->visible && window->focused && !window->minimized;
    }));
    auto window = app.backend().window("main");
    EXPECT_EQ(window->unminimize_count, 1);
    EXPECT_FALSE(app.backend().window("overlay"));
}

class RecordingUpdater final : public framework::Updater {
public:
    explicit RecordingUpdater(framework::Result<void> outcome) : outcome_(std::move(outcome)) {}
    framework::Result<std::optional<framework::Update>> check() override { return std::nullopt; }
    framework::Result<std::vector<std::uint8_t>> download(const framework::Update&, const framework::DownloadProgress&,
                                                          const std::function<void()>&) override {
        return std::unexpected(std::string("unused"));
    }
    framework::Result<void> install(const framework::Update& update, std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(mutex);
        installs.push_back(update.version + ":" + std::string(bytes.begin(), bytes.end()));
        return outcome_;
    }
    framework::Result<void> restart() override { return {}; }

    std::mutex mutex;
    std::vector<std::string> installs;

private:
    framework::Result<void> outcome_;
};

TEST_F(AppTest, ExitInstallsAHeldUpdateAndReportsAFailure) {
    struct Case {
        bool held;
        framework::Result<void> outcome;
        std::vector<std::string> installs;
        std::string err;
    };
    const std::vector<Case> cases = {
        {false, {}, {}, ""},
        {true, {}, {"0.4.0:pkg"}, ""},
        {true, std::unexpected(std::string("installer missing")), {"0.4.0:pkg"}, "[updater] installer missing\n"},
    };
    for (const auto& c : cases) {
        main::testing::MainApp app;
        ASSERT_TRUE(app.start());
        auto updater = std::make_shared<RecordingUpdater>(c.outcome);
        app.app().plugin<framework::UpdaterPlugin>()->set_updater(updater);
        auto updates = app.app().try_state<updates::Updates>();
        ASSERT_TRUE(updates);
        if (c.held) {
            framework::Update update;
            update.version = "0.4.0";
            std::lock_guard lock(updates->download_mutex);
            updates->download = updates::HeldDownload{update, {'p', 'k', 'g'}};
        }
        ::testing::internal::CaptureStderr();
        app.app().exit(0);
        auto code = app.wait_exit();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, std::optional<int>(0));
        EXPECT_EQ(updater->installs, c.installs);
        EXPECT_EQ(err.find("[updater]") == std::string::npos ? "" : err.substr(err.find("[updater]")), c.err);
        EXPECT_FALSE(updates->download.has_value());
    }
}

}  // namespace
}  // namespace orlavo::main

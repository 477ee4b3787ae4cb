// Start-up failure reporting on the headless backend: the standard-error line, both telemetry events, the
// splash window hidden (not closed) and the error dialog.

#include <gtest/gtest.h>

#include "framework/plugins/dialog.hpp"
#include "framework/support/running_app.hpp"
#include "main/shell.hpp"
#include "main/startup_failure.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::main {
namespace {

using framework::testing::RunningApp;
using orlavo::testing::DeliveryWorld;

struct FailingLaunch {
    explicit FailingLaunch(const std::string& language)
        : app(
              [&](framework::Builder& builder) {
                  builder.plugin(std::make_shared<framework::DialogPlugin>());
                  builder.setup([this, language](framework::AppHandle& handle) -> framework::Result<void> {
                      auto shell = std::make_shared<Shell>();
                      shell->language = language;
                      handle.manage(shell);
                      handle.manage(telemetry.telemetry);
                      return {};
                  });
              },
              quiet_dialogs()) {}

    static framework::headless::HeadlessOptions quiet_dialogs() {
        framework::headless::HeadlessOptions options;
        options.dialogs_to_stderr = false;
        return options;
    }

    DeliveryWorld telemetry;
    RunningApp app;
};

TEST(StartupFailure, WritesTheLineRecordsBothEventsHidesTheSplashAndShowsTheDialog) {
    FailingLaunch launch("en");
    launch.app.open_window("splash", framework::app_page_url("index.html"));
    ::testing::internal::CaptureStderr();
    fail_startup(launch.app.app(), "Port 18787 is already in use.", "ports");
    std::string standard_error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(standard_error, "[desktop] ports: Orlavo cannot start: Port 18787 is already in use.\n");

    ASSERT_TRUE(launch.app.backend().sync());
    auto splash = launch.app.backend().window("splash");
    ASSERT_TRUE(splash);
    EXPECT_FALSE(splash->visible);
    EXPECT_FALSE(splash->destroyed);
    EXPECT_EQ(splash->hide_count, 1);
    auto dialogs = launch.app.backend().dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.title, "Orlavo cannot start");
    EXPECT_EQ(dialogs[0].dialog.message, "Port 18787 is already in use.");
    EXPECT_EQ(dialogs[0].dialog.kind, framework::DialogKind::error);
    EXPECT_FALSE(dialogs[0].dialog.cancel_label);

    launch.telemetry.settle();
    auto requests = launch.telemetry.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::optional<nlohmann::json> usage;
    std::optional<nlohmann::json> error;
    for (const auto& request : requests) {
        if (request["path"] == "/i/v0/e/") usage = nlohmann::json::parse(request["body"].get<std::string>());
        if (request["path"] == "/api/5/envelope/") error = DeliveryWorld::envelope_event(request);
    }
    ASSERT_TRUE(usage && error);
    EXPECT_EQ((*usage)["event"], "app_startup_failed");
    EXPECT_EQ((*usage)["properties"]["stage"], "ports");
    EXPECT_EQ((*usage)["properties"]["area"], "desktop");
    EXPECT_EQ((*error)["message"], "ov_startup_failed");
    EXPECT_EQ((*error)["tags"], (nlohmann::json{{"area", "desktop"}, {"stage", "ports"}}));
}

TEST(StartupFailure, FollowsTheStoredLanguageAndShowsTheDialogWithoutASplash) {
    FailingLaunch launch("es");
    // Setup registers the stored language on the loop; the failure must be reported after it.
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until(
        [&] { return launch.app.app().try_state<Shell>() != nullptr; }));
    ::testing::internal::CaptureStderr();
    fail_startup(launch.app.app(), "Falta el entorno de Python.", "python");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[desktop] python: Orlavo no puede iniciar: Falta el entorno de Python.\n");
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until(
        [&] { return launch.app.backend().dialogs().size() == 1; }));
    EXPECT_EQ(launch.app.backend().dialogs()[0].dialog.title, "Orlavo no puede iniciar");
    EXPECT_FALSE(launch.app.backend().window("splash"));
}

}  // namespace
}  // namespace orlavo::main

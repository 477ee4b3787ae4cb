// Whole launches of the built executable in a resource folder laid out as the run command lays it out: the
// stand-in speech service started and the hidden main window built on its page, the service stopped on exit,
// and a missing interpreter reported as a start-up failure.

#include <gtest/gtest.h>

#include "launch/support/launched_program.hpp"
#include "platform/loopback_tcp.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::main {
namespace {

using namespace std::chrono_literals;
using orlavo::testing::LaunchedProgram;

constexpr std::uint16_t kControlPort = 18787;

bool control_port_answers() { return platform::TcpStream::connect(kControlPort, 500ms).has_value(); }

TEST(Launch, StartsTheServiceBuildsTheHiddenMainWindowAndStopsTheServiceOnExit) {
    orlavo::testing::TempFolder folder;
    orlavo::testing::lay_out_resources(folder / "resources");
    ASSERT_FALSE(control_port_answers()) << "something else listens on the control port";

    LaunchedProgram app(folder / "resources" / "orlavo", folder / "home");
    ASSERT_TRUE(app.wait_for_action("window.create", "main", 30s)) << app.standard_error();
    const auto options = app.actions("window.create", "main").front()["options"];
    EXPECT_EQ(options.value("url", ""), "http://127.0.0.1:18787/");
    EXPECT_EQ(options.value("visible", true), false);
    EXPECT_EQ(options.value("title", ""), "Orlavo");
    EXPECT_TRUE(options["menu"].is_object()) << options.dump();
    EXPECT_TRUE(control_port_answers());
    EXPECT_TRUE(app.actions("dialog.show").empty()) << app.standard_error();

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.wait_exit(15s), std::optional<int>(0));
    EXPECT_FALSE(control_port_answers()) << "the service outlived the application";
}

TEST(Launch, MissingInterpreterIsReportedAndTheApplicationStaysUpForItsDialog) {
    orlavo::testing::TempFolder folder;
    orlavo::testing::lay_out_resources(folder / "resources", /*with_python=*/false);

    LaunchedProgram app(folder / "resources" / "orlavo", folder / "home");
    ASSERT_TRUE(app.wait_for_action("dialog.show", {}, 30s)) << app.standard_error();
    const auto dialog = app.actions("dialog.show").front();
    EXPECT_EQ(dialog.value("title", ""), "Python environment missing");
    EXPECT_NE(app.standard_error().find("[desktop] python: Python environment missing: "), std::string::npos)
        << app.standard_error();
    EXPECT_TRUE(std::filesystem::exists(folder / "home" / "config" / "Orlavo" / "telemetry.json"));
    EXPECT_TRUE(app.actions("window.create", "main").empty());
    EXPECT_TRUE(app.wait_for_action("window.hide", "splash", 5s));
    EXPECT_TRUE(app.running());

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.wait_exit(15s), std::optional<int>(0));
}

}  // namespace
}  // namespace orlavo::main

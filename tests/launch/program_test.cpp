// The built executable as a real process on the headless backend: the splash in the trace, a second launch
// that hands over and ends with 0, and SIGTERM that runs the exit path and ends with 0 without running the
// exit-time destructors beneath threads that may still work.

#include <fstream>

#include <gtest/gtest.h>

#include "launch/support/launched_program.hpp"
#include "platform/child_process.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::main {
namespace {

using orlavo::testing::LaunchedProgram;

TEST(Program, SplashSecondLaunchAndTermination) {
    orlavo::testing::TempFolder folder;
    const auto home = folder.path() / "home";
    std::filesystem::create_directories(home / "config" / "Orlavo");
    std::ofstream(home / "config" / "Orlavo" / "auth.enc") << "old";

    // The preloaded marker leaves a file when a process runs its exit-time destructors, as /bin/true does.
    std::map<std::string, std::string> marked = {{"LD_PRELOAD", ORLAVO_TEST_EXIT_MARKER_LIBRARY},
                                                 {"ORLAVO_TEST_EXIT_MARKER", (folder / "exit-marker").string()},
                                                 // The sanitizer runtime would insist on being loaded first.
                                                 {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    {
        platform::SpawnOptions control;
        control.program = "/bin/true";
        control.environment = marked;
        auto child = platform::ChildProcess::spawn(control);
        ASSERT_TRUE(child && child->wait().has_value());
        ASSERT_TRUE(std::filesystem::exists(folder / "exit-marker")) << "the marker does not work";
        std::filesystem::remove(folder / "exit-marker");
    }

    LaunchedProgram first(orlavo::testing::built_program(), home, {}, {}, marked);
    ASSERT_TRUE(first.wait_for_action("window.create", "splash", std::chrono::seconds(20)))
        << "no splash window in the trace";
    const auto created = first.actions("window.create", "splash");
    ASSERT_EQ(created.size(), 1u);
    const auto& options = created[0]["options"];
    EXPECT_EQ(options.value("url", ""), "orlavo://localhost/index.html");
    EXPECT_EQ(options.value("title", ""), "Orlavo");
    EXPECT_EQ(options.value("resizable", true), false);
    EXPECT_EQ(options.value("decorations", true), false);
    EXPECT_NE(options.dump().find("DOMContentLoaded"), std::string::npos) << options.dump();
    EXPECT_NE(options.dump().find("Preparing Orlavo"), std::string::npos) << options.dump();  // LANG=C.UTF-8: English
    EXPECT_FALSE(std::filesystem::exists(home / "config" / "Orlavo" / "auth.enc"));
    EXPECT_TRUE(std::filesystem::exists(home / "config" / "Orlavo" / "telemetry.json"));

    LaunchedProgram second(orlavo::testing::built_program(), home, {"--autostart"});
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(5)), std::optional<int>(0));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.actions("window.create", "splash").size(), 1u);  // the second built nothing

    ASSERT_TRUE(first.terminate());
    EXPECT_EQ(first.wait_exit(std::chrono::seconds(10)), std::optional<int>(0));
    // The exit path ran to its end: the windows were closed after the exit event.
    EXPECT_EQ(first.actions("window.close", "splash").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(home / "runtime" / "org.orlavo.desktop.sock"));
    EXPECT_FALSE(std::filesystem::exists(folder / "exit-marker")) << "the exit ran the exit-time destructors";
}

TEST(Program, ASecondLaunchHandsOverWithoutOpeningItsDisplay) {
    orlavo::testing::TempFolder folder;
    const auto home = folder.path() / "home";
    LaunchedProgram first(orlavo::testing::built_program(), home);
    ASSERT_TRUE(first.wait_for_action("window.create", "splash", std::chrono::seconds(20))) << first.standard_error();

    // A display that no server answers, and no backend forced: the launch would choose the GTK backend.
    int number = 60000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    std::string display = ":";
    display += std::to_string(number);
    LaunchedProgram second(orlavo::testing::built_program(), home, {"--autostart"}, display);
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(10)), std::optional<int>(0)) << second.standard_error();
    EXPECT_TRUE(first.running());

    ASSERT_TRUE(first.terminate());
    EXPECT_EQ(first.wait_exit(std::chrono::seconds(10)), std::optional<int>(0));
}

}  // namespace
}  // namespace orlavo::main

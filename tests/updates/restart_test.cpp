// A running copy installs a new AppImage over its own path and restarts into it: a real process is replaced.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "platform/support/temp_folder.hpp"
#include "updates/appimage_updater.hpp"
#include "updates/support/minisign_cli.hpp"

namespace orlavo::updates {
namespace {

namespace fs = std::filesystem;

TEST(Restart, RunningCopyReplacesItsAppImageAndRunsTheNewOne) {
    testing::TempFolder folder;
    auto appimage = folder / "Orlavo.AppImage";
    fs::copy_file(ORLAVO_UPDATES_RESTART_CHILD, appimage);
    auto marker = folder / "restarted";
    // The new version: a small program that records how it was started.
    auto package = folder / "package";
    testing::write_text(package, "#!/bin/sh\necho \"new version $*\" > \"$MARKER\"\n");

    platform::SpawnOptions options;
    options.program = appimage;
    options.arguments = {package.string()};
    options.environment = std::map<std::string, std::string>{
        {"APPIMAGE", appimage.string()}, {"MARKER", marker.string()}, {"PATH", "/usr/bin:/bin"}};
    options.stdin_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    ASSERT_TRUE(child.has_value());
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0) << "the process ends as the new program";
    EXPECT_EQ(testing::read_text(marker), "new version --restarted\n");
    EXPECT_EQ(testing::read_text(appimage), testing::read_text(package));
    EXPECT_EQ(platform::file_info(appimage)->mode & 0777, 0755u);
}

TEST(Restart, InstallIsRefusedWithoutAnAppImage) {
    testing::TempFolder folder;
    std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    struct Case {
        const char* name;
        std::optional<fs::path> appimage;
        const char* error_part;
    } cases[] = {
        {"not run from an AppImage", std::nullopt, "does not run from an AppImage"},
        {"AppImage path is a folder", folder.path(), "is not a regular file"},
        {"AppImage missing", folder / "gone.AppImage", "is not a regular file"},
    };
    for (const auto& c : cases) {
        UpdaterConfig config;
        config.appimage = c.appimage;
        AppImageUpdater updater(config, {}, nullptr);
        auto installed = updater.install({}, bytes);
        ASSERT_FALSE(installed.has_value()) << c.name;
        EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    }
    EXPECT_TRUE(fs::is_empty(folder.path())) << "nothing is written";
}

}  // namespace
}  // namespace orlavo::updates

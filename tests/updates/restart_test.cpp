// A running copy installs a new AppImage over its own path and restarts into it: a real process is replaced.
// The install itself leaves nothing behind when it fails.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <system_error>

#include <pthread.h>
#include <sys/resource.h>

#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "platform/support/temp_folder.hpp"
#include "updates/appimage_updater.hpp"
#include "updates/restart.hpp"
#include "updates/support/minisign_cli.hpp"

namespace orlavo::updates {
namespace {

namespace fs = std::filesystem;

// A copy of the helper runs as the installed AppImage, installs `package` over itself and restarts into it; the
// new program writes to the answered marker file.
struct RunningCopy {
    testing::TempFolder folder;
    fs::path appimage = folder / "Orlavo.AppImage";
    fs::path marker = folder / "restarted";

    void install_and_restart(const fs::path& package) {
        fs::copy_file(ORLAVO_UPDATES_RESTART_CHILD, appimage);
        platform::SpawnOptions options;
        options.program = appimage;
        options.arguments = {package.string()};
        options.environment = std::map<std::string, std::string>{
            {"APPIMAGE", appimage.string()}, {"MARKER", marker.string()}, {"PATH", "/usr/bin:/bin"}};
        options.stdin_mode = platform::Stdio::null_device;
        auto child = platform::ChildProcess::spawn(options);
        ASSERT_TRUE(child.has_value());
        auto status = child->wait_for(std::chrono::seconds(60));
        ASSERT_TRUE(status && *status) << "the restarted program did not end";
        EXPECT_EQ((*status)->code, 0) << "the process ends as the new program";
        EXPECT_EQ(testing::read_text(appimage), testing::read_text(package));
        EXPECT_EQ(platform::file_info(appimage)->mode & 0777, 0755u);
    }
};

TEST(Restart, RunningCopyReplacesItsAppImageAndRunsTheNewOne) {
    RunningCopy copy;
    // The new version: a small program that records how it was started.
    auto package = copy.folder / "package";
    testing::write_text(package, "#!/bin/sh\necho \"new version $*\" > \"$MARKER\"\n");
    copy.install_and_restart(package);
    EXPECT_EQ(testing::read_text(copy.marker), "new version --restarted\n");
}

// The old process had SIGPIPE ignored, SIGUSR1 blocked and two descriptors open without close-on-exec; the new
// one starts with none of that, as a child process would.
TEST(Restart, TheNewProgramStartsWithOnlyTheStandardStreamsAndDefaultSignals) {
    RunningCopy copy;
    auto package = copy.folder / "package";
    fs::copy_file(ORLAVO_UPDATES_START_REPORT, package);
    copy.install_and_restart(package);
    EXPECT_EQ(testing::read_text(copy.marker),
              "arguments: --restarted\n"
              "descriptors: 0 1 2\n"
              "blocked: 0000000000000000\n"
              "ignored: 0000000000000000\n");
}

// A program that cannot be started leaves this process as it was: the line on standard error, and its signal
// dispositions and mask as before.
TEST(Restart, ARestartThatCannotStartKeepsThisProcessAsItWas) {
    testing::TempFolder folder;
    struct sigaction ignore {}, pipe_before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &pipe_before), 0);
    sigset_t usr2, mask_before, mask_after;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &mask_before), 0);

    ::testing::internal::CaptureStderr();
    request_restart(folder / "missing.AppImage", {"--restarted"});
    run_pending_restart();
    auto logged = ::testing::internal::GetCapturedStderr();

    struct sigaction pipe_after {};
    ::sigaction(SIGPIPE, nullptr, &pipe_after);
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
    ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    ::sigaction(SIGPIPE, &pipe_before, nullptr);
    EXPECT_EQ(pipe_after.sa_handler, SIG_IGN);
    EXPECT_EQ(sigismember(&mask_after, SIGUSR2), 1);
    EXPECT_EQ(logged, "[updater] restart: " + (folder / "missing.AppImage").string() + ": No such file or directory\n");
}

// Writes past `bytes` fail with EFBIG in this process while it lives, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limit{bytes, before_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int) = SIG_DFL;
};

// The new AppImage is written under a temporary name beside the old one and renamed over it; when the write or
// the rename fails, the temporary file goes again.
TEST(Restart, FailedInstallRemovesItsTemporaryFile) {
    struct Case {
        const char* name;
        bool disk_full;
        std::function<void(const fs::path& appimage)> before_install;
        std::errc error;
    } cases[] = {
        {"the disk fills up while writing", true, {}, std::errc::file_too_large},
        // Something takes the AppImage's place after it was looked at: the rename cannot put a file over a folder.
        {"the rename fails", false,
         [](const fs::path& appimage) {
             fs::remove(appimage);
             fs::create_directory(appimage);
         },
         std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        auto appimage = folder / "Orlavo.AppImage";
        testing::write_text(appimage, "old version");
        UpdaterConfig config;
        config.appimage = appimage;
        config.before_install = [&] {
            if (c.before_install) c.before_install(appimage);
        };
        AppImageUpdater updater(config, {}, nullptr);
        std::vector<std::uint8_t> bytes(1'000'000, 'n');
        framework::Result<void> installed;
        {
            std::optional<FileSizeLimit> limit;
            if (c.disk_full) limit.emplace(64 * 1024);
            installed = updater.install({}, bytes);
        }
        ASSERT_FALSE(installed.has_value());
        EXPECT_NE(installed.error().find(std::make_error_code(c.error).message()), std::string::npos) << installed.error();
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"Orlavo.AppImage"}) << "no temporary file is left";
        if (!c.before_install) {
            EXPECT_EQ(testing::read_text(appimage), "old version");
        }
    }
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

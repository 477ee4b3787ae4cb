// The built executable as a real process on the headless backend: the splash in the trace, a second launch
// that hands over and ends with 0, and SIGTERM that runs the exit path and ends with 0.

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/headless/headless_backend.hpp"
#include "main/splash_window.hpp"
#include "main/support/main_app.hpp"
#include "platform/child_process.hpp"

namespace orlavo::main {
namespace {

using framework::headless::HeadlessBackend;

// ORLAVO_BINARY_DIR comes from the build, so the test runs the real executable as a separate
// process.
const std::filesystem::path kProgram = std::filesystem::path(ORLAVO_BINARY_DIR) / "src" / "orlavo";

class Launch {
public:
    // Each spawn gets a fixed environment that points every per-user folder into the temp folder
    // and selects the headless backend with its trace file. Launches that share a folder therefore
    // share one trace, one runtime folder and one configuration. A failed spawn is reported and
    // leaves child_ empty, which the other members treat as no process.
    explicit Launch(const testing::TempFolder& folder, std::vector<std::string> args = {}) {
        platform::SpawnOptions options;
        options.program = kProgram;
        options.arguments = std::move(args);
        options.environment = std::map<std::string, std::string>{
            {"PATH", "/usr/bin:/bin"},
            {"HOME", (folder.path() / "home").string()},
            {"XDG_CONFIG_HOME", (folder.path() / "config").string()},
            {"XDG_RUNTIME_DIR", (folder.path() / "runtime").string()},
            {"ORLAVO_BACKEND", "headless"},
            {"ORLAVO_HEADLESS_TRACE", (folder.path() / "trace.jsonl").string()},
            {"LANG", "C.UTF-8"},
        };
        options.stdout_mode = platform::Stdio::null_device;
        options.stderr_mode = platform::Stdio::null_device;
        auto child = platform::ChildProcess::spawn(options);
        EXPECT_TRUE(child) << (child ? "" : child.error().message());
        if (child) child_.emplace(std::move(*child));
    }
    // Kills the child only while it is still running, so a test that fails early leaves no process
    // behind.
    ~Launch() {
        if (!child_) return;
        auto status = child_->try_wait();
        if (status && !*status) (void)child_->kill();
    }
    int pid() const { return child_ ? child_->pid() : -1; }
    // Gives nullopt when there is no child, when the wait fails or when the timeout passes;
    // otherwise it gives the exit code.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        if (!child_) return std::nullopt;
        auto status = child_->wait_for(timeout);
        if (!status || !*status) return std::nullopt;
        return (*status)->code;
    }
    bool running() {
        auto status = child_ ? child_->try_wait() : std::expected<std::optional<platform::ExitStatus>, std::error_code>{};
        return child_ && status && !*status;
    }

private:
    std::optional<platform::ChildProcess> child_;
};

// The trace holds one JSON value per line. A line that fails to parse is skipped instead of
// throwing, so reading while the program still writes does not throw.
std::vector<nlohmann::json> read_trace(const std::filesystem::path& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_discarded()) lines.push_back(std::move(value));
    }
    return lines;
}

// Missing action or window keys read as empty strings and never match.
std::size_t count(const std::vector<nlohmann::json>& trace, std::string_view action, std::string_view window) {
    std::size_t found = 0;
    for (const auto& line : trace) {
        if (line.value("action", "") == action && line.value("window", "") == window) ++found;
    }
    return found;
}

TEST(Program, SplashSecondLaunchAndTermination) {
    testing::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "runtime");
    auto trace_path = folder.path() / "trace.jsonl";
    // A stale auth.enc is placed before the launch, and the checks below expect it to be gone.
    std::filesystem::create_directories(folder.path() / "config" / "Orlavo");
    std::ofstream(folder.path() / "config" / "Orlavo" / "auth.enc") << "old";

    Launch first(folder);
    ASSERT_TRUE(HeadlessBackend::wait_until([&] { return count(read_trace(trace_path), "window.create", "splash") == 1; },
                                            std::chrono::seconds(20)))
        << "no splash window in the trace";
    auto trace = read_trace(trace_path);
    nlohmann::json created;
    // Keeps the last window.create entry; the wait above saw exactly one such entry for the
    // splash.
    for (const auto& line : trace) {
        if (line.value("action", "") == "window.create") created = line;
    }
    const auto& options = created["options"];
    EXPECT_EQ(options.value("url", ""), "orlavo://localhost/index.html");
    EXPECT_EQ(options.value("title", ""), "Orlavo");
    EXPECT_EQ(options.value("resizable", true), false);
    EXPECT_EQ(options.value("decorations", true), false);
    EXPECT_NE(options.dump().find("DOMContentLoaded"), std::string::npos) << options.dump();
    EXPECT_NE(options.dump().find("Preparing Orlavo"), std::string::npos) << options.dump();  // LANG=C.UTF-8: English
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "config" / "Orlavo" / "auth.enc"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "config" / "Orlavo" / "telemetry.json"));

    // The second launch uses the same folder, so it finds the first. It must exit with 0 within
    // five seconds while the first keeps running and no second splash appears.
    Launch second(folder, {"--autostart"});
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(5)), std::optional<int>(0));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(count(read_trace(trace_path), "window.create", "splash"), 1u);  // the second built nothing

    // SIGTERM must lead through the exit path to code 0, which the closed splash and the removed
    // socket below confirm.
    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait_exit(std::chrono::seconds(10)), std::optional<int>(0));
    // The exit path ran to its end: the windows were closed after the exit event.
    EXPECT_EQ(count(read_trace(trace_path), "window.close", "splash"), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "runtime" / "org.orlavo.desktop.sock"));
}

}  // namespace
}  // namespace orlavo::main

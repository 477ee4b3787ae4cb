#pragma once
// An application on the headless backend with what the start-up thread reads registered: Shell on free
// ephemeral ports and folders of a temporary resource tree, the service runtime on a test clock with an
// environment snapshot whose PATH is a folder of stand-in programs, the session store, telemetry
// that sends nothing, and the dialog plug-in. The start-up thread's calls into the service start and the
// session store are recorded.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/store.hpp"
#include "backend/run_startup.hpp"
#include "backend/runtime.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/support/running_app.hpp"
#include "main/shell.hpp"
#include "platform/support/temp_folder.hpp"
#include "startup/support/test_clock.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::startup::testing {

// The file of tests/startup/scripts with that name.
std::filesystem::path script(std::string_view name);

// Spawns "/bin/sh -c <command>" in a process group of its own; standard input piped when asked, the
// output streams to the null device.
platform::ChildProcess shell_child(const std::string& command, bool pipe_stdin = false);

// True while /proc lists the process (a reaped child is gone).
bool process_listed(int pid);
// True once the process has ended: gone, or a zombie waiting to be reaped.
bool process_ended(int pid);
// The processes, not yet ended, whose working folder is `folder`.
std::vector<int> processes_working_in(const std::filesystem::path& folder);

struct WorldOptions {
    std::string language = "en";
    bool interpreter = true;                   // create Shell.python_exe (a script that exits 1)
    bool stand_in_service = false;             // instead: python3 running tools/stand-in-service/server.py
    bool dev_server = false;                   // give Shell a development-server port
    std::optional<std::string> node;           // a script of tests/startup/scripts installed as "node"
    std::optional<std::string> window_failure; // every window creation fails with this error
};

class StartupWorld {
public:
    explicit StartupWorld(WorldOptions options = {});
    ~StartupWorld();  // stops the children left in the runtime, then ends the application
    StartupWorld(const StartupWorld&) = delete;
    StartupWorld& operator=(const StartupWorld&) = delete;

    framework::headless::HeadlessBackend& backend() { return app_->backend(); }
    const framework::AppHandle& app() { return app_->app(); }
    Shell& shell() { return *shell_; }
    backend::Runtime& runtime() { return *runtime_; }
    auth::Store& store() { return *store_; }
    TestClock& clock() { return clock_; }

    std::filesystem::path root() const { return temp_.path(); }
    std::filesystem::path web_dir() const { return shell_->backend_dir / "web"; }
    std::filesystem::path bin_dir() const { return temp_.path() / "bin"; }

    // The start-up calls: the service start succeeds and the key load answers `key_answer`, both counted.
    backend::StartupCalls calls();
    std::atomic<int> service_starts{0};
    std::atomic<int> key_loads{0};
    std::atomic<bool> key_load_create{true};
    std::expected<std::optional<std::array<std::uint8_t, 32>>, std::string_view> key_answer{std::nullopt};

    // The dialogs once `count` of them have come (or after 5 s, whatever came).
    std::vector<framework::headless::DialogRecord> dialogs(std::size_t count);
    // Whether the event loop ended within the time-out, and with which code.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) { return app_->wait_exit(timeout); }

private:
    orlavo::testing::TempFolder temp_;
    TestClock& clock_;
    std::shared_ptr<Shell> shell_;
    std::shared_ptr<backend::Runtime> runtime_;
    std::shared_ptr<auth::Store> store_;
    std::shared_ptr<telemetry::Telemetry> telemetry_;
    std::optional<framework::testing::RunningApp> app_;
};

}  // namespace orlavo::startup::testing

#pragma once
// The application as main builds it, on the headless backend, with its event loop on a thread of its own and
// everything it reads from the outside (folders, environment, command line) in a temporary folder.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/panic.hpp"
#include "main/app.hpp"
#include "telemetry/http_client.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::main::testing {

// Keeps the process's panic hook as it was before the test (setup chains the crash hook onto it).
class PanicHookGuard {
public:
    PanicHookGuard();
    ~PanicHookGuard();

private:
    framework::PanicHook saved_;
};

// Where the thread bodies that setup starts ran, in order.
struct ThreadLog {
    std::mutex mutex;
    std::vector<std::string> started;  // "tray-status", "startup"
    std::vector<std::string> notes;    // what each body saw when it ran
    void add(const std::string& name, const std::string& note = {});
    std::vector<std::string> names();
};

struct MainAppOptions {
    std::vector<std::string> args = {"orlavo"};
    std::optional<std::string> identifier;            // none: the generated configuration's
    std::map<std::string, std::string> extra_env;     // added to XDG_CONFIG_HOME, HOME, XDG_RUNTIME_DIR
    bool config_home = true;                          // false: neither XDG_CONFIG_HOME nor HOME
    std::optional<std::string> window_failure;        // every window creation fails with this error
    std::vector<framework::Monitor> monitors = {framework::headless::HeadlessOptions::default_monitor()};
    // Replaces the tray icon's creation; none keeps the default.
    std::function<framework::Result<void>(const framework::AppHandle&)> create_tray_icon;
    telemetry::HttpClientOptions telemetry_client;  // a test server's certificate authority, a time-out
};

class MainApp {
public:
    explicit MainApp(MainAppOptions options = {});
    ~MainApp();  // exits (code 0) when still running and joins the loop

    const std::filesystem::path& root() const { return temp_.path(); }
    std::filesystem::path config_home() const { return temp_.path() / "config"; }
    std::filesystem::path runtime_dir() const { return temp_.path() / "runtime"; }
    std::filesystem::path resource_dir() const { return temp_.path() / "resources"; }

    // Builds the application and runs its loop; false when the build failed.
    bool start();
    framework::headless::HeadlessBackend& backend() { return *backend_; }
    framework::AppHandle& app() { return handle_; }
    ThreadLog& threads() { return *threads_; }
    std::map<std::string, std::string> environment() const;
    // Waits for the loop to end: its exit code, or none on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    framework::Context context() const;

private:
    orlavo::testing::TempFolder temp_;
    MainAppOptions options_;
    std::shared_ptr<framework::headless::HeadlessBackend> backend_;
    std::optional<framework::App> app_;
    framework::AppHandle handle_;
    std::shared_ptr<ThreadLog> threads_ = std::make_shared<ThreadLog>();
    std::thread loop_;
    std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> exit_code_ = std::make_shared<std::atomic<int>>(-1);
};

}  // namespace orlavo::main::testing

#pragma once
// An application on the headless backend whose event loop runs on a thread of its own, so a test can act
// as a page or the user from the test thread. Every wait is bounded.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"

namespace orlavo::framework::testing {

// A configuration holding the application's permissions (allow and deny) for the given command names.
Context test_context(const std::vector<std::string>& commands = {"ping", "echo", "later", "drop", "menu_pos", "ghost", "hold"});

// The capability that admits http://127.0.0.1:18787/* in "main" and "overlay" to the commands and events.
Capability backend_capability(const std::vector<std::string>& commands = {"ping", "echo", "later", "drop", "menu_pos", "ghost", "hold"});

class RunningApp {
public:
    using Configure = std::function<void(Builder&)>;

    // Builds with the configuration callback (plug-ins, handlers, setup) and starts the loop.
    explicit RunningApp(Configure configure = {}, headless::HeadlessOptions options = {});
    ~RunningApp();  // exits with code 0 (when not already exited) and joins the loop thread

    headless::HeadlessBackend& backend() { return *backend_; }
    AppHandle& app() { return handle_; }
    // Waits for the loop to end; the exit code, or none on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Builds a window from the test thread and waits for its first page load to be handled.
    Window open_window(const std::string& label, const std::string& url);

private:
    std::shared_ptr<headless::HeadlessBackend> backend_;
    std::optional<App> app_;
    AppHandle handle_;
    std::thread loop_;
    std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
    int exit_code_ = -1;
};

}  // namespace orlavo::framework::testing

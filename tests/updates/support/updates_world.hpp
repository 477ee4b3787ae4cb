#pragma once
// The application with the real dispatcher, the updater plug-in and the update state on the headless backend,
// configured with a feed and a public key of the test's choosing, the page "main" open on the interface
// origin, and a restart that is recorded instead of replacing the test process.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/runtime.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "main/shell.hpp"
#include "telemetry/telemetry.hpp"
#include "updates/updates.hpp"

namespace orlavo::testing {

struct UpdatesWorldOptions {
    std::vector<std::string> endpoints;
    std::string pubkey;
    bool packaged = true;                            // false: a development build
    std::map<std::string, std::string> environment;  // what the updater reads (APPIMAGE, ORLAVO_UPDATE_URL)
    std::string ca_file;
    std::uint64_t max_package_bytes = updates::kMaxPackageBytes;
    std::shared_ptr<telemetry::Telemetry> telemetry;  // none: steps are not recorded
};

class UpdatesWorld {
public:
    explicit UpdatesWorld(UpdatesWorldOptions options);
    ~UpdatesWorld();
    UpdatesWorld(const UpdatesWorld&) = delete;
    UpdatesWorld& operator=(const UpdatesWorld&) = delete;

    const framework::AppHandle& app() const { return handle_; }
    framework::headless::HeadlessBackend& backend() { return *backend_; }
    updates::Updates& updates() { return *updates_; }

    // A command from the main interface.
    framework::Result<framework::OrderedJson> call(const std::string& command);
    // The payloads of "updates-state" that reached "main", in order.
    std::vector<framework::Json> states();
    // How often the restart was asked for.
    int restarts() const { return restarts_->load(); }

private:
    std::shared_ptr<framework::headless::HeadlessBackend> backend_;
    std::shared_ptr<Shell> shell_;
    std::shared_ptr<updates::Updates> updates_;
    std::shared_ptr<std::atomic<int>> restarts_ = std::make_shared<std::atomic<int>>(0);
    std::optional<framework::App> app_;
    framework::AppHandle handle_;
    std::thread loop_;
    std::atomic<bool> done_{false};
};

}  // namespace orlavo::testing

#pragma once
// The application on the headless backend as the windows module meets it: the real dispatcher and origin
// guard, Shell with a data folder of its own, the tray's state, telemetry delivered to a real HTTPS test
// server, the application's menu-event handler, the window "main" on the service's page with its window-event
// hook as start-up installs it, and a trace file that puts every window action of every window in one order.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/support/app_world.hpp"
#include "overlay/support/overlay_world.hpp"
#include "telemetry/support/delivery_world.hpp"
#include "tray/tray.hpp"

namespace orlavo::testing {

struct WindowsWorldOptions {
    std::vector<framework::Monitor> monitors = {monitor_at("primary", 0, 0, 1920, 1080, 1.0)};
    std::optional<std::string> saved_geometry;  // the text of "overlay-window.json"; none: no file
    std::string language = "en";
};

class WindowsWorld {
public:
    explicit WindowsWorld(WindowsWorldOptions options = {});

    AppWorld& app() { return *app_; }
    const framework::AppHandle& handle() { return app_->app(); }
    framework::headless::HeadlessBackend& backend() { return app_->backend(); }
    tray::Tray& tray() { return *tray_; }
    std::filesystem::path data_dir() const { return folder_.path() / "data"; }

    framework::Result<framework::Json> call(const std::string& label, const std::string& command,
                                            framework::Json arguments = framework::Json::object());
    // Opens the overlay as the application menu does and waits until "main" has heard that it is open.
    bool open_overlay();
    // The payloads of every "overlay-state" that the window's page received, in order.
    std::vector<framework::Json> overlay_states(const std::string& label);
    // Waits until the window's page has received `count` "overlay-state" events.
    bool wait_for_states(const std::string& label, std::size_t count);
    // The trace lines so far, in order.
    std::vector<nlohmann::json> trace() const;
    // The names of the usage events that reached the server, once every send has finished.
    std::vector<std::string> usage_events();

private:
    ScratchFolder folder_;
    std::unique_ptr<DeliveryWorld> telemetry_;  // goes after the application, whose tasks use it
    std::unique_ptr<AppWorld> app_;
    std::shared_ptr<tray::Tray> tray_ = std::make_shared<tray::Tray>();
};

inline constexpr const char* kMainWindowPage = "http://127.0.0.1:18787/index.html";

}  // namespace orlavo::testing

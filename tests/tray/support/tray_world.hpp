#pragma once
// The tray on the headless backend against the stand-in speech service: the application with the real
// dispatcher, the start-at-log-in plug-in on a temporary config folder, the dialog plug-in, telemetry delivered
// to a real HTTPS test server, the tray state on a clock of the test's, the icon "tray" as setup creates it and
// the window "main" on the service's page. The service's answers can be scripted per path.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/headless/headless_backend.hpp"
#include "service/support/service_world.hpp"
#include "tray/tray.hpp"

namespace orlavo::testing {

using namespace std::chrono_literals;

// One line per entry: "id|label" (and "|disabled"), "[x] id|label" for check items, "--" for separators.
std::vector<std::string> menu_lines(const framework::Menu& menu);

enum class Service { running, absent };

class TrayWorld {
public:
    // The clock of the tray state; none: a ManualClock at 1,700,000,000 s.
    explicit TrayWorld(Service service = Service::running, std::string language = "en",
                       std::shared_ptr<platform::Clock> clock = {});
    // Ends the application and the service, then waits (bounded) until every tray thread has finished.
    ~TrayWorld();
    TrayWorld(const TrayWorld&) = delete;
    TrayWorld& operator=(const TrayWorld&) = delete;

    ServiceWorld& service() { return *service_; }
    framework::headless::HeadlessBackend& backend() { return service_->app.backend(); }
    const framework::AppHandle& app() { return service_->app.app(); }
    tray::Tray& tray() { return *tray_; }
    std::filesystem::path autostart_entry() const;
    std::string page_url(const std::string& path) const;

    // Scripted answers by path (see the stand-in's notes); an empty object scripts nothing but logs requests.
    void script(const framework::Json& answers);
    // The requests the service got while scripting was on: "POST /api/sessions".
    std::vector<std::string> requests() const;

    std::vector<std::string> menu();
    framework::headless::TrayRecordSnapshot icon();
    bool wait_for_menu(const std::function<bool(const std::vector<std::string>&)>& holds,
                       std::chrono::milliseconds timeout = 15s);
    bool wait_for_menu_line(const std::string& line, std::chrono::milliseconds timeout = 15s);
    // A click on the tray menu's item, handled on the event loop.
    void click(const std::string& id);
    // Waits until no tray thread runs.
    static bool wait_for_threads(std::chrono::milliseconds timeout = 30s);

    // The tray's usage events that reached the server, sorted: "tray_action action=start outcome=prep".
    std::vector<std::string> usage();
    // The payloads of the "ui-navigate" events that "main" received.
    std::vector<framework::Json> navigations();

private:
    ScratchFolder config_;
    std::unique_ptr<ServiceWorld> service_;
    std::shared_ptr<tray::Tray> tray_;
};

}  // namespace orlavo::testing

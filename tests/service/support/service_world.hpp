#pragma once
// One application with Shell and the backend runtime registered, whose speech service is a small Python script
// (tests/service/scripts) or the stand-in service, started through backend::start_service on free loopback
// ports. Telemetry, when asked for, is delivered to a real HTTPS test server, so the recorded events can be read
// back. At the end a stored service is killed and every output reader is waited for.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/http_request.hpp"
#include "backend/support/app_world.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/support/temp_folder.hpp"
#include "support/unused_port.hpp"
#include "telemetry/support/delivery_world.hpp"

namespace orlavo::testing {

// The Python interpreter the tests run scripts with.
std::filesystem::path python_interpreter();

// The folder of the scripted services.
std::filesystem::path service_scripts();

// The stand-in service's folder.
std::filesystem::path stand_in_service();

struct ServiceOptions {
    bool packaged = true;
    bool telemetry = false;     // a consenting telemetry service that delivers to an HTTPS test server
    bool manual_clock = false;  // Runtime.clock is the world's ManualClock instead of the system clock
};

class ServiceWorld {
public:
    // script: a file of tests/service/scripts, installed as the service's "server.py"; empty for the stand-in.
    // configure: more for the application's builder (plug-ins, handlers).
    explicit ServiceWorld(const std::string& script, ServiceOptions options = {}, AppWorld::Configure configure = {});
    ~ServiceWorld();
    ServiceWorld(const ServiceWorld&) = delete;
    ServiceWorld& operator=(const ServiceWorld&) = delete;

    framework::Result<void> start(std::optional<std::string> account = std::nullopt);
    // Starts the service for a test that is not about ports: the ports were free when the world picked them,
    // but a test running beside this one can take one in between, so a start that fails is tried again on
    // fresh ports (three times at most).
    framework::Result<void> start_on_free_ports();
    // The start on another thread, bounded by `real_time`; when it has not returned by then the test fails and
    // the manual clock is moved on until it does.
    framework::Result<void> start_within(std::chrono::seconds real_time);

    Shell& shell() { return app.shell(); }
    backend::Runtime& runtime() { return app.runtime(); }
    std::filesystem::path backend_dir() const { return folder.path() / "backend"; }
    std::filesystem::path data_dir() const { return folder.path() / "data"; }

    // The environment the script was started with ("received-environ"); empty when it did not start.
    std::map<std::string, std::string> received_environment() const;
    // The script's process id ("pid").
    std::optional<int> script_pid() const;
    // The process id of the helper it started, when it starts one ("helper-pid").
    std::optional<int> helper_pid() const;
    static bool process_exists(int pid);

    // One exchange with the running service on the control port with the current token.
    std::optional<backend::ControlResponse> control(const std::string& method, const std::string& path,
                                                    const std::optional<backend::Json>& body = std::nullopt);
    // The stored service's process id.
    std::optional<int> stored_pid();

    // Waits for every telemetry send and lists what reached the server as "usage <event> key=value..." or
    // "error <message> key=value...", properties in key order.
    std::vector<std::string> records();
    // The same once every output reader has finished (the service's output has ended).
    std::vector<std::string> records_once_readers_end();

    platform::ManualClock clock;
    TempFolder folder;
    std::optional<DeliveryWorld> delivery;
    AppWorld app;
};

// Moves a manual clock on by one second every few milliseconds of real time while it lives.
class ClockDriver {
public:
    explicit ClockDriver(platform::ManualClock& clock);
    ~ClockDriver();
    ClockDriver(const ClockDriver&) = delete;
    ClockDriver& operator=(const ClockDriver&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The processes of the process group that have not ended (zombies do not count).
std::vector<int> live_group_members(int group);

// Polls the condition every few milliseconds of real time until it holds (true) or `timeout` has passed.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// What an environment file of NUL-ended "NAME=value" entries holds.
std::map<std::string, std::string> parse_environ(const std::string& bytes);

}  // namespace orlavo::testing

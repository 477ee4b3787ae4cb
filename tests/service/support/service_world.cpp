/*
 * Builds a throwaway service installation inside a TempFolder for tests. The constructor lays out
 * the backend and data folders and links a python3 found on the machine. It installs either a
 * scripted service or the stand_in_service() tree, then points the application's Shell at them
 * with freshly picked loopback ports. Every start goes through backend::start_service, and control
 * talks to the running service with the runtime's local token. The script leaves pid, helper-pid
 * and received-environ files that the readers here parse, and records reads back what the
 * DeliveryWorld server received. The destructor must run last: it marks stopping, kills the stored
 * service and waits for output readers.
 */
#include "service/support/service_world.hpp"

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "backend/process_control.hpp"
#include "backend/read_service_output.hpp"
#include "backend/start_service.hpp"

namespace orlavo::testing {

namespace {

using namespace std::chrono_literals;

// Binary mode keeps the NUL separators of received-environ intact; every caller checks that the
// file exists first.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Appends " key=value" for each listed key that properties holds, in the order of keys. For
// example, kind "usage", event "start", properties {"reason":"x"} and keys {"reason"} give "usage
// start reason=x". Each value must be a JSON string, since get<std::string> throws on other types.
std::string describe(const std::string& kind, const std::string& event, const nlohmann::json& properties,
                     const std::vector<std::string>& keys) {
    std::string text = kind + " " + event;
    for (const auto& key : keys) {
        if (properties.contains(key)) text += " " + key + "=" + properties[key].get<std::string>();
    }
    return text;
}

}  // namespace

// /usr/bin/python3 wins outright; otherwise PATH is split on ':' and empty entries are skipped.
// The first folder with a python3 entry wins; only existence is checked, and a runtime_error is
// thrown when none is found.
std::filesystem::path python_interpreter() {
    if (std::filesystem::exists("/usr/bin/python3")) return "/usr/bin/python3";
    auto path = platform::Environment::capture().get("PATH").value_or("");
    std::istringstream folders{std::string(path)};
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "python3")) {
            return std::filesystem::path(folder) / "python3";
        }
    }
    throw std::runtime_error("python3 not found");
}

// Resolved against the ORLAVO_SOURCE_DIR macro, so the scripts are read from the source tree
// rather than copied into the build.
std::filesystem::path service_scripts() { return std::filesystem::path(ORLAVO_SOURCE_DIR) / "tests/service/scripts"; }

std::filesystem::path stand_in_service() { return std::filesystem::path(ORLAVO_SOURCE_DIR) / "tools/stand-in-service"; }

// A last entry without a trailing NUL is still read, and entries without '=' (including empty ones
// between two NULs) are dropped. The first '=' splits name from value, and emplace keeps the first
// value of a repeated name. For example, "A=1\0B=x=y\0A=2" gives {A:"1", B:"x=y"}.
std::map<std::string, std::string> parse_environ(const std::string& bytes) {
    std::map<std::string, std::string> variables;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        std::string entry = bytes.substr(start, end - start);
        auto equals = entry.find('=');
        if (equals != std::string::npos) variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        start = end + 1;
    }
    return variables;
}

ServiceWorld::ServiceWorld(const std::string& script, ServiceOptions options, AppWorld::Configure configure)
    : app(std::nullopt, std::move(configure)) {
    std::filesystem::create_directories(backend_dir());
    std::filesystem::create_directories(data_dir());
    std::filesystem::create_directories(folder.path() / "python/bin");
    // python_exe then has a fixed place inside the folder whatever interpreter was found.
    std::filesystem::create_symlink(python_interpreter(), folder.path() / "python/bin/python3");
    // An empty script copies the whole stand_in_service() tree; otherwise scripted_service.py is
    // installed beside the chosen script, which becomes server.py.
    if (script.empty()) {
        std::filesystem::copy(stand_in_service(), backend_dir(), std::filesystem::copy_options::recursive);
    } else {
        std::filesystem::copy_file(service_scripts() / "scripted_service.py", backend_dir() / "scripted_service.py");
        std::filesystem::copy_file(service_scripts() / script, backend_dir() / "server.py");
    }

    Shell& layout = app.shell();
    layout.backend_dir = backend_dir();
    layout.python_exe = folder.path() / "python/bin/python3";
    layout.data_dir = data_dir();
    layout.service_data_dir = data_dir();
    // Each port is picked now but bound only when the service starts, so another test may take it
    // in between; start_on_free_ports retries for that.
    layout.control_port = unused_loopback_port();
    layout.ws_port = unused_loopback_port();
    layout.packaged = options.packaged;
    // Only then does the runtime sleep on this world's clock, which start_within's ClockDriver can
    // advance.
    if (options.manual_clock) app.runtime().clock = &clock;
    // The service's environment starts from the test's own only in development builds; keep it small.
    app.runtime().environment = [] {
        return platform::Environment(platform::Environment::Map{{"HOME", "/home/tester"}, {"LANG", "C.UTF-8"}});
    };
    if (options.telemetry) {
        delivery.emplace();
        app.app().manage(delivery->telemetry);
    }
}

// stopping is set before the service is taken out under service_mutex, so nothing finds it stored
// once it is killed. The kill runs outside the lock, and a reader that outlasts 10 s records a
// test failure without throwing.
ServiceWorld::~ServiceWorld() {
    runtime().stopping.store(true);
    auto service = [&] {
        std::lock_guard lock(runtime().service_mutex);
        return std::exchange(runtime().service, std::nullopt);
    }();
    if (service) backend::kill_process(*service);
    EXPECT_TRUE(backend::wait_for_service_readers(10s)) << "an output reader did not finish";
    if (delivery) delivery->settle();
}

framework::Result<void> ServiceWorld::start(std::optional<std::string> account) {
    return backend::start_service(app.app(), std::move(account));
}

// At most three starts: the first on the constructor's ports, then up to two more, each on two
// newly picked ports. The last result is returned whether or not it succeeded.
framework::Result<void> ServiceWorld::start_on_free_ports() {
    auto started = start();
    for (int attempt = 1; !started && attempt < 3; ++attempt) {
        app.shell().control_port = unused_loopback_port();
        app.shell().ws_port = unused_loopback_port();
        started = start();
    }
    return started;
}

// If start is not ready within real_time, the test fails and a ClockDriver advances the manual
// clock until start returns. Advancing matters only when manual_clock put this clock into the
// runtime; otherwise the wait is for start alone.
framework::Result<void> ServiceWorld::start_within(std::chrono::seconds real_time) {
    auto started = std::async(std::launch::async, [this] { return start(); });
    if (started.wait_for(real_time) != std::future_status::ready) {
        ADD_FAILURE() << "the start did not return within " << real_time.count() << " s of real time";
        ClockDriver driver(clock);
        started.wait();
    }
    return started.get();
}

std::map<std::string, std::string> ServiceWorld::received_environment() const {
    auto file = backend_dir() / "received-environ";
    if (!std::filesystem::exists(file)) return {};
    return parse_environ(read_bytes(file));
}

std::optional<int> ServiceWorld::script_pid() const {
    auto file = backend_dir() / "pid";
    if (!std::filesystem::exists(file)) return std::nullopt;
    // std::stoi takes the leading integer and skips surrounding whitespace, so a trailing newline
    // is fine; a file with no number throws.
    return std::stoi(read_bytes(file));
}

// Only looks for the /proc entry, so a zombie still counts as existing.
bool ServiceWorld::process_exists(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

std::optional<int> ServiceWorld::helper_pid() const {
    auto file = backend_dir() / "helper-pid";
    if (!std::filesystem::exists(file)) return std::nullopt;
    return std::stoi(read_bytes(file));
}

// Scans numeric /proc entries only. An entry that vanished mid-scan reads as an empty stat and is
// skipped by the rfind check.
std::vector<int> live_group_members(int group) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses.
        std::string stat = read_bytes(entry.path() / "stat");
        // The last ") " is searched for, so parentheses inside the command cannot shift the fields
        // that follow.
        auto after_command = stat.rfind(") ");
        if (after_command == std::string::npos) continue;
        std::istringstream fields(stat.substr(after_command + 2));
        char state = 0;
        int parent = 0, process_group = 0;
        fields >> state >> parent >> process_group;
        // fields is tested so that a stat line too short to hold the group does not match; zombies
        // are left out.
        if (fields && process_group == group && state != 'Z') found.push_back(std::stoi(name));
    }
    return found;
}

std::optional<backend::ControlResponse> ServiceWorld::control(const std::string& method, const std::string& path,
                                                              const std::optional<backend::Json>& body) {
    // The token is fetched from the runtime on every call, and each exchange is bounded by 5 s.
    return backend::http_request(app.shell().control_port, backend::local_token(app.runtime()), method, path, body,
                                 5s);
}

std::optional<int> ServiceWorld::stored_pid() {
    // Same mutex the destructor takes while removing the service.
    std::lock_guard lock(app.runtime().service_mutex);
    if (!app.runtime().service) return std::nullopt;
    return app.runtime().service->child.pid();
}

std::vector<std::string> ServiceWorld::records_once_readers_end() {
    EXPECT_TRUE(backend::wait_for_service_readers(10s)) << "an output reader did not finish";
    return records();
}

// Settles first so sends in flight reach the server. A body that parses as a JSON object with
// "event" is a usage record; anything else is read as an error envelope through
// DeliveryWorld::envelope_event. Sorting removes any dependence on delivery order, and without
// telemetry the list is empty.
std::vector<std::string> ServiceWorld::records() {
    std::vector<std::string> found;
    if (!delivery) return found;
    delivery->settle();
    for (const auto& request : delivery->server.requests()) {
        auto usage = nlohmann::json::parse(request.at("body").get<std::string>(), nullptr, false);
        if (!usage.is_discarded() && usage.is_object() && usage.contains("event")) {
            found.push_back(describe("usage", usage["event"], usage["properties"], {"reason"}));
            continue;
        }
        auto event = DeliveryWorld::envelope_event(request);
        found.push_back(describe("error", event.value("message", ""), event.value("tags", nlohmann::json::object()),
                                 {"area", "reason"}));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The condition is checked before the deadline, so an already-true condition returns true even
// with a zero timeout. The loop can overrun the deadline by one 5 ms sleep plus one condition
// call. It uses steady_clock, so the manual clock never affects it.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// done_ is declared before thread_, so it is already initialized when the thread starts in this
// initializer. The clock must outlive the driver.
ClockDriver::ClockDriver(platform::ManualClock& clock)
    : thread_([this, &clock] {
          while (!done_.load()) {
              clock.advance(1s);
              std::this_thread::sleep_for(5ms);
          }
      }) {}

ClockDriver::~ClockDriver() {
    // The flag is set before the join, so the loop ends after at most one more advance and sleep;
    // joining before members die keeps the thread off destroyed state.
    done_.store(true);
    thread_.join();
}

}  // namespace orlavo::testing

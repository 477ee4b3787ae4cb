#include "support/private_bus.hpp"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace orlavo::testing {

namespace {

constexpr std::chrono::seconds kStartLimit{10};

// Only what a session bus needs to carry messages between its clients.
std::string bus_configuration(const std::filesystem::path& socket) {
    return "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + socket.string() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateBus::PrivateBus(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const auto configuration = folder_ / "bus.conf";
    std::ofstream(configuration) << bus_configuration(folder_ / "bus");

    platform::SpawnOptions options;
    options.program = "dbus-daemon";
    options.search_path = true;
    options.arguments = {"--config-file=" + configuration.string(), "--nofork", "--nopidfile", "--print-address=1"};
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::pipe;
    options.stderr_mode = platform::Stdio::null_device;
    auto started = platform::ChildProcess::spawn(options);
    if (!started) {
        failure_ = "cannot start dbus-daemon: " + started.error().message();
        return;
    }
    daemon_.emplace(std::move(*started));
    // The daemon prints its address once it listens, or ends (closing the pipe) when it cannot. One that does
    // neither within the bound is killed, which ends the read.
    platform::LineReader lines(*daemon_->take_stdout());
    std::mutex mutex;
    std::condition_variable changed;
    bool read = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, kStartLimit, [&] { return read; })) (void)daemon_->kill_within(kStartLimit);
    });
    auto address = lines.next_line();
    {
        std::lock_guard lock(mutex);
        read = true;
    }
    changed.notify_all();
    watchdog.join();
    if (!address || !*address || (*address)->empty()) {
        failure_ = "dbus-daemon printed no address";
        return;
    }
    address_ = **address;
}

PrivateBus::~PrivateBus() {
    if (daemon_) (void)daemon_->kill_within(std::chrono::seconds(2));
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string PrivateBus::use_for_this_process() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // A folder that nobody else can have made or made a link of.
        std::string pattern = (std::filesystem::temp_directory_path() / "orlavo-bus-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            failure = "cannot make a folder for the bus";
            return;
        }
        // Ended by the exit handlers, once nothing of this process's own is left to use it.
        static const auto bus = std::make_unique<PrivateBus>(pattern);
        failure = bus->failure();
        if (failure.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    });
    return failure;
}

}  // namespace orlavo::testing

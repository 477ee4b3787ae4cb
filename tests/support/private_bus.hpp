#pragma once
// A private D-Bus session bus: a dbus-daemon of its own, with its configuration and socket in a folder of its
// own and no service folders, so that nothing is started on demand and nothing outlives it. A program given
// its address (DBUS_SESSION_BUS_ADDRESS) neither starts a bus of its own nor an accessibility bus, as a program
// with a display and no session bus does (and leaves both running after it).

#include <filesystem>
#include <optional>
#include <string>

#include "platform/child_process.hpp"

namespace orlavo::testing {

class PrivateBus {
public:
    explicit PrivateBus(std::filesystem::path folder);
    ~PrivateBus();  // ends the daemon (bounded) and removes the folder
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus is up.
    const std::string& failure() const { return failure_; }
    const std::string& address() const { return address_; }
    int daemon_pid() const { return daemon_ ? daemon_->pid() : -1; }

    // A bus that lives until this process exits, in this process's DBUS_SESSION_BUS_ADDRESS (and so its
    // children's): for a process that runs the toolkit itself. Call it before the toolkit starts and before
    // other threads read the environment. Empty on success, else why the bus is missing.
    static std::string use_for_this_process();

private:
    std::filesystem::path folder_;
    std::optional<platform::ChildProcess> daemon_;
    std::string address_;
    std::string failure_;
};

}  // namespace orlavo::testing

#pragma once
// Tests, graceful stops and kills of child processes (the speech service and the development server).

#include <chrono>
#include <cstdint>
#include <string_view>

#include "backend/runtime.hpp"
#include "platform/child_process.hpp"
#include "platform/clock.hpp"

namespace orlavo::backend {

struct ExitState {
    bool exited = false;
    // A child ended by a signal has 128 + the signal's number, so it never reads as a clean exit.
    std::uint32_t code = 0;
    bool operator==(const ExitState&) const = default;
};

inline constexpr std::chrono::milliseconds kStopPollInterval{25};
// How long a kill waits for the child to end: SIGKILL cannot be ignored, but a process stuck in the kernel
// (a hung file system, a frozen cgroup) ends only when it gets out, and the exit path must not hang on it.
inline constexpr std::chrono::seconds kKillWait{2};

// Non-blocking: (true, code) once the child has ended, (false, 0) while it runs. A query that fails
// counts as a clean exit, (true, 0).
ExitState try_wait_exit(platform::ChildProcess& child);

// Asks the service to stop by closing its standard input, then polls every 25 ms until it has exited
// (true) or `seconds` have passed (false). A service that has already exited is left as it is, its pipe
// untouched. The clock is injectable so tests need not sleep through the wait.
bool stop_gracefully(ServiceProcess& service, std::uint64_t seconds, platform::Clock& clock = platform::system_clock());

// SIGKILL to the child's process group, then a wait of at most `bound` (errors ignored). A child still there
// then is named on standard error as `what` and left to be reaped by a later query or drop.
void kill_child(platform::ChildProcess& child, std::string_view what, std::chrono::nanoseconds bound = kKillWait);

// kill_child for the speech service, then the held standard-input pipe is closed.
void kill_process(ServiceProcess& service, std::chrono::nanoseconds bound = kKillWait);

}  // namespace orlavo::backend

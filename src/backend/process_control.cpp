/*
 * Inspects, stops and kills child processes through the platform ChildProcess wrapper.
 * try_wait_exit turns the child's nested status into an ExitState, and stop_gracefully polls it
 * against the injected clock. kill_child relies on kill_within instead. Each stop path that acts
 * on the speech service closes and drops its held standard-input pipe, so a later call finds none.
 */
#include "backend/process_control.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace orlavo::backend {

ExitState try_wait_exit(platform::ChildProcess& child) {
    // The status nests two optionals: the outer one is empty when the query fails, the inner one
    // while the child still runs.
    auto status = child.try_wait();
    if (!status) return {true, 0};
    if (!*status) return {false, 0};
    return {true, static_cast<std::uint32_t>((*status)->code)};
}

bool stop_gracefully(ServiceProcess& service, std::uint64_t seconds, platform::Clock& clock) {
    if (try_wait_exit(service.child).exited) return true;
    if (service.stdin_pipe) {
        service.stdin_pipe->close();
        service.stdin_pipe.reset();
    }
    // Saturate rather than overflow for absurd waits.
    constexpr std::uint64_t kLongest = 100ull * 365 * 24 * 3600;
    // kLongest is a century in seconds, 3,153,600,000; capping `seconds` there keeps the addition
    // within the duration's range, so a wait of UINT64_MAX seconds becomes a century.
    auto deadline = clock.steady_now() + std::chrono::seconds(std::min(seconds, kLongest));
    for (;;) {
        // With `seconds` of 0 the deadline is already reached, so false comes back at once after
        // only the check made before the pipe was closed.
        if (clock.steady_now() >= deadline) return false;
        if (try_wait_exit(service.child).exited) return true;
        clock.sleep_for(kStopPollInterval);
    }
}

void kill_child(platform::ChildProcess& child, std::string_view what, std::chrono::nanoseconds bound) {
    auto ended = child.kill_within(bound);
    // Nothing is printed when the wait itself failed (empty) or the child ended (true); only a
    // child still there after `bound` is reported.
    if (!ended || *ended) return;
    std::string line = "[desktop] ";
    line.append(what).append(" (process ").append(std::to_string(child.pid())).append(") did not end after SIGKILL\n");
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void kill_process(ServiceProcess& service, std::chrono::nanoseconds bound) {
    kill_child(service.child, "the speech service", bound);
    if (service.stdin_pipe) {
        service.stdin_pipe->close();
        service.stdin_pipe.reset();
    }
}

}  // namespace orlavo::backend

#pragma once
// Crash reports: the framework's panic hook (every escaping exception of a guarded thread or task, every
// panic, and std::terminate through the framework's terminate reporter) reports "main_exception" with error
// consent. Nothing is reported from signal handlers.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/panic.hpp"
#include "telemetry/error_event.hpp"
#include "telemetry/errors.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::telemetry {

// How long a crashing thread waits for its report: the client's whole-request time-out and a margin.
inline constexpr std::chrono::milliseconds crash_send_wait{6000};

struct CrashHookState {
    framework::PanicHook previous;  // runs first, for every crash
    std::shared_ptr<Telemetry> telemetry;
};

// The crash location of a panic: "path:line" gives that path and line; anything else (the name of a failed
// body) is kept as the path, which the event's file-name rule turns into "unknown".
CrashLocation crash_location(std::string_view location);

// Runs on the crashing thread: the previous hook, then with error consent (read from its atomic copy, never
// by taking the consent lock, which the crashing thread may hold) one report sent from a fresh thread,
// waited for at most crash_send_wait. The crash message itself never leaves the machine.
void crash_hook(const CrashHookState& state, const framework::PanicInfo& info);

// Chains crash_hook onto the framework's panic hook and routes std::terminate to it.
void install_crash_hook(std::shared_ptr<Telemetry> telemetry);

// The crash report's thread body: delivers the envelope to its end on this thread. Failures are ignored.
void blocking_send_thread(const PreparedSend& send) noexcept;

}  // namespace orlavo::telemetry

/*
 * Reports crashes through the framework's panic hook. install_crash_hook takes the existing hook
 * and installs a chained one in its place. crash_hook builds a "main_exception" event that carries
 * only the crash location, prepares it with send_error_event, and sends it on a fresh thread. The
 * crashing thread waits on a SendDone flag shared with that thread, joining the thread when it
 * finishes in time and detaching it otherwise.
 */
#include "telemetry/crash_hook.hpp"

#include <charconv>
#include <condition_variable>
#include <mutex>

namespace orlavo::telemetry {

namespace {

// Lets the crashing thread wait for the send thread with a bound (a thread join cannot time out).
struct SendDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

}  // namespace

CrashLocation crash_location(std::string_view location) {
    auto colon = location.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view digits = location.substr(colon + 1);
        std::uint32_t line = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
            return {std::string(location.substr(0, colon)), line, 0};
        }
    }
    return {std::string(location), 0, 0};
}

void blocking_send_thread(const PreparedSend& send) noexcept {
    try {
        deliver_envelope(send);
    } catch (...) {
        // A failed crash report is dropped; reporting it would be another crash report.
    }
}

void crash_hook(const CrashHookState& state, const framework::PanicInfo& info) {
    if (state.previous) state.previous(info);
    Telemetry& telemetry = *state.telemetry;
    if (!telemetry.errors_consent.load()) return;
    auto event = build_exception_event(telemetry.release, "main_exception", {}, crash_location(info.location),
                                       telemetry.clock, telemetry.random);
    auto send = send_error_event(telemetry, event);
    if (!send) return;

    // Shared, so the flag outlives this frame for the send thread even after a detach.
    auto done = std::make_shared<SendDone>();
    auto thread = framework::spawn_thread("", [done, send = std::move(*send)] {
        blocking_send_thread(send);
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    if (!thread) return;
    std::unique_lock lock(done->mutex);
    // The predicate covers spurious wake-ups and a send thread that finished before the wait
    // began.
    if (done->changed.wait_for(lock, crash_send_wait, [&] { return done->done; })) {
        lock.unlock();
        (void)thread->join();
    } else {
        thread->detach();  // it holds what it uses and ends with its request's time-out
    }
}

void install_crash_hook(std::shared_ptr<Telemetry> telemetry) {
    CrashHookState state{framework::take_panic_hook(), std::move(telemetry)};
    // The state moves into the new hook, which then owns the previous hook and keeps the Telemetry
    // alive.
    framework::set_panic_hook([state = std::move(state)](const framework::PanicInfo& info) { crash_hook(state, info); });
    framework::install_terminate_reporter();
}

}  // namespace orlavo::telemetry

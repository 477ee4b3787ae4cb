/*
 * Implements the test clock's sleeps and hands out clocks that outlive their tests. Each sleep
 * runs the before-sleep hook, waits in real time for the hold event if the calling thread set one,
 * then advances the manual clock and raises the recorded longest sleep.
 */
#include "startup/support/test_clock.hpp"

#include <memory>
#include <vector>

#include "framework/headless/headless_backend.hpp"

namespace orlavo::startup::testing {

void TestClock::sleep_for(std::chrono::nanoseconds duration) {
    if (hook_) hook_(duration);
    std::function<bool()> event;
    {
        std::lock_guard lock(hold_mutex_);
        // Only the thread that called hold_sleeps_until is held, and the event is copied out so
        // that waiting on it happens without the lock.
        if (held_thread_ == std::this_thread::get_id()) event = hold_event_;
    }
    if (event) (void)framework::headless::HeadlessBackend::wait_until(event, kLongestHold);
    manual_.sleep_for(duration);
    std::int64_t longest = longest_.load();
    // A lock-free maximum: a failed compare_exchange_weak reloads `longest`, so the loop ends once
    // the stored value is at least this sleep. With 5 s stored, a 60 s sleep stores 60 s, while a
    // 1 s sleep leaves 5 s.
    while (duration.count() > longest && !longest_.compare_exchange_weak(longest, duration.count())) {
    }
}

void TestClock::hold_sleeps_until(std::function<bool()> event) {
    std::lock_guard lock(hold_mutex_);
    held_thread_ = event ? std::this_thread::get_id() : std::thread::id();
    hold_event_ = std::move(event);
}

TestClock& new_clock() {
    // Never destroyed, not even at exit.
    static auto* mutex = new std::mutex;
    // Each clock sits behind a unique_ptr, so its address stays fixed when the vector grows and
    // the returned references stay valid.
    static auto* clocks = new std::vector<std::unique_ptr<TestClock>>;
    std::lock_guard lock(*mutex);
    clocks->push_back(std::make_unique<TestClock>());
    return *clocks->back();
}

}  // namespace orlavo::startup::testing

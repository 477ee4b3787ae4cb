/*
 * Delegates time reads to a ManualClock and gates each sleep on two counters shared under one
 * mutex: each sleep raises begun_, each step raises steps_, and a sleep waits for the first step
 * after it began, or for release().
 */
#include "tray/support/step_clock.hpp"

namespace orlavo::testing {

using namespace std::chrono_literals;

platform::Clock::SteadyTime StepClock::steady_now() const { return manual_.steady_now(); }
platform::Clock::WallTime StepClock::wall_now() const { return manual_.wall_now(); }

void StepClock::sleep_for(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    ++begun_;
    // Example: a sleep that starts while steps_ is 3 waits for steps_ to reach 4, so a step taken
    // before it began cannot end it.
    const std::uint64_t ends_at = steps_ + 1;
    changed_.notify_all();
    changed_.wait_for(lock, 60s, [&] { return released_ || steps_ >= ends_at; });
    // Time moves only after the wait, so readers woken by the step see the advanced time.
    manual_.advance(duration);
}

void StepClock::set_wall(WallTime wall) { manual_.set_wall(wall); }

bool StepClock::step() {
    std::unique_lock lock(mutex_);
    // begun_ greater than steps_ means some sleep has not yet been matched by a step; this is why
    // a second step() waits for the next sleep.
    if (!changed_.wait_for(lock, 30s, [&] { return begun_ > steps_; })) return false;
    ++steps_;
    changed_.notify_all();
    return true;
}

void StepClock::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

std::uint64_t StepClock::sleeps_begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

}  // namespace orlavo::testing

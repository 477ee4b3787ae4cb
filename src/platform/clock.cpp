/*
 * SystemClock forwards each call to the standard steady and system clocks, and system_clock()
 * hands out one shared instance of it. ManualClock keeps both times and its sleep counters under
 * one mutex, so any thread may read or move them. Its sleeps move both times forward at once
 * instead of blocking, and advance() does the same without counting as a sleep.
 */
#include "platform/clock.hpp"

#include <thread>

namespace orlavo::platform {

Clock::SteadyTime SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

Clock::WallTime SystemClock::wall_now() const { return std::chrono::system_clock::now(); }

// A zero or negative duration returns at once without sleeping.
void SystemClock::sleep_for(std::chrono::nanoseconds duration) {
    if (duration > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(duration);
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

// Steady time starts 1000 hours past the steady clock's epoch.
ManualClock::ManualClock(WallTime wall_start)
    : steady_(SteadyTime(std::chrono::hours(1000))), wall_(wall_start) {}

Clock::SteadyTime ManualClock::steady_now() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

Clock::WallTime ManualClock::wall_now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void ManualClock::sleep_for(std::chrono::nanoseconds duration) {
    {
        std::lock_guard lock(mutex_);
        // Every call counts, even zero or negative ones: sleep_for(0) raises sleep_count() by one
        // and leaves total_slept() unchanged.
        ++sleeps_;
        if (duration > std::chrono::nanoseconds::zero()) {
            slept_ += duration;
            steady_ += std::chrono::duration_cast<SteadyTime::duration>(duration);
            wall_ += std::chrono::duration_cast<WallTime::duration>(duration);
        }
    }
    // Yields after the lock is released, so a thread polling a deadline lets other threads take
    // the mutex.
    std::this_thread::yield();
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) return;
    std::lock_guard lock(mutex_);
    steady_ += std::chrono::duration_cast<SteadyTime::duration>(duration);
    wall_ += std::chrono::duration_cast<WallTime::duration>(duration);
}

// Only the wall time changes; the steady time stays where it is, so it never goes back.
void ManualClock::set_wall(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

std::size_t ManualClock::sleep_count() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::chrono::nanoseconds ManualClock::total_slept() const {
    std::lock_guard lock(mutex_);
    return slept_;
}

}  // namespace orlavo::platform

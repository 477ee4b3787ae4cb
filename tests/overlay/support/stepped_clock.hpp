#pragma once
// A clock that moves only when the test moves it. A sleep on it blocks (in real time, at most kLongestSleep)
// until the test has advanced the time to the sleep's end, so a thread that waits for a quiet period does
// exactly what the test's timeline says.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.hpp"

namespace orlavo::testing {

class SteppedClock final : public platform::Clock {
public:
    static constexpr std::chrono::seconds kLongestSleep{20};

    SteadyTime steady_now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    WallTime wall_now() const override { return WallTime(now_.time_since_epoch()); }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::unique_lock lock(mutex_);
        const SteadyTime end = now_ + duration;
        ++sleepers_;
        changed_.notify_all();
        changed_.wait_for(lock, kLongestSleep, [&] { return now_ >= end; });
        --sleepers_;
        changed_.notify_all();
    }

    void advance(std::chrono::nanoseconds duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
        changed_.notify_all();
    }
    // Waits (real time, bounded) until this many threads sleep on the clock.
    bool wait_for_sleepers(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLongestSleep, [&] { return sleepers_ == count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SteadyTime now_{std::chrono::hours(1)};
    int sleepers_ = 0;
};

}  // namespace orlavo::testing

#pragma once
// Time and sleeping, injectable: the application uses the system clock; tests use ManualClock,
// whose sleeps advance time at once, so a 60 s watchdog finishes in microseconds.

#include <chrono>
#include <mutex>

namespace orlavo::platform {

class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    // Monotonic time, for deadlines and intervals.
    virtual SteadyTime steady_now() const = 0;
    // Calendar time, for timestamps only (it can jump).
    virtual WallTime wall_now() const = 0;
    // Blocks the calling thread for `duration` of this clock's time; zero or less returns at once.
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    SteadyTime steady_now() const override;
    WallTime wall_now() const override;
    void sleep_for(std::chrono::nanoseconds duration) override;
};

// The process's one real clock.
Clock& system_clock();

// A clock that moves only when told to or when someone sleeps on it. Safe to share between threads:
// every sleep advances the shared time by its duration and returns at once (after yielding, so that a
// thread polling a deadline lets the others run).
class ManualClock final : public Clock {
public:
    // Steady time starts at an arbitrary fixed point; wall time at `wall_start`.
    explicit ManualClock(WallTime wall_start = WallTime(std::chrono::seconds(1'700'000'000)));

    SteadyTime steady_now() const override;
    WallTime wall_now() const override;
    void sleep_for(std::chrono::nanoseconds duration) override;

    // Moves both times forward by `duration` (ignored when not positive).
    void advance(std::chrono::nanoseconds duration);
    // Sets the wall time alone (the steady time never goes back).
    void set_wall(WallTime wall);
    // How many sleeps were made, and their total length.
    std::size_t sleep_count() const;
    std::chrono::nanoseconds total_slept() const;

private:
    mutable std::mutex mutex_;
    SteadyTime steady_;
    WallTime wall_;
    std::size_t sleeps_ = 0;
    std::chrono::nanoseconds slept_{0};
};

}  // namespace orlavo::platform

#pragma once
// A manual clock for the start-up threads, optionally paced: each sleep also takes a few real milliseconds,
// so a child process gets the real time it needs to start or end within a deadline of the clock's time.

#include <chrono>
#include <functional>

#include "platform/clock.hpp"

namespace orlavo::startup::testing {

class TestClock final : public platform::Clock {
public:
    explicit TestClock(std::chrono::milliseconds real_pace = {}) : pace_(real_pace) {}

    SteadyTime steady_now() const override { return manual_.steady_now(); }
    WallTime wall_now() const override { return manual_.wall_now(); }
    void sleep_for(std::chrono::nanoseconds duration) override;

    // Runs before each sleep, on the sleeping thread. Set it before any thread sleeps on the clock.
    void before_sleep(std::function<void(std::chrono::nanoseconds)> hook) { hook_ = std::move(hook); }

    std::size_t sleep_count() const { return manual_.sleep_count(); }
    std::chrono::nanoseconds total_slept() const { return manual_.total_slept(); }

private:
    platform::ManualClock manual_;
    std::chrono::milliseconds pace_;
    std::function<void(std::chrono::nanoseconds)> hook_;
};

// A new clock that lives until the test process ends: the watcher and the watchdog are detached threads
// that may still be sleeping on it after their test has finished.
TestClock& new_clock(std::chrono::milliseconds real_pace = {});

// Real milliseconds per sleep for waits on a child that must really start or end in time: a 30 s wait in
// 100 ms steps gives the child 6 s of real time, enough for a Python stand-in on a loaded machine.
inline constexpr std::chrono::milliseconds kPace{20};

}  // namespace orlavo::startup::testing

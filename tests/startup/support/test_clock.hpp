#pragma once
// A manual clock for the start-up threads. Its sleeps take no real time; a test whose deadline on this clock
// must leave a real child the time to start or end makes the sleeps of its own thread wait for that event.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.hpp"

namespace orlavo::startup::testing {

class TestClock final : public platform::Clock {
public:
    SteadyTime steady_now() const override { return manual_.steady_now(); }
    WallTime wall_now() const override { return manual_.wall_now(); }
    void sleep_for(std::chrono::nanoseconds duration) override;

    // Runs before each sleep, on the sleeping thread. Set it before any thread sleeps on the clock.
    void before_sleep(std::function<void(std::chrono::nanoseconds)> hook) { hook_ = std::move(hook); }

    // From now on every sleep of the calling thread first waits, in real time, until `event` holds (at most
    // kLongestHold, after which the sleep goes on and the test's own checks fail). Other threads' sleeps go
    // on at once. An empty function ends the hold.
    void hold_sleeps_until(std::function<bool()> event);

    std::size_t sleep_count() const { return manual_.sleep_count(); }
    std::chrono::nanoseconds total_slept() const { return manual_.total_slept(); }
    // The longest single sleep that has ended (its time already added to the clock).
    std::chrono::nanoseconds longest_sleep() const { return std::chrono::nanoseconds(longest_.load()); }

    static constexpr std::chrono::seconds kLongestHold{60};

private:
    platform::ManualClock manual_;
    std::function<void(std::chrono::nanoseconds)> hook_;
    std::mutex hold_mutex_;
    std::thread::id held_thread_;
    std::function<bool()> hold_event_;
    std::atomic<std::int64_t> longest_{0};
};

// A new clock that lives until the test process ends: the watcher and the watchdog are detached threads
// that may still be sleeping on it after their test has finished.
TestClock& new_clock();

}  // namespace orlavo::startup::testing

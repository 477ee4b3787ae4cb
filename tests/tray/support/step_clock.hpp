#pragma once
// A clock whose sleeps end only when the test says so: each step() ends the sleeps begun before it and moves
// both times on by the longest of them. release() ends every sleep, now and later, at once. A sleep that no
// step ends within a minute of real time ends anyway, so a failing test cannot hang.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.hpp"

namespace orlavo::testing {

class StepClock final : public platform::Clock {
public:
    SteadyTime steady_now() const override;
    WallTime wall_now() const override;
    void sleep_for(std::chrono::nanoseconds duration) override;

    void set_wall(WallTime wall);
    // Waits (bounded) until a sleep is under way, then ends it; false when none began.
    bool step();
    void release();
    std::uint64_t sleeps_begun() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    platform::ManualClock manual_;
    std::uint64_t begun_ = 0;
    std::uint64_t steps_ = 0;
    bool released_ = false;
};

}  // namespace orlavo::testing

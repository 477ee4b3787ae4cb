#include "startup/support/test_clock.hpp"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orlavo::startup::testing {

void TestClock::sleep_for(std::chrono::nanoseconds duration) {
    if (hook_) hook_(duration);
    manual_.sleep_for(duration);
    if (pace_ > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(pace_);
}

TestClock& new_clock(std::chrono::milliseconds real_pace) {
    // Never destroyed, not even at exit.
    static auto* mutex = new std::mutex;
    static auto* clocks = new std::vector<std::unique_ptr<TestClock>>;
    std::lock_guard lock(*mutex);
    clocks->push_back(std::make_unique<TestClock>(real_pace));
    return *clocks->back();
}

}  // namespace orlavo::startup::testing

// Environment snapshots, the clocks and the random source.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <future>
#include <span>
#include <thread>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/random.hpp"

namespace orlavo::platform {
namespace {

using namespace std::chrono_literals;

// The variables are set before capture and one is changed after, so the snapshot must still hold
// the earlier value.
TEST(Environment, SnapshotIsACopyTakenAtCapture) {
    ::setenv("ORLAVO_TEST_VALUE", "a=b", 1);
    ::setenv("ORLAVO_TEST_EMPTY", "", 1);
    auto snapshot = Environment::capture();
    ::setenv("ORLAVO_TEST_VALUE", "changed", 1);

    EXPECT_EQ(snapshot.get("ORLAVO_TEST_VALUE"), "a=b") << "only the first = splits name from value";
    EXPECT_EQ(snapshot.get("ORLAVO_TEST_EMPTY"), "");
    // get keeps an empty value, while get_non_empty treats it like an absent variable.
    EXPECT_EQ(snapshot.get_non_empty("ORLAVO_TEST_EMPTY"), std::nullopt);
    EXPECT_EQ(snapshot.get("orlavo_test_value"), std::nullopt) << "names compare by their bytes";
    EXPECT_EQ(snapshot.get("ORLAVO_TEST_ABSENT"), std::nullopt);

    constexpr std::array<std::string_view, 2> names{"ORLAVO_TEST_VALUE", "ORLAVO_TEST_ABSENT"};
    // Capturing by a name list reads the environment again, so it sees the changed value and
    // leaves out names that are unset.
    auto some = Environment::capture(names);
    EXPECT_EQ(some.variables(), (Environment::Map{{"ORLAVO_TEST_VALUE", "changed"}}));
    ::unsetenv("ORLAVO_TEST_VALUE");
    ::unsetenv("ORLAVO_TEST_EMPTY");
}

TEST(ManualClock, SleepsAdvanceSharedTimeAtOnce) {
    ManualClock clock;
    const auto steady_start = clock.steady_now();
    const auto wall_start = clock.wall_now();

    // Two threads poll a 60 s deadline in 100 ms steps, as a watchdog would; both finish at once.
    auto poll_deadline = [&clock] {
        const auto deadline = clock.steady_now() + 60s;
        int polls = 0;
        while (clock.steady_now() < deadline) {
            clock.sleep_for(100ms);
            ++polls;
        }
        return polls;
    };
    // Both pollers share one clock, so the other thread's sleeps also bring each deadline closer;
    // together they take between 600 and 1200 sleeps of 100 ms.
    auto first = std::async(std::launch::async, poll_deadline);
    auto second = std::async(std::launch::async, poll_deadline);
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    const int polls = first.get() + second.get();
    EXPECT_GE(polls, 600);  // each thread's own sleeps alone would reach its deadline
    EXPECT_LE(polls, 1200);
    // Every sleep is counted and advances both the steady and the wall time by its length.
    EXPECT_EQ(clock.sleep_count(), static_cast<std::size_t>(polls));
    EXPECT_EQ(clock.total_slept(), polls * std::chrono::nanoseconds(100ms));
    EXPECT_EQ(clock.steady_now() - steady_start, clock.total_slept());
    EXPECT_EQ(clock.wall_now() - wall_start, clock.total_slept());

    // A negative advance or sleep leaves steady time where it was, while set_wall may still move
    // wall time back to its start.
    clock.advance(-5s);
    clock.sleep_for(-1s);
    EXPECT_EQ(clock.steady_now() - steady_start, clock.total_slept()) << "time never goes back";
    clock.set_wall(wall_start);
    EXPECT_EQ(clock.wall_now(), wall_start);
}

TEST(SystemClock, SleepsForReal) {
    auto& clock = system_clock();
    const auto start = clock.steady_now();
    clock.sleep_for(20ms);
    EXPECT_GE(clock.steady_now() - start, 20ms);
    // Fifty years of hours past the epoch shows the wall clock reports a current date rather than
    // a zero time.
    EXPECT_GT(clock.wall_now().time_since_epoch(), std::chrono::hours(24 * 365 * 50));
}

TEST(SystemRandom, FillsEveryByteWithFreshValues) {
    // Larger than one getrandom call returns at once, so partial reads must be continued.
    std::vector<std::byte> first((32 << 20) + 4096), second(first.size());
    system_random().fill(first);
    system_random().fill(second);
    EXPECT_NE(first, second);
    // Over the first 1 MiB each byte value should appear about 4096 times; requiring more than
    // 2048 catches a stuck or partly unfilled buffer.
    std::array<std::size_t, 256> counts{};
    const auto sample = std::span(first).first(1 << 20);
    for (auto byte : sample) ++counts[static_cast<unsigned char>(byte)];
    for (auto count : counts) EXPECT_GT(count, sample.size() / 256 / 2);
    // Filling an empty span must return without error.
    system_random().fill({});
}

}  // namespace
}  // namespace orlavo::platform

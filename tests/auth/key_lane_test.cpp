// The session key's thread: one job at a time in the order given, a bounded queue, and an end that gives up
// what waits, cancels what runs and joins the thread, even when a job of its own ends the lane.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "auth/key_lane.hpp"

namespace orlavo::auth {
namespace {

using namespace std::chrono_literals;

// A job that runs until it is cancelled (at most 30 s), and what it saw.
struct HeldJob {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool saw_cancel = false;

    KeyLane::Job job() {
        return [this](const framework::CancelToken& cancel) {
            {
                std::lock_guard lock(mutex);
                started = true;
            }
            changed.notify_all();
            const bool cancelled = cancel.wait_for(30s);
            std::lock_guard lock(mutex);
            saw_cancel = cancelled;
        };
    }
    bool wait_started() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [this] { return started; });
    }
};

TEST(KeyLane, RunsJobsInTurnRefusesPastItsQueueAndAtTheEndDropsTheWaitingAndCancelsTheRunning) {
    KeyLane lane(2);
    HeldJob first;
    std::mutex order_mutex;
    std::vector<int> order;
    auto note = [&](int which) {
        return [&, which](const framework::CancelToken&) {
            std::lock_guard lock(order_mutex);
            order.push_back(which);
        };
    };
    ASSERT_TRUE(lane.submit(note(1)));
    ASSERT_TRUE(lane.submit(note(2)));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    auto ran_both = [&] {
        std::lock_guard lock(order_mutex);
        return order.size() == 2;
    };
    while (!ran_both() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(lane.submit(first.job()));
    ASSERT_TRUE(first.wait_started());
    {
        std::lock_guard lock(order_mutex);
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
    }

    auto witness = std::make_shared<int>(0);
    ASSERT_TRUE(lane.submit([witness](const framework::CancelToken&) { ADD_FAILURE() << "a dropped job ran"; }));
    ASSERT_TRUE(lane.submit(note(3)));
    EXPECT_FALSE(lane.submit(note(4))) << "two are waiting already";

    EXPECT_TRUE(lane.shutdown(10s));
    {
        std::lock_guard lock(first.mutex);
        EXPECT_TRUE(first.saw_cancel);
    }
    EXPECT_EQ(witness.use_count(), 1) << "the waiting jobs were let go";
    EXPECT_FALSE(lane.submit(note(5)));
    std::lock_guard lock(order_mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The store that owns the lane may end on the lane's thread, when a job held its last reference: the lane then
// neither waits for its own thread nor deadlocks.
TEST(KeyLane, AJobThatEndsItsOwnLaneDoesNotWaitForItself) {
    struct Owner {
        Owner(std::atomic<int>& ended_in) : ended(ended_in) {}
        ~Owner() {
            const bool let_go = lane->shutdown(30s);
            lane.reset();
            ended.store(let_go ? 1 : 2);
        }
        std::shared_ptr<KeyLane> lane = std::make_shared<KeyLane>();
        std::atomic<int>& ended;  // 1: ended without waiting; 2: waited for itself
    };
    std::atomic<int> ended{0};
    auto owner = std::make_shared<Owner>(ended);
    ASSERT_TRUE(owner->lane->submit([owner](const framework::CancelToken&) {}));
    owner.reset();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ended.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(ended.load(), 1);
}

}  // namespace
}  // namespace orlavo::auth

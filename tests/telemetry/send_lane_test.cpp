// The telemetry's own send lane: a full queue refuses the newest send, a send cancelled while it waits gives
// its place back and never runs, and stopping cancels everything and joins the threads within its bound.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "telemetry/send_lane.hpp"

namespace orlavo::telemetry {
namespace {

using namespace std::chrono_literals;

// Set once, waited for with a bound.
class Event {
public:
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// A send that reports its start and then waits for its cancellation.
SendLane::Body waits_for_cancel(Event& started) {
    return [&started](const framework::CancelToken& cancel) {
        started.set();
        cancel.wait_for(30s);
    };
}

bool wait_for_no_threads(const SendLane& lane) {
    for (int i = 0; i < 500 && lane.counts().threads > 0; ++i) std::this_thread::sleep_for(20ms);
    return lane.counts().threads == 0;
}

TEST(SendLane, RefusesTheNewestWhenFullAndTakesAgainOnceAWaitingSendIsCancelled) {
    SendLane lane({.threads = 1, .capacity = 1});
    Event busy_started;
    auto busy = SendHandle::make();
    ASSERT_TRUE(lane.submit(busy, waits_for_cancel(busy_started)));
    ASSERT_TRUE(busy_started.wait());

    std::atomic<bool> withdrawn_ran{false};
    auto withdrawn = SendHandle::make();
    ASSERT_TRUE(lane.submit(withdrawn, [&](const framework::CancelToken&) { withdrawn_ran = true; }));
    auto refused = SendHandle::make();
    EXPECT_FALSE(lane.submit(refused, [](const framework::CancelToken&) {}));
    EXPECT_TRUE(refused.is_finished());

    withdrawn.cancel();
    EXPECT_TRUE(withdrawn.is_finished());  // at once: it never started
    auto later = SendHandle::make();
    EXPECT_TRUE(lane.submit(later, [](const framework::CancelToken&) {}));

    busy.cancel();
    EXPECT_TRUE(later.wait_for(10s));
    EXPECT_FALSE(withdrawn_ran.load());
    auto counts = lane.counts();
    EXPECT_EQ(counts.accepted, 3u);
    EXPECT_EQ(counts.dropped, 1u);
    EXPECT_EQ(counts.most_queued, 1u);
    EXPECT_EQ(counts.threads, 1u);
}

TEST(SendLane, StoppingCancelsEverySendAndJoinsTheThreadsWithinItsBound) {
    SendLane lane({.threads = 2, .capacity = 4});
    Event first_started;
    Event second_started;
    auto first = SendHandle::make();
    auto second = SendHandle::make();
    auto waiting = SendHandle::make();
    ASSERT_TRUE(lane.submit(first, waits_for_cancel(first_started)));
    ASSERT_TRUE(lane.submit(second, waits_for_cancel(second_started)));
    ASSERT_TRUE(first_started.wait() && second_started.wait());
    ASSERT_TRUE(lane.submit(waiting, [](const framework::CancelToken&) { ADD_FAILURE() << "a cancelled send ran"; }));

    EXPECT_TRUE(lane.shutdown(10s));
    EXPECT_TRUE(first.is_finished() && second.is_finished() && waiting.is_finished());
    EXPECT_EQ(lane.counts().threads, 0u);
    EXPECT_FALSE(lane.submit(SendHandle::make(), [](const framework::CancelToken&) {}));

    // A body that ignores its cancellation holds its thread, not the stop: the thread is left to end alone.
    SendLane stuck_lane({.threads = 1, .capacity = 1});
    Event stuck_started;
    Event let_go;
    ASSERT_TRUE(stuck_lane.submit(SendHandle::make(), [&](const framework::CancelToken&) {
        stuck_started.set();
        let_go.wait();
    }));
    ASSERT_TRUE(stuck_started.wait());
    EXPECT_FALSE(stuck_lane.shutdown(50ms));
    let_go.set();
    EXPECT_TRUE(wait_for_no_threads(stuck_lane));
}

}  // namespace
}  // namespace orlavo::telemetry

// The async runtime: pool bounds, cancellation, drain at shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "framework/async_runtime.hpp"

namespace orlavo::framework {
namespace {

using namespace std::chrono_literals;

// Counts bodies running at the same time and remembers the highest count.
struct Concurrency {
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
    void enter() {
        int n = ++now;
        int p = peak.load();
        while (n > p && !peak.compare_exchange_weak(p, n)) {
        }
    }
    void leave() { --now; }
};

TEST(AsyncRuntime, WorkerPoolNeverRunsMoreThanItsSize) {
    AsyncRuntime runtime(RuntimeOptions{.workers = 3});
    Concurrency seen;
    std::vector<TaskHandle> tasks;
    for (int i = 0; i < 12; ++i) {
        tasks.push_back(runtime.spawn([&] {
            seen.enter();
            std::this_thread::sleep_for(5ms);
            seen.leave();
        }));
    }
    for (auto& t : tasks) ASSERT_TRUE(t.wait_for(5s));
    EXPECT_EQ(seen.peak.load(), 3);
    EXPECT_EQ(runtime.worker_count(), 3u);
}

TEST(AsyncRuntime, BlockingPoolGrowsToItsCapAndNoFurther) {
    AsyncRuntime runtime(RuntimeOptions{.workers = 2, .blocking_cap = 4, .blocking_keep_alive = 50ms});
    Concurrency seen;
    std::atomic<bool> release{false};
    std::vector<TaskHandle> tasks;
    for (int i = 0; i < 10; ++i) {
        tasks.push_back(runtime.spawn_blocking([&] {
            seen.enter();
            while (!release.load()) std::this_thread::sleep_for(1ms);
            seen.leave();
        }));
    }
    for (int i = 0; i < 200 && seen.now.load() < 4; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(seen.now.load(), 4);
    release = true;
    for (auto& t : tasks) ASSERT_TRUE(t.wait_for(5s));
    EXPECT_EQ(seen.peak.load(), 4);
    // Idle blocking threads end after their keep-alive.
    for (int i = 0; i < 200 && runtime.blocking_threads() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(runtime.blocking_threads(), 0u);
}

TEST(AsyncRuntime, CancelReachesTheBodyAndStopsATaskNotYetStarted) {
    AsyncRuntime runtime(RuntimeOptions{.workers = 1});
    std::atomic<bool> started{false}, callback_ran{false};
    auto running = runtime.spawn([&](const CancelToken& token) {
        auto registration = token.on_cancel([&] { callback_ran = true; });
        started = true;
        token.wait_for(5s);
    });
    std::atomic<bool> queued_ran{false};
    auto queued = runtime.spawn([&] { queued_ran = true; });  // waits behind the first: one worker
    for (int i = 0; i < 500 && !started.load(); ++i) std::this_thread::sleep_for(1ms);
    queued.cancel();
    EXPECT_FALSE(running.is_finished());
    running.cancel();
    ASSERT_TRUE(running.wait_for(5s));
    ASSERT_TRUE(queued.wait_for(5s));
    EXPECT_TRUE(callback_ran.load());
    EXPECT_FALSE(queued_ran.load());
    EXPECT_FALSE(queued.succeeded());
}

TEST(AsyncRuntime, CancelCallbackRegisteredAfterCancelRunsAtOnce) {
    CancelToken token;
    token.cancel();
    bool ran = false;
    auto registration = token.on_cancel([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(token.is_cancelled());
}

TEST(AsyncRuntime, ShutdownCancelsAndWaitsWithinItsBudget) {
    AsyncRuntime runtime(RuntimeOptions{.workers = 2});
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    for (int i = 0; i < 2; ++i) {
        runtime.spawn([&](const CancelToken& token) {
            ++started;
            token.wait_for(10s);
            ++stopped;
        });
    }
    // Ignores its token: it runs on until the test lets it go, after the shutdown has given up on it.
    std::atomic<bool> release{false};
    auto stubborn = runtime.spawn_blocking([&](const CancelToken&) {
        ++started;
        for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
    });
    for (int i = 0; i < 1000 && started < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(started.load(), 3);

    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(runtime.shutdown(100ms), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(stopped.load(), 2);
    auto late = runtime.spawn([] {});
    EXPECT_TRUE(late.is_finished());
    EXPECT_FALSE(late.succeeded());
    release = true;
    EXPECT_TRUE(stubborn.wait_for(5s));
}

}  // namespace
}  // namespace orlavo::framework

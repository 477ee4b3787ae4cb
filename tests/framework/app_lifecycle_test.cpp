// The application's life: managed state, plug-in order, run events, the loop, panics in bodies.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "framework/panic.hpp"
#include "framework/support/running_app.hpp"

namespace orlavo::framework {
namespace {

using orlavo::framework::testing::RunningApp;

struct Counted {
    static inline std::atomic<int> alive{0};
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    ~Counted() { --alive; }
};

TEST(StateRegistry, OneValuePerTypeSecondIgnoredAndDropped) {
    {
        StateRegistry states;
        EXPECT_EQ(states.try_get<Counted>(), nullptr);
        auto missing = states.get<Counted>();
        ASSERT_FALSE(missing.has_value());
        EXPECT_NE(missing.error().find("state not managed"), std::string::npos);
        EXPECT_NE(missing.error().find("Counted"), std::string::npos);

        EXPECT_TRUE(states.manage(std::make_shared<Counted>(1)));
        EXPECT_FALSE(states.manage(std::make_shared<Counted>(2)));
        EXPECT_EQ(Counted::alive.load(), 1);  // the second value is gone already
        EXPECT_EQ(states.try_get<Counted>()->value, 1);
        EXPECT_TRUE(states.manage(std::string("another type")));
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}

TEST(StateRegistry, ConcurrentRegistrationsKeepExactlyOne) {
    StateRegistry states;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            if (states.manage(std::make_shared<Counted>(i))) ++winners;
            EXPECT_NE(states.try_get<Counted>(), nullptr);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
}

class RecordingPlugin final : public Plugin {
public:
    RecordingPlugin(std::string name, std::vector<std::string>& log, bool fail = false)
        : name_(std::move(name)), log_(log), fail_(fail) {}
    std::string_view name() const override { return name_; }
    Result<void> initialize(AppHandle&) override {
        log_.push_back("init " + name_);
        if (fail_) return std::unexpected(name_ + " refused");
        return {};
    }
    void on_exit() override { log_.push_back("exit " + name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
    bool fail_;
};

TEST(Plugins, InitialiseInOrderBeforeSetupAndEndInReverse) {
    std::vector<std::string> log;
    {
        RunningApp app([&](Builder& b) {
            b.plugin(std::make_shared<RecordingPlugin>("a", log))
                .plugin(std::make_shared<RecordingPlugin>("b", log))
                .setup([&](AppHandle&) -> Result<void> {
                    log.push_back("setup");
                    return {};
                });
        });
        ASSERT_TRUE(app.backend().sync().has_value());
        EXPECT_TRUE(app.app().plugin<RecordingPlugin>() != nullptr);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"init a", "init b", "setup", "exit b", "exit a"}));
}

TEST(Plugins, AnInitialisationErrorStopsTheBuild) {
    std::vector<std::string> log;
    Builder builder;
    builder.backend(std::make_shared<headless::HeadlessBackend>())
        .plugin(std::make_shared<RecordingPlugin>("a", log, true))
        .plugin(std::make_shared<RecordingPlugin>("b", log));
    auto app = builder.build(orlavo::framework::testing::test_context());
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(), "a refused");
    EXPECT_EQ(log, (std::vector<std::string>{"init a", "exit b", "exit a"}));
}

TEST(RunEvents, ExitEventRunsOnceOnTheLoopBeforeTheLoopEnds) {
    std::mutex mutex;
    std::vector<std::pair<RunEvent::Kind, bool>> events;  // kind, on the loop thread
    auto backend = std::make_shared<headless::HeadlessBackend>();
    Builder builder;
    builder.backend(backend).handle_termination_signals(false);
    auto built = builder.build(orlavo::framework::testing::test_context());
    ASSERT_TRUE(built.has_value());
    AppHandle handle = built->handle();
    int code = -1;
    std::thread loop([&] {
        code = built->run([&](const AppHandle& a, const RunEvent& e) {
            std::lock_guard lock(mutex);
            events.emplace_back(e.kind, a.on_main_thread());
        });
    });
    ASSERT_TRUE(headless::HeadlessBackend::wait_until([&] { return backend->loop_running(); }));
    std::thread other([&] { handle.exit(3); });
    handle.exit(4);  // only the first request counts
    other.join();
    ASSERT_TRUE(headless::HeadlessBackend::wait_until([&] { return !backend->loop_running(); }));
    loop.join();
    EXPECT_TRUE(code == 3 || code == 4);
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, RunEvent::Kind::ready);
    EXPECT_EQ(events[1].first, RunEvent::Kind::exit_requested);
    EXPECT_EQ(events[2].first, RunEvent::Kind::exit);
    for (const auto& e : events) EXPECT_TRUE(e.second);
    EXPECT_FALSE(handle.run_on_main_thread([] {}).has_value());  // the loop has ended
}

TEST(EventLoop, RunOnMainThreadAndTheSynchronousVariant) {
    RunningApp app;
    std::atomic<bool> ran_on_loop{false};
    ASSERT_TRUE(app.app().run_on_main_thread([&] { ran_on_loop = app.app().on_main_thread(); }).has_value());
    ASSERT_TRUE(app.backend().sync().has_value());
    EXPECT_TRUE(ran_on_loop.load());
    EXPECT_FALSE(app.app().on_main_thread());

    // From the loop thread the synchronous variant runs in place (a queued closure would deadlock here).
    std::atomic<int> order{0};
    int inner_at = -1;
    auto outer = app.app().run_on_main_thread_sync([&] {
        auto inner = app.app().run_on_main_thread_sync([&] { inner_at = order++; });
        EXPECT_TRUE(inner.has_value());
        order++;
    });
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(inner_at, 0);
    EXPECT_EQ(order.load(), 2);

    // A loop busy beyond the time-out: an error, not a hang.
    std::atomic<bool> release{false};
    ASSERT_TRUE(app.app().run_on_main_thread([&] {
        headless::HeadlessBackend::wait_until([&] { return release.load(); }, std::chrono::seconds(5));
    }).has_value());
    auto late = app.app().run_on_main_thread_sync([] {}, std::chrono::milliseconds(50));
    release = true;
    EXPECT_FALSE(late.has_value());
}

class PanicHookCapture {
public:
    PanicHookCapture() {
        set_panic_hook([this](const PanicInfo& info) {
            std::lock_guard lock(mutex_);
            seen_.push_back(info);
        });
    }
    ~PanicHookCapture() { (void)take_panic_hook(); }
    std::vector<PanicInfo> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<PanicInfo> seen_;
};

TEST(Panics, EscapingExceptionsRunTheHookAndEndOnlyTheirBody) {
    PanicHookCapture capture;
    RunningApp app;
    auto task = app.app().async_runtime().spawn([] { throw std::runtime_error("task broke"); });
    auto blocking = app.app().async_runtime().spawn_blocking([] { throw std::runtime_error("blocking broke"); });
    ASSERT_TRUE(task.wait_for(std::chrono::seconds(5)));
    ASSERT_TRUE(blocking.wait_for(std::chrono::seconds(5)));
    EXPECT_FALSE(task.succeeded());

    auto thread = spawn_thread("probe", [] { throw std::logic_error("thread broke"); });
    ASSERT_TRUE(thread.has_value());
    auto joined = thread->join();
    ASSERT_FALSE(joined.has_value());
    EXPECT_EQ(joined.error(), "thread broke");

    ASSERT_TRUE(app.app().run_on_main_thread([] { throw std::runtime_error("loop closure broke"); }).has_value());
    ASSERT_TRUE(app.backend().sync().has_value());  // the loop is still alive

    auto after = app.app().async_runtime().spawn([] {});
    EXPECT_TRUE(after.wait_for(std::chrono::seconds(5)) && after.succeeded());

    std::vector<std::string> messages;
    for (const auto& info : capture.seen()) messages.push_back(info.message);
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"blocking broke", "loop closure broke", "task broke", "thread broke"}));
}

TEST(Panics, TakeHookChainsThePrevious) {
    std::vector<std::string> order;
    set_panic_hook([&](const PanicInfo&) { order.push_back("first"); });
    auto previous = take_panic_hook();
    set_panic_hook([&, previous](const PanicInfo& info) {
        previous(info);
        order.push_back("second");
    });
    report_panic(PanicInfo{"x", "here"});
    (void)take_panic_hook();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST(Panics, ThreadGetsTheStackSizeItAskedFor) {
    std::size_t stack = 0;
    auto thread = spawn_thread("config", [&] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
    }, 24u << 20);
    ASSERT_TRUE(thread.has_value());
    EXPECT_TRUE(thread->join().has_value());
    EXPECT_GE(stack, 24u << 20);
}

TEST(PanicDeath, PanicRunsTheHookAndEndsWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            set_panic_hook([](const PanicInfo& info) { std::fprintf(stderr, "hooked: %s\n", info.message.c_str()); });
            panic("boom");
        },
        ::testing::ExitedWithCode(101), "hooked: boom");
}

}  // namespace
}  // namespace orlavo::framework

// A burst of overlay script errors while the error host accepts connections and never answers: the sends
// wait in telemetry's own bounded lane, and the application's blocking pool stays free for commands.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "main/support/main_app.hpp"
#include "platform/loopback_tcp.hpp"
#include "telemetry/commands.hpp"

namespace orlavo::main {
namespace {

using namespace std::chrono_literals;

// A loopback listener that accepts every connection, keeps it open and never sends a byte.
class SilentHost {
public:
    SilentHost() {
        auto listener = platform::TcpListener::listen(0);
        if (!listener) {
            ADD_FAILURE() << "cannot listen: " << listener.error().message();
            return;
        }
        port_ = listener->port();
        accepting_ = std::thread([this, listener = std::move(*listener)]() mutable { accept_all(listener); });
    }
    ~SilentHost() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        if (accepting_.joinable()) accepting_.join();
    }

    std::uint16_t port() const { return port_; }
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return streams_.size();
    }
    bool wait_for_connections(std::size_t count) {
        std::unique_lock lock(mutex_);
        return accepted_.wait_for(lock, 10s, [&] { return streams_.size() >= count; });
    }

private:
    void accept_all(platform::TcpListener& listener) {
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            auto stream = listener.accept(20ms);
            if (!stream) continue;
            std::lock_guard lock(mutex_);
            streams_.push_back(std::move(*stream));
            accepted_.notify_all();
        }
    }

    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable accepted_;
    std::vector<platform::TcpStream> streams_;
    bool stopping_ = false;
    std::thread accepting_;
};

TEST(OverlayErrorBurst, SendsWaitInTheirOwnBoundedLaneAndNeverDelayABlockingTask) {
    main::testing::PanicHookGuard hooks;
    SilentHost host;
    main::testing::MainAppOptions options;
    options.extra_env["ORLAVO_SENTRY_DSN"] = "https://pub@127.0.0.1:" + std::to_string(host.port()) + "/5";
    options.telemetry_client.total_timeout = 10min;  // only a cancellation ends a send to this host
    main::testing::MainApp app(options);
    ASSERT_TRUE(app.start());
    auto service = app.app().try_state<telemetry::Telemetry>();
    ASSERT_TRUE(service);
    const OriginGuard from_overlay = [](OriginScope) -> std::expected<void, std::string> { return {}; };

    constexpr std::size_t burst = 1000;
    for (std::size_t i = 0; i < burst; ++i) {
        EXPECT_EQ(telemetry::telemetry_overlay_error(from_overlay, *service), nullptr);
        // The first two sends occupy the lane's two threads; everything after them meets a queue.
        if (i == 1) {
            ASSERT_TRUE(host.wait_for_connections(2));
        }
    }

    // A send takes minutes to fail here, so a blocking task that runs within seconds ran on a free thread.
    auto task = app.app().async_runtime().spawn_blocking([] {});
    EXPECT_TRUE(task.wait_for(10s));

    auto counts = service->lane.counts();
    EXPECT_EQ(counts.threads, 2u);
    EXPECT_EQ(counts.most_queued, 64u);
    EXPECT_EQ(counts.queued, 64u);
    EXPECT_EQ(counts.accepted, 2u + 64u);
    EXPECT_EQ(counts.dropped, burst - 2u - 64u);  // the newest are refused
    EXPECT_EQ(host.connections(), 2u);

    // The exit cancels the sends and stops the lane's threads.
    app.app().exit(0);
    ASSERT_EQ(app.wait_exit(), 0);
    for (int i = 0; i < 500 && service->lane.counts().threads > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(service->lane.counts().threads, 0u);
    EXPECT_EQ(service->lane.counts().queued, 0u);
}

}  // namespace
}  // namespace orlavo::main

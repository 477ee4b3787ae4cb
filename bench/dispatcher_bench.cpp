// Dispatcher calls per second for an at-once command: local_credential from the main page, through the
// framework's permission check, the name lookup and the origin guard, on the headless backend. The bare
// reference posts a closure to the same loop that answers the same token through the same kind of answer
// slot, as a page call would be answered with nothing in between.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/runtime.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell.hpp"
#include "orlavo/config/commands.hpp"
#include "paired_figures.hpp"

namespace {

using namespace orlavo;
using bench::percentile;

// The application with the real manifest and dispatcher, its loop on a thread of its own, and the page
// "http://127.0.0.1:18787/" in the window "main".
class BenchApp {
public:
    BenchApp() : backend_(std::make_shared<framework::headless::HeadlessBackend>()) {
        framework::Builder builder;
        builder.backend(backend_).handle_termination_signals(false).invoke_handler(main::invoke_handler);
        app_.emplace(std::move(builder.build(main::generated_context()).value()));
        handle_ = app_->handle();
        auto shell = std::make_shared<Shell>();
        shell->language = "en";
        handle_.manage(shell);
        auto runtime = std::make_shared<backend::Runtime>();
        runtime->token = std::string(64, 'c');
        handle_.manage(runtime);
        framework::Capability capability;
        capability.identifier = "backend-origin";
        capability.windows = {"main", "overlay"};
        capability.remote_urls = {"http://127.0.0.1:18787/*"};
        capability.permissions = {std::string(framework::kDefaultEventPermissionSet)};
        for (auto permission : config::allow_permissions) capability.permissions.emplace_back(permission);
        (void)handle_.authority().add_capability(capability).value();
        loop_ = std::thread([this] { app_->run(); done_ = true; });
        framework::headless::HeadlessBackend::wait_until([this] { return backend_->loop_running(); });
        (void)handle_.window_builder("main", "http://127.0.0.1:18787/").build().value();
        (void)backend_->sync();
    }
    ~BenchApp() {
        handle_.exit(0);
        loop_.join();
    }
    framework::headless::HeadlessBackend& backend() { return *backend_; }

private:
    std::shared_ptr<framework::headless::HeadlessBackend> backend_;
    std::optional<framework::App> app_;
    framework::AppHandle handle_;
    std::thread loop_;
    std::atomic<bool> done_{false};
};

// The reference's answer channel: the same as a page call's in the headless backend (a slot set once under a
// mutex, waited on through a condition variable), without anything between posting and answering.
class BareSlot {
public:
    void answer(framework::OrderedJson value) {
        {
            std::lock_guard lock(mutex_);
            value_.emplace(std::move(value));
        }
        answered_.notify_all();
    }
    std::optional<framework::Result<framework::OrderedJson>> wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!answered_.wait_for(lock, timeout, [this] { return value_.has_value(); })) return std::nullopt;
        return framework::Result<framework::OrderedJson>(*value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<framework::OrderedJson> value_;
};

constexpr auto kAnswerTimeout = std::chrono::milliseconds(10'000);

// `batch` calls in flight through the application: local_credential from the main page.
bool our_batch(BenchApp& app, std::size_t batch, std::vector<framework::headless::PendingInvoke>& pending) {
    pending.clear();
    for (std::size_t i = 0; i < batch; ++i) pending.push_back(app.backend().invoke("main", "local_credential"));
    bool ok = true;
    for (auto& call : pending) {
        auto answer = call.wait_ordered(kAnswerTimeout);
        ok = ok && answer && *answer;
    }
    return ok;
}

// The same number of closures posted to the same loop, each answering the same token through its slot.
bool bare_batch(BenchApp& app, std::size_t batch, const std::string& token,
                std::vector<std::shared_ptr<BareSlot>>& pending) {
    pending.clear();
    for (std::size_t i = 0; i < batch; ++i) {
        auto slot = std::make_shared<BareSlot>();
        pending.push_back(slot);
        app.backend().post([slot, &token] { slot->answer(framework::OrderedJson(token)); });
    }
    bool ok = true;
    for (auto& slot : pending) {
        auto answer = slot->wait_for(kAnswerTimeout);
        ok = ok && answer && *answer;
    }
    return ok;
}

// Ours and the reference in pairs of rounds back to back, the order alternating from pair to pair, on the same
// loop: the machine's load changes from one moment to the next, so only the ratio within a pair is read. Each
// round runs `kBatches` batches of `state.range(0)` calls, or 256 calls one at a time. Counters: the medians of
// our and the reference's calls per second over the pairs, and the median and quartiles of the per-pair
// ratios ours / reference.
constexpr int kPairs = 41;
constexpr int kBatches = 40;

void DispatcherPaired(benchmark::State& state) {
    BenchApp app;
    const auto batch = static_cast<std::size_t>(state.range(0));
    const int batches = batch == 1 ? 256 : kBatches;
    const std::string token(64, 'c');
    std::vector<framework::headless::PendingInvoke> our_pending;
    std::vector<std::shared_ptr<BareSlot>> bare_pending;
    // Seconds per round of each side; false when a call failed.
    auto time_round = [&](bool ours) {
        auto start = std::chrono::steady_clock::now();
        bool ok = true;
        for (int i = 0; i < batches && ok; ++i) {
            ok = ours ? our_batch(app, batch, our_pending) : bare_batch(app, batch, token, bare_pending);
        }
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok ? std::optional<double>(seconds) : std::nullopt;
    };
    const double calls = static_cast<double>(batches) * static_cast<double>(batch);
    std::vector<double> ours, bare, ratios;
    for (auto _ : state) {
        (void)time_round(true);  // warm-up of both, not counted
        (void)time_round(false);
        for (int pair = 0; pair < kPairs; ++pair) {
            std::optional<double> our_seconds, bare_seconds;
            if (pair % 2 == 0) {
                our_seconds = time_round(true);
                bare_seconds = time_round(false);
            } else {
                bare_seconds = time_round(false);
                our_seconds = time_round(true);
            }
            if (!our_seconds || !bare_seconds) {
                state.SkipWithError("a call failed");
                return;
            }
            ours.push_back(calls / *our_seconds);
            bare.push_back(calls / *bare_seconds);
            ratios.push_back(ours.back() / bare.back());
        }
    }
    state.counters["ours_per_second"] = percentile(ours, 0.5);
    state.counters["bare_per_second"] = percentile(bare, 0.5);
    bench::paired_counters(state, "ratio", ratios);
}
BENCHMARK(DispatcherPaired)->Arg(1)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

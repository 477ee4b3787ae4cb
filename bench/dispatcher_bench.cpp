// Dispatcher calls per second for an at-once command: local_credential from the main page, through the
// framework's permission check, the name lookup and the origin guard, on the headless backend. The bare
// reference posts a closure to the same loop that answers the same token through a promise, as a page call
// would be answered with nothing in between.
#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <memory>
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

namespace {

using namespace orlavo;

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

// One call at a time: the page's call crosses to the loop and its answer comes back.
void LocalCredentialRoundTrip(benchmark::State& state) {
    BenchApp app;
    for (auto _ : state) {
        auto answer = app.backend().call("main", "local_credential");
        if (!answer) state.SkipWithError(answer.error().c_str());
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(LocalCredentialRoundTrip)->UseRealTime();

// Many calls in flight, as a busy page would send them: the loop's throughput.
void LocalCredentialPipelined(benchmark::State& state) {
    BenchApp app;
    const auto batch = static_cast<std::size_t>(state.range(0));
    std::vector<framework::headless::PendingInvoke> pending;
    for (auto _ : state) {
        pending.clear();
        for (std::size_t i = 0; i < batch; ++i) pending.push_back(app.backend().invoke("main", "local_credential"));
        for (auto& call : pending) {
            auto answer = call.wait();
            if (!answer || !*answer) state.SkipWithError("a call failed");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(LocalCredentialPipelined)->Arg(256)->UseRealTime();

// The reference for the pipelined calls: post to the loop and answer, nothing else.
void BarePostAndAnswerPipelined(benchmark::State& state) {
    BenchApp app;
    const auto batch = static_cast<std::size_t>(state.range(0));
    const std::string token(64, 'c');
    using Answer = framework::Result<framework::OrderedJson>;
    std::vector<std::shared_future<Answer>> pending;
    for (auto _ : state) {
        pending.clear();
        for (std::size_t i = 0; i < batch; ++i) {
            auto promise = std::make_shared<std::promise<Answer>>();
            pending.push_back(promise->get_future().share());
            app.backend().post([promise, &token] { promise->set_value(framework::OrderedJson(token)); });
        }
        for (auto& answer : pending) {
            if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !answer.get()) {
                state.SkipWithError("a call failed");
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BarePostAndAnswerPipelined)->Arg(256)->UseRealTime();

}  // namespace

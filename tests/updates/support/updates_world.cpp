#include "updates/support/updates_world.hpp"

#include <gtest/gtest.h>

#include "backend/support/app_world.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/plugins/updater.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"

namespace orlavo::testing {

UpdatesWorld::UpdatesWorld(UpdatesWorldOptions options)
    : backend_(std::make_shared<framework::headless::HeadlessBackend>()) {
    shell_ = std::make_shared<Shell>();
    shell_->instance = "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10";
    shell_->app_version = "0.3.3";
    shell_->language = "en";
    shell_->packaged = options.packaged;
    updates_ = std::make_shared<updates::Updates>("0.3.3");
    platform::Environment environment{platform::Environment::Map(options.environment.begin(), options.environment.end())};
    updates_->environment = [environment] { return environment; };
    updates_->ca_file = options.ca_file;
    updates_->max_package_bytes = options.max_package_bytes;
    updates_->restart = [restarts = restarts_](const framework::AppHandle&) -> framework::Result<void> {
        restarts->fetch_add(1);
        return {};
    };

    auto context = main::generated_context();
    context.plugins["updater"]["endpoints"] = options.endpoints;
    context.plugins["updater"]["pubkey"] = options.pubkey;
    framework::Builder builder;
    builder.backend(backend_)
        .handle_termination_signals(false)
        .shutdown_budget(std::chrono::seconds(5))
        .invoke_handler(main::invoke_handler)
        .plugin(std::make_shared<framework::OpenerPlugin>())
        .plugin(std::make_shared<framework::UpdaterPlugin>());
    auto built = builder.build(std::move(context));
    if (!built) {
        ADD_FAILURE() << "build failed: " << built.error();
        return;
    }
    app_.emplace(std::move(*built));
    handle_ = app_->handle();
    handle_.manage(shell_);
    handle_.manage(std::make_shared<backend::Runtime>());
    handle_.manage(updates_);
    if (options.telemetry) handle_.manage(options.telemetry);
    auto granted = handle_.authority().add_capability(backend_origin_capability(*shell_));
    EXPECT_TRUE(granted.has_value());
    loop_ = std::thread([this] {
        (void)app_->run();
        done_.store(true);
    });
    EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until([this] { return backend_->loop_running() || done_.load(); }));
    auto window = handle_.window_builder("main", kServicePage).build();
    EXPECT_TRUE(window.has_value());
    EXPECT_TRUE(backend_->sync().has_value());
}

UpdatesWorld::~UpdatesWorld() {
    if (!loop_.joinable()) return;
    handle_.exit(0);
    if (!framework::headless::HeadlessBackend::wait_until([this] { return done_.load(); }, std::chrono::seconds(30))) {
        ADD_FAILURE() << "the event loop did not end";
        loop_.detach();
        return;
    }
    loop_.join();
}

framework::Result<framework::OrderedJson> UpdatesWorld::call(const std::string& command) {
    return backend_->call_ordered("main", command, framework::Json::object(), std::chrono::seconds(30));
}

std::vector<framework::Json> UpdatesWorld::states() {
    (void)backend_->sync();
    std::vector<framework::Json> found;
    auto window = backend_->window("main");
    if (!window) return found;
    for (const auto& event : window->events) {
        if (event.event == updates::kStateEvent) found.push_back(event.payload);
    }
    return found;
}

}  // namespace orlavo::testing

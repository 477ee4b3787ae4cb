#include "framework/support/running_app.hpp"

#include <gtest/gtest.h>

namespace orlavo::framework::testing {

namespace {

std::string permission_suffix(std::string command) {
    for (char& c : command) {
        if (c == '_') c = '-';
    }
    return command;
}

}  // namespace

Context test_context(const std::vector<std::string>& commands) {
    Context context;
    context.product_name = "Orlavo";
    context.version = "0.3.3";
    context.identifier = "org.orlavo.desktop.test";
    context.package_name = "orlavo";
    for (const auto& command : commands) {
        context.permissions.push_back(Permission{"allow-" + permission_suffix(command), {command}, {}});
        context.permissions.push_back(Permission{"deny-" + permission_suffix(command), {}, {command}});
    }
    return context;
}

Capability backend_capability(const std::vector<std::string>& commands) {
    Capability capability;
    capability.identifier = "backend-origin";
    capability.windows = {"main", "overlay"};
    capability.remote_urls = {"http://127.0.0.1:18787/*"};
    capability.permissions = {std::string(kDefaultEventPermissionSet)};
    for (const auto& command : commands) capability.permissions.push_back("allow-" + permission_suffix(command));
    return capability;
}

RunningApp::RunningApp(Configure configure, headless::HeadlessOptions options)
    : backend_(std::make_shared<headless::HeadlessBackend>(std::move(options))) {
    Builder builder;
    builder.backend(backend_).handle_termination_signals(false).shutdown_budget(std::chrono::seconds(2));
    if (configure) configure(builder);
    auto built = builder.build(test_context());
    if (!built) {
        ADD_FAILURE() << "build failed: " << built.error();
        return;
    }
    app_.emplace(std::move(*built));
    handle_ = app_->handle();
    loop_ = std::thread([this, done = done_] {
        exit_code_ = app_->run();
        done->store(true);
    });
    if (!headless::HeadlessBackend::wait_until([this] { return backend_->loop_running() || done_->load(); })) {
        ADD_FAILURE() << "the event loop did not start";
    }
}

RunningApp::~RunningApp() {
    if (!loop_.joinable()) return;
    if (handle_) handle_.exit(0);
    if (!wait_exit(std::chrono::seconds(10))) {
        ADD_FAILURE() << "the event loop did not end";
        loop_.detach();  // nothing else can be done without hanging the test run
        return;
    }
}

std::optional<int> RunningApp::wait_exit(std::chrono::milliseconds timeout) {
    if (!loop_.joinable()) return exit_code_;
    if (!headless::HeadlessBackend::wait_until([this] { return done_->load(); }, timeout)) return std::nullopt;
    loop_.join();
    return exit_code_;
}

Window RunningApp::open_window(const std::string& label, const std::string& url) {
    auto built = handle_.window_builder(label, url).build();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
    EXPECT_TRUE(backend_->sync().has_value());
    return built ? *built : Window();
}

}  // namespace orlavo::framework::testing

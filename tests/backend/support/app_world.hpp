#pragma once
// An application on the headless backend with the real permission manifest, the dispatcher, Shell and the
// backend runtime registered, and the "backend-origin" capability granted, whose loop runs on a thread of
// its own so a test can act as a page. Header-only: the dispatcher's and the guard's tests live in
// another test binary. Every wait is bounded.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "backend/runtime.hpp"
#include "orlavo/config/commands.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "main/generated_context.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell.hpp"

namespace orlavo::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("orlavo-ctl-" + std::to_string(random()) + "-" +
                                                          std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline constexpr const char* kServicePage = "http://127.0.0.1:18787/index.html";
inline constexpr const char* kOverlayPage = "http://127.0.0.1:18787/overlay.html";
inline constexpr std::uint16_t kDevPort = 5173;

// The capability setup grants: the service's origin (and the development server's, when configured) in
// "main" and "overlay", with the default event permissions and every command's allow permission.
inline framework::Capability backend_origin_capability(const ShellLayout& layout) {
    framework::Capability capability;
    capability.identifier = "backend-origin";
    capability.windows = {"main", "overlay"};
    capability.remote_urls = {"http://127.0.0.1:" + std::to_string(layout.control_port) + "/*"};
    if (layout.dev_server_port) {
        capability.remote_urls.push_back("http://127.0.0.1:" + std::to_string(*layout.dev_server_port) + "/*");
    }
    capability.permissions = {std::string(framework::kDefaultEventPermissionSet)};
    for (auto permission : config::allow_permissions) capability.permissions.emplace_back(permission);
    return capability;
}

class AppWorld {
public:
    using Configure = std::function<void(framework::Builder&)>;

    explicit AppWorld(std::optional<std::uint16_t> dev_server_port = std::nullopt, Configure configure = {},
                      framework::headless::HeadlessOptions backend_options = {})
        : backend_(std::make_shared<framework::headless::HeadlessBackend>(std::move(backend_options))) {
        shell_ = std::make_shared<Shell>();
        shell_->dev_server_port = dev_server_port;
        shell_->instance = "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10";
        shell_->app_version = "0.3.3";
        shell_->language = "en";
        runtime_ = std::make_shared<backend::Runtime>();
        runtime_->token = std::string(64, 'a');

        framework::Builder builder;
        builder.backend(backend_)
            .handle_termination_signals(false)
            .shutdown_budget(std::chrono::seconds(2))
            .invoke_handler(main::invoke_handler);
        if (configure) configure(builder);
        auto built = builder.build(main::generated_context());
        if (!built) {
            ADD_FAILURE() << "build failed: " << built.error();
            return;
        }
        app_.emplace(std::move(*built));
        handle_ = app_->handle();
        handle_.manage(shell_);
        handle_.manage(runtime_);
        auto granted = handle_.authority().add_capability(backend_origin_capability(*shell_));
        EXPECT_TRUE(granted.has_value()) << (granted ? "" : granted.error());
        loop_ = std::thread([this] {
            exit_code_ = app_->run();
            done_.store(true);
        });
        EXPECT_TRUE(framework::headless::HeadlessBackend::wait_until(
            [this] { return backend_->loop_running() || done_.load(); }));
    }

    ~AppWorld() {
        if (!loop_.joinable()) return;
        handle_.exit(0);
        if (!framework::headless::HeadlessBackend::wait_until([this] { return done_.load(); },
                                                              std::chrono::seconds(10))) {
            ADD_FAILURE() << "the event loop did not end";
            loop_.detach();
            return;
        }
        loop_.join();
    }

    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    framework::headless::HeadlessBackend& backend() { return *backend_; }
    const framework::AppHandle& app() const { return handle_; }
    Shell& shell() { return *shell_; }
    backend::Runtime& runtime() { return *runtime_; }

    // Builds the window and waits until its first page load has been handled.
    framework::Window open_window(const std::string& label, const std::string& url) {
        auto built = handle_.window_builder(label, url).build();
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
        EXPECT_TRUE(backend_->sync().has_value());
        return built ? *built : framework::Window();
    }

    // The page in the window changed its URL (the webview reports this text from now on).
    void show(const std::string& label, const std::string& url) {
        auto shown = backend_->set_page_url(label, url);
        EXPECT_TRUE(shown.has_value()) << (shown ? "" : shown.error());
    }

    void set_language(std::string language) {
        std::lock_guard lock(shell_->language_mutex);
        shell_->language = std::move(language);
    }

private:
    std::shared_ptr<framework::headless::HeadlessBackend> backend_;
    std::shared_ptr<Shell> shell_;
    std::shared_ptr<backend::Runtime> runtime_;
    std::optional<framework::App> app_;
    framework::AppHandle handle_;
    std::thread loop_;
    std::atomic<bool> done_{false};
    int exit_code_ = -1;
};

}  // namespace orlavo::testing

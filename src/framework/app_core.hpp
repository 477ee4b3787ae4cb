#pragma once
// The application's shared core behind App, AppHandle, Window and TrayIcon. Internal to the framework.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/app.hpp"
#include "framework/backend.hpp"

namespace orlavo::framework::detail {

class AppCore;

struct WindowRecord final : WindowHost, std::enable_shared_from_this<WindowRecord> {
    std::string label;
    std::weak_ptr<AppCore> core;
    std::shared_ptr<NativeWindow> native;  // set once built; touched on the loop thread only
    std::atomic<bool> alive{false};

    std::mutex mutex;  // guards what follows
    NavigationFilter filter;
    PageLoadHandler page_load_handler;
    std::vector<WindowEventHandler> handlers;
    std::unordered_map<std::string, std::vector<PageListener>> listeners;  // event name -> page listeners
    std::uint64_t document = 0;  // the document the webview shows, as the backend counts them

    bool navigation_allowed(const std::string& url) override;
    void page_load(const PageLoadEvent& event) override;
    void document_committed(std::uint64_t committed) override;
    void window_event(WindowEvent& event) override;
    void close_requested() override;
    void destroyed() override;
    void page_invoke(std::string command, InvokeBody body, InvokeReply reply) override;

    void run_handlers(WindowEvent& event);
};

struct TrayRecord {
    std::string id;
    std::shared_ptr<NativeTray> native;  // loop thread only
    TrayMenuHandler on_menu;
};

class AppCore final : public BackendHost, public std::enable_shared_from_this<AppCore> {
public:
    AppCore();
    ~AppCore() override;

    // ---- set by the builder
    Context context;
    LaunchInfo launch;
    std::shared_ptr<Backend> backend;
    std::vector<std::shared_ptr<Plugin>> plugins;
    InvokeHandler invoke_handler;
    MenuEventHandler menu_handler;
    SetupHook setup_hook;
    RuntimeOptions runtime_options;
    bool handle_signals = true;
    std::chrono::milliseconds shutdown_budget{3000};
    StateRegistry states;
    std::unique_ptr<RuntimeAuthority> authority;
    std::shared_ptr<AsyncRuntime> runtime;

    AppHandle handle() { return AppHandle(shared_from_this()); }

    // ---- the loop
    bool on_loop_thread() const { return backend && backend->on_loop_thread(); }
    Result<void> post(std::function<void()> closure);
    Result<void> run_sync(std::function<void()> closure, std::chrono::milliseconds timeout);
    // Runs fn on the loop (in place when already there) and returns its result. When `timeout` passes and
    // `still_worth_waiting` says so (the loop has begun the work), waits up to `extension` more.
    template <class T>
    Result<T> on_loop(std::function<Result<T>()> fn, std::chrono::milliseconds timeout = kWindowCallTimeout,
                      const std::function<bool()>& still_worth_waiting = {},
                      std::chrono::milliseconds extension = std::chrono::milliseconds(0));

    int run(RunEventHandler handler);
    void request_exit(int code);
    // For an application that never ran (or has run): tells the plug-ins, drains the runtime and lets go
    // of handlers and states. Idempotent.
    void abandon();

    // ---- windows
    Result<Window> build_window(WindowOptions options);
    std::shared_ptr<WindowRecord> find_window(std::string_view label) const;
    std::vector<std::shared_ptr<WindowRecord>> live_windows() const;
    void forget_window(const WindowRecord& record);
    void close_window(const std::shared_ptr<WindowRecord>& record);  // loop thread

    // ---- commands and events
    void handle_invoke(const std::shared_ptr<WindowRecord>& record, std::string command, InvokeBody body,
                       InvokeReply reply);  // loop thread
    Result<void> emit(std::optional<std::string> target, std::string event, Json payload);

    // ---- tray
    Result<TrayIcon> build_tray(TrayIconOptions options, TrayMenuHandler handler);
    std::optional<TrayIcon> tray_by_id(std::string_view id);

    void menu_event(const MenuEvent& event) override;
    const Context* app_context() const override { return &context; }

    bool exiting() const { return exiting_.load(); }

private:
    void start_on_loop();
    void finish_exit();
    void emit_run_event(const RunEvent& event);
    void teardown();
    bool handle_event_command(const std::shared_ptr<WindowRecord>& record, const std::string& command,
                              const InvokeBody& body, const Responder& responder);
    void deliver(const std::shared_ptr<WindowRecord>& record, const std::string& event, const Json& payload);

    void finish_after_loop();

    RunEventHandler run_handler_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> exit_requested_{false};
    std::atomic<bool> exiting_{false};
    std::atomic<int> exit_code_{0};

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<WindowRecord>, std::less<>> windows_;  // reserved or alive

    std::mutex trays_mutex_;
    std::vector<std::shared_ptr<TrayRecord>> trays_;

    std::atomic<std::uint64_t> next_event_id_{1};
};

template <class T>
Result<T> AppCore::on_loop(std::function<Result<T>()> fn, std::chrono::milliseconds timeout,
                           const std::function<bool()>& still_worth_waiting, std::chrono::milliseconds extension) {
    if (on_loop_thread()) return fn();
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    // The closure holds the only reference to the promise: when the loop ends without running it, dropping
    // it breaks the promise and the wait below ends at once.
    auto posted = post([promise = std::move(promise), fn = std::move(fn)] { promise->set_value(fn()); });
    if (!posted) return std::unexpected(posted.error());
    if (future.wait_for(timeout) != std::future_status::ready &&
        !(still_worth_waiting && still_worth_waiting() && future.wait_for(extension) == std::future_status::ready)) {
        return std::unexpected("the event loop did not answer in time");
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::unexpected("the event loop ended before it answered");
    }
}

}  // namespace orlavo::framework::detail

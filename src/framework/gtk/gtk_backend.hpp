#pragma once
// The real backend: GTK 3 windows holding WebKitGTK webviews, on X11. This header does not include the
// toolkit, so tests and tools can drive the backend without seeing GTK.
//
// All webviews share one WebKitWebContext (one web process for the application's pages), serve the
// embedded pages under "orlavo://localhost/", get the framework's page-side object before their own
// initialisation scripts, and carry page calls through a script message handler.

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/backend.hpp"

struct _WebKitWebView;  // WebKitGTK's webview, opaque to the users of this header

namespace orlavo::framework::gtk {

inline constexpr std::chrono::milliseconds kGtkCallTimeout{10'000};

struct GtkBackendOptions {
    // The X display to open (also handed to WebKit's processes); none: $DISPLAY.
    std::optional<std::string> display;
    // Keep no website data (storage, cookies, caches) on disk.
    bool ephemeral = false;
};

class WebviewWindow;
class WebContext;

class GtkBackend final : public Backend, public std::enable_shared_from_this<GtkBackend> {
public:
    // Starts GTK on the X11 backend on the calling thread, which must be the thread that runs the loop.
    // An error when the display cannot be opened.
    static Result<std::shared_ptr<GtkBackend>> create(GtkBackendOptions options = {});
    ~GtkBackend() override;

    // ---- Backend
    std::string_view name() const override { return "gtk"; }
    void attach(BackendHost& host) override;
    void run_loop(const std::function<void()>& on_started) override;
    bool post(std::function<void()> task) override;
    void quit() override;
    bool on_loop_thread() const override;
    Result<std::shared_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                        std::shared_ptr<WindowHost> host) override;
    std::optional<Monitor> primary_monitor() override;
    std::vector<Monitor> monitors() override;
    Result<void> set_app_menu(const std::optional<Menu>& menu) override;
    Result<std::shared_ptr<NativeTray>> create_tray(const TrayIconOptions& options,
                                                    std::function<void(const MenuEvent&)> on_menu) override;
    void show_dialog(const MessageDialog& dialog, std::function<void(bool)> on_answer) override;
    Result<void> open_url(const std::string& url) override;
    Result<PointerState> pointer_state() override;

    // ---- for tests and tools; any thread (carried to the loop and bounded by the time-out)
    // Runs the script in the window's page and answers its completion value as JSON (a promise is
    // awaited); undefined answers null.
    Result<Json> evaluate(std::string label, std::string script,
                          std::chrono::milliseconds timeout = kGtkCallTimeout);
    // The webview's visible content as RGBA pixels.
    Result<Image> snapshot(std::string label, std::chrono::milliseconds timeout = kGtkCallTimeout);
    // The window's menu bar as GTK shows it: {"shown", "height", "webviewTop", "items": [...]}, where an item
    // is {"separator": true} or {"label" (without mnemonic marks), "accelerator" (GTK's name, "" for none),
    // "enabled", "children" (submenus)}; null while the window has no menu bar.
    Result<Json> menu_bar(std::string label, std::chrono::milliseconds timeout = kGtkCallTimeout);
    // Activates the menu bar's item reached through the shown labels (submenu titles, then the item), as a
    // click on it does.
    Result<void> activate_menu_item(std::string label, std::vector<std::string> path,
                                    std::chrono::milliseconds timeout = kGtkCallTimeout);
    // Queues a key press and release of the accelerator ("CmdOrCtrl+Shift+O") for the window as the
    // toolkit's own keyboard events, with the keyboard's key code; GTK handles them when the loop next turns,
    // as it handles typed keys (accelerators first, then the focused widget).
    Result<void> press_accelerator(std::string label, std::string accelerator,
                                   std::chrono::milliseconds timeout = kGtkCallTimeout);
    // The X display the backend is connected to (":99").
    std::string display_name() const;

    // ---- used by the backend's own windows (loop thread)
    BackendHost* host() const { return host_; }
    WebContext& web_context();  // made on first use
    WebContext* existing_web_context() { return web_context_.get(); }
    std::shared_ptr<WebviewWindow> find_window(std::string_view label) const;

private:
    explicit GtkBackend(GtkBackendOptions options);
    static int drain_queue(void* self);
    // The live webview of the window with the label, else null (WebKitWebView, kept opaque here).
    ::_WebKitWebView* web_view_of(const std::string& label) const;
    void run_queued_tasks();
    // Runs fn on the loop and waits for its answer (in place on the loop thread).
    template <class T>
    Result<T> on_loop(std::function<void(std::function<void(Result<T>)>)> fn, std::chrono::milliseconds timeout);

    GtkBackendOptions options_;
    BackendHost* host_ = nullptr;
    std::string display_name_;

    // the loop
    mutable std::mutex loop_mutex_;
    std::deque<std::function<void()>> queue_;
    unsigned drain_source_ = 0;  // the idle source that runs the queue, 0 when none is pending
    bool ended_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> quit_{false};
    std::thread::id loop_thread_;

    // loop thread only
    std::unique_ptr<WebContext> web_context_;
    std::vector<std::weak_ptr<WebviewWindow>> windows_;
};

Result<std::shared_ptr<Backend>> make_gtk_backend(GtkBackendOptions options);

}  // namespace orlavo::framework::gtk

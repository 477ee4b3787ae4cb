#pragma once
// The backend interface: what a windowing toolkit must provide for the framework. The headless backend
// implements it in-process; the GTK backend implements it with GTK, WebKitGTK and AppIndicator.
//
// Threading contract: the framework calls NativeWindow, NativeTray and every Backend method except post(),
// on_loop_thread() and run_loop() on the event-loop thread only, so backends need no locking for them.
// Backends call WindowHost and the BackendHost only on the event-loop thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/context.hpp"
#include "framework/menu.hpp"
#include "framework/plugins/dialog.hpp"
#include "framework/pointer_state.hpp"
#include "framework/types.hpp"
#include "framework/window_options.hpp"

namespace orlavo::framework {

// The payload of a page's call: normally a JSON value (an object of named arguments), or raw bytes.
struct InvokeBody {
    std::variant<Json, std::vector<std::uint8_t>> value = Json::object();

    InvokeBody() = default;
    InvokeBody(Json json) : value(std::move(json)) {}  // NOLINT: implicit on purpose
    static InvokeBody raw(std::vector<std::uint8_t> bytes) {
        InvokeBody body;
        body.value = std::move(bytes);
        return body;
    }
    bool is_raw() const { return std::holds_alternative<std::vector<std::uint8_t>>(value); }
    const Json* json() const { return std::get_if<Json>(&value); }
};

// A page's listener for one event: the id the framework gave it, the page's callback id and the document
// that registered it (the backend's count of the window's committed documents, WindowHost::document_committed).
struct PageListener {
    std::uint64_t event_id = 0;
    std::uint64_t handler_id = 0;
    std::uint64_t document = 0;
};

// The answer to a page's call: a JSON value, or an error text that the page's promise rejects with.
using InvokeReply = std::function<void(Result<OrderedJson>)>;

// What the framework keeps for each window; the backend reports the window's life to it.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // A navigation of the top frame is about to happen; false cancels it.
    virtual bool navigation_allowed(const std::string& url) = 0;
    virtual void page_load(const PageLoadEvent& event) = 0;
    // A new document of the top frame has replaced the old one (a load that never commits leaves the old
    // one in place). `document` counts the window's committed documents from 1.
    virtual void document_committed(std::uint64_t document) = 0;
    // Moves, resizes, focus changes and the like (not close requests or destruction).
    virtual void window_event(WindowEvent& event) = 0;
    // The user asked to close the window: the framework asks the handlers and destroys it unless prevented.
    virtual void close_requested() = 0;
    // The native window is gone (after NativeWindow::destroy or on the toolkit's own account).
    virtual void destroyed() = 0;
    // A page's command call through the bridge; reply exactly once, from any thread.
    virtual void page_invoke(std::string command, InvokeBody body, InvokeReply reply) = 0;
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<void> set_always_on_top(bool on) = 0;
    virtual Result<bool> is_always_on_top() = 0;
    virtual Result<void> set_position(const Position& position) = 0;
    virtual Result<void> set_size(const Size& size) = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<PhysicalPosition> inner_position() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<std::optional<Monitor>> current_monitor() = 0;
    virtual Result<std::string> url() = 0;
    virtual Result<void> navigate(const std::string& url) = 0;  // the framework has applied the filter
    virtual Result<void> eval(const std::string& script, const ScriptTrace& trace) = 0;
    virtual Result<void> start_dragging() = 0;
    virtual Result<void> set_ignore_cursor_events(bool ignore) = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
    virtual Result<void> set_menu(const std::optional<Menu>& menu) = 0;
    // An event sent to this window's page, with the page's listeners of that event (possibly none).
    virtual void deliver_event(const std::string& event, const Json& payload,
                               std::span<const PageListener> listeners) = 0;
    // Destroys the window at once; the backend then calls WindowHost::destroyed.
    virtual void destroy() = 0;
    // Starts a picture of the webview's visible region as PNG. `done` runs later, once, on the loop thread;
    // an error here means nothing started and `done` never runs.
    virtual Result<void> snapshot(SnapshotDone done) {
        (void)done;
        return std::unexpected(std::string("this backend takes no pictures of webviews"));
    }
};

class NativeTray {
public:
    virtual ~NativeTray() = default;
    virtual Result<void> set_menu(const std::optional<Menu>& menu) = 0;
    virtual Result<void> set_icon(const Image& icon) = 0;
    virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
};

// What the framework offers the backend.
class BackendHost {
public:
    virtual ~BackendHost() = default;
    // An item of the application menu or of a window's menu was chosen.
    virtual void menu_event(const MenuEvent& event) = 0;
    // The application's configuration (identity and embedded pages), fixed once the application is built;
    // null when the host has none.
    virtual const Context* app_context() const { return nullptr; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string_view name() const = 0;

    virtual void attach(BackendHost& host) = 0;
    // Runs the event loop on the calling thread until quit(); on_started runs first, on the loop.
    virtual void run_loop(const std::function<void()>& on_started) = 0;
    // Queues a task for the loop, from any thread; false once the loop has ended. Tasks queued before the
    // loop starts run when it starts; tasks still queued when it ends are destroyed without running.
    virtual bool post(std::function<void()> task) = 0;
    // Ends the loop after the current task.
    virtual void quit() = 0;
    virtual bool on_loop_thread() const = 0;

    virtual Result<std::shared_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                                std::shared_ptr<WindowHost> host) = 0;
    virtual std::optional<Monitor> primary_monitor() = 0;
    virtual std::vector<Monitor> monitors() = 0;
    virtual Result<void> set_app_menu(const std::optional<Menu>& menu) = 0;
    virtual Result<std::shared_ptr<NativeTray>> create_tray(const TrayIconOptions& options,
                                                            std::function<void(const MenuEvent&)> on_menu) = 0;
    // Shows a message dialog; on_answer runs on the loop with true for OK.
    virtual void show_dialog(const MessageDialog& dialog, std::function<void(bool)> on_answer) = 0;
    // Opens a URL with the desktop's handler.
    virtual Result<void> open_url(const std::string& url) = 0;
    // The left button and Alt as they are now, anywhere on the screen.
    virtual Result<PointerState> pointer_state() { return std::unexpected(std::string("the pointer cannot be read")); }
};

}  // namespace orlavo::framework

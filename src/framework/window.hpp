#pragma once
// A window with its webview, and the builder that makes one.
//
// Every operation may be called from any thread. On the event-loop thread it runs in place; elsewhere it
// is carried to the loop as one message and the caller waits for the answer (at most kWindowCallTimeout;
// an answer that cannot come because the loop has ended is an error at once).

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "framework/menu.hpp"
#include "framework/types.hpp"
#include "framework/window_options.hpp"

namespace orlavo::framework {

class AppHandle;
namespace detail {
class AppCore;
struct WindowRecord;
}  // namespace detail

inline constexpr std::chrono::milliseconds kWindowCallTimeout{10'000};
// How much longer a window build that the loop has begun is waited for. Giving up on it then would report a
// failure for a window that appears anyway; a first webview on a loaded machine can take several seconds.
inline constexpr std::chrono::milliseconds kWindowBuildTimeout{60'000};

std::string window_gone_error(std::string_view label);


class Window {
public:
    Window() = default;  // refers to no window: every operation fails
    Window(std::shared_ptr<detail::AppCore> core, std::shared_ptr<detail::WindowRecord> record);

    const std::string& label() const;
    bool exists() const;  // built and not yet destroyed

    Result<void> show() const;
    Result<void> hide() const;
    Result<void> set_focus() const;
    Result<void> minimize() const;
    Result<void> unminimize() const;
    // Asks to close: the window-event handlers hear close_requested and may prevent it; otherwise the
    // window is destroyed (and they hear destroyed). Returns once the request has been handled.
    Result<void> close() const;
    // Destroys the window without asking the handlers (they still hear destroyed).
    Result<void> destroy() const;
    Result<bool> is_visible() const;
    Result<void> set_always_on_top(bool on) const;
    Result<bool> is_always_on_top() const;
    Result<void> set_position(const Position& position) const;
    Result<void> set_size(const Size& size) const;
    Result<PhysicalPosition> outer_position() const;
    Result<PhysicalPosition> inner_position() const;
    Result<PhysicalSize> outer_size() const;
    Result<PhysicalSize> inner_size() const;
    Result<double> scale_factor() const;
    Result<std::optional<Monitor>> current_monitor() const;
    // The webview's current URL as text.
    Result<std::string> url() const;
    // Navigates the webview; the window's navigation filter applies (a refused navigation is an error).
    Result<void> navigate(const std::string& url) const;
    Result<void> eval(std::string script, ScriptTrace trace = {}) const;
    // Starts a native move of the window driven by the held mouse button.
    Result<void> start_dragging() const;
    Result<void> set_ignore_cursor_events(bool ignore) const;
    Result<void> set_title(std::string title) const;
    Result<void> set_menu(std::optional<Menu> menu) const;
    // Sends an event to this window's page.
    Result<void> emit(std::string_view event, const Json& payload) const;
    // Starts a picture of what the webview shows (PNG bytes); `done` runs later, once, on the event-loop
    // thread. An error means nothing started and `done` never runs.
    Result<void> snapshot(SnapshotDone done) const;
    // Adds a window-event handler (runs on the event-loop thread).
    void on_window_event(WindowEventHandler handler) const;

    AppHandle app() const;

private:
    std::shared_ptr<detail::AppCore> core_;
    std::shared_ptr<detail::WindowRecord> record_;
};

class WindowBuilder {
public:
    WindowBuilder(AppHandle app, std::string label, std::string url);

    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& position(double x, double y);
    WindowBuilder& center(bool on = true);
    WindowBuilder& decorations(bool on);
    WindowBuilder& resizable(bool on);
    WindowBuilder& visible(bool on);
    WindowBuilder& transparent(bool on);
    WindowBuilder& skip_taskbar(bool on);
    WindowBuilder& focused(bool on);
    WindowBuilder& focusable(bool on);
    WindowBuilder& always_on_top(bool on);
    WindowBuilder& visible_on_all_workspaces(bool on);
    WindowBuilder& shadow(bool on);
    WindowBuilder& user_agent(std::string agent);
    WindowBuilder& menu(Menu menu);
    WindowBuilder& background_color(Rgba color);          // the window's
    WindowBuilder& webview_background_color(Rgba color);  // the webview's
    WindowBuilder& initialization_script(std::string source, ScriptTrace trace = {});
    WindowBuilder& on_navigation(NavigationFilter filter);
    WindowBuilder& on_page_load(PageLoadHandler handler);
    WindowBuilder& on_window_event(WindowEventHandler handler);

    WindowOptions& options() { return options_; }

    // Errors: a label that is empty, holds other characters than letters, digits, "-", "/", ":" and "_",
    // or belongs to a window that exists; a URL that is neither http(s) nor the framework's scheme; the
    // backend's failure.
    Result<Window> build();

private:
    std::shared_ptr<detail::AppCore> core_;
    WindowOptions options_;
};

}  // namespace orlavo::framework

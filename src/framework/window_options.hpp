#pragma once
// What a window with a webview is built from, and the events it reports.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/menu.hpp"
#include "framework/types.hpp"
#include "util/url.hpp"

namespace orlavo::framework {

class Window;

// How a script appears in the headless trace: its text only when `show_text` is set (the caller vouches
// that it holds no secret), else its length and name.
struct ScriptTrace {
    std::string name;
    bool show_text = false;
};

// Runs in the top frame of every page the webview loads, at document start, before the page's scripts.
struct InitScript {
    std::string source;
    ScriptTrace trace;
};

struct PageLoadEvent {
    enum class Stage { started, finished };
    Stage stage = Stage::finished;
    std::string url;
};

struct WindowEvent {
    enum class Kind { resized, moved, close_requested, destroyed, focused, scale_factor_changed };

    Kind kind = Kind::moved;
    PhysicalSize size;          // resized
    PhysicalPosition position;  // moved
    bool focused = false;       // focused: gained (true) or lost (false)
    double scale_factor = 1.0;  // scale_factor_changed

    // Close requested only: keeps the window open.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

    static WindowEvent resized_to(PhysicalSize size);
    static WindowEvent moved_to(PhysicalPosition position);
    static WindowEvent close_request();
    static WindowEvent destroyed_event();
    static WindowEvent focus_changed(bool focused);

private:
    bool close_prevented_ = false;
};

// False cancels the navigation: the page stays where it is.
using NavigationFilter = std::function<bool(const util::Url&)>;
using PageLoadHandler = std::function<void(const Window&, const PageLoadEvent&)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;

struct WindowOptions {
    std::string label;
    std::string url;  // an http(s) URL, or app_page_url(...) for an embedded page
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalPosition> position;
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool visible = true;
    bool transparent = false;
    bool skip_taskbar = false;
    bool focused = true;
    bool focusable = true;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool shadow = true;
    std::optional<std::string> user_agent;
    std::optional<Rgba> background_color;          // the window's
    std::optional<Rgba> webview_background_color;  // the webview's
    std::vector<InitScript> init_scripts;
    std::optional<Menu> menu;  // the window's own menu bar
    NavigationFilter navigation_filter;
    PageLoadHandler on_page_load;
    WindowEventHandler on_window_event;
};

// The options as a JSON record (hooks appear as booleans; scripts as the trace rule allows; secret URL
// parameters hidden).
Json to_json(const WindowOptions& options);
// {"name", "length", and "text" only when the trace allows it}.
Json script_json(const std::string& source, const ScriptTrace& trace);

}  // namespace orlavo::framework

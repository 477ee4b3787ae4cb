#pragma once
// The desktop around the application in a test: a window manager (openbox) on the X server, so that
// keep-above, work areas and move/resize drags behave as on a user's desktop, and a view of the windows it
// manages as a task bar or pager sees them (_NET_CLIENT_LIST). Every wait is bounded.

#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

struct _XDisplay;

namespace orlavo::e2e {

struct ClientWindow {
    unsigned long id = 0;
    std::string title;
    int x = 0;  // the client area's top-left corner on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    std::vector<std::string> states;  // _NET_WM_STATE atom names
    bool has_state(const std::string& name) const;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Desktop {
public:
    explicit Desktop(std::string display);
    ~Desktop();  // ends the window manager and disconnects
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& failure() const { return failure_; }
    int window_manager_pid() const { return window_manager_ ? window_manager_->pid() : -1; }

    // Starts openbox and waits until it manages the screen (owns WM_S0 and names itself on the root).
    bool start_window_manager();
    // The managed windows, bottom to top.
    std::vector<ClientWindow> clients();
    // The first viewable managed window with this title.
    std::optional<ClientWindow> viewable(const std::string& title);
    // The window manager's work area (_NET_WORKAREA of the first desktop).
    std::optional<ScreenRect> work_area();
    // The window that has the focus according to the window manager (_NET_ACTIVE_WINDOW).
    unsigned long active_window();
    // One line per managed window, for failure messages.
    std::string describe();
    // The screen as a PNG file (ImageMagick's import).
    bool screenshot(const std::string& path) const;

private:
    std::string display_name_;
    _XDisplay* display_ = nullptr;
    std::optional<platform::ChildProcess> window_manager_;
    std::string failure_;
};

}  // namespace orlavo::e2e

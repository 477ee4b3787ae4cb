/*
 * Drives an X display for end-to-end tests: the constructor opens the connection,
 * start_window_manager spawns openbox and polls until it manages the screen, and the queries read
 * EWMH properties from the root window and from each managed client. long_property and
 * window_title wrap XGetWindowProperty and free whatever Xlib hands back. clients() is the one
 * listing that viewable() and describe() build on. Each property query returns an empty result
 * when the display could not be opened, and failure_ then holds the reason.
 */
#ifdef ORLAVO_HAVE_GTK
#include "e2e/support/desktop.hpp"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orlavo::e2e {

namespace {

using namespace std::chrono_literals;

// A property of 32-bit items (windows, atoms, cardinals), as Xlib hands them back (in longs).
std::vector<unsigned long> long_property(Display* display, Window window, const char* name, Atom type) {
    Atom property = XInternAtom(display, name, False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // At most 4096 items are read from offset 0, and the property is not deleted. Format 32
    // arrives as an array of longs even where long is 64 bits, so the items are copied as unsigned
    // long. A missing property or any other format leaves the result empty.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::string window_title(Display* display, Window window) {
    Atom property = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8) {
        // For format 8, count is in bytes, so the title is taken by length rather than by a
        // terminating zero.
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    // The legacy WM_NAME is read only when the UTF-8 _NET_WM_NAME gave nothing.
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Windows that vanish between the listing and a question raise X errors; they are simply skipped.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool ClientWindow::has_state(const std::string& name) const {
    return std::ranges::find(states, name) != states.end();
}

Desktop::Desktop(std::string display) : display_name_(std::move(display)) {
    display_ = XOpenDisplay(display_name_.c_str());
    if (display_ == nullptr) failure_ = "cannot connect to the X server " + display_name_;
    // The handler is process-wide and is installed even when the connection failed. With it, a
    // request on a vanished window returns a failing status instead of reaching Xlib's default
    // handler, which ends the process.
    XSetErrorHandler(ignore_x_errors);
}

Desktop::~Desktop() {
    if (window_manager_) (void)window_manager_->kill_within(2s);
    if (display_ != nullptr) XCloseDisplay(display_);
}

bool Desktop::start_window_manager() {
    if (display_ == nullptr) return false;
    platform::SpawnOptions options;
    options.program = "openbox";
    options.search_path = true;
    options.arguments = {"--sm-disable"};
    // The environment is replaced, not extended: only these four variables reach openbox, and HOME
    // points nowhere.
    options.environment = std::map<std::string, std::string>{
        {"DISPLAY", display_name_}, {"PATH", "/usr/bin:/bin"}, {"HOME", "/nonexistent"}, {"LANG", "C.UTF-8"}};
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::null_device;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) {
        failure_ = "cannot start openbox (scripts/install-deps.sh installs it): " + child.error().message();
        return false;
    }
    window_manager_.emplace(std::move(*child));
    const Window root = DefaultRootWindow(display_);
    // For screen 0 this is WM_S0, the ICCCM selection a window manager owns while it manages that
    // screen.
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display_));
    const Atom owner = XInternAtom(display_, selection.c_str(), False);
    // Polls every 20 ms for up to 20 s. All three signs must hold at once, so queries made after a
    // true return already find the check window and the work area.
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        if (XGetSelectionOwner(display_, owner) != None &&
            !long_property(display_, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() &&
            !long_property(display_, root, "_NET_WORKAREA", XA_CARDINAL).empty()) {
            return true;
        }
        auto status = window_manager_->try_wait();
        // A status from try_wait means openbox has already exited; that fails at once instead of
        // waiting out the deadline.
        if (status && *status) {
            failure_ = "openbox ended at once";
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    failure_ = "openbox did not take over the screen";
    return false;
}

std::vector<ClientWindow> Desktop::clients() {
    std::vector<ClientWindow> found;
    if (display_ == nullptr) return found;
    const Window root = DefaultRootWindow(display_);
    for (unsigned long id : long_property(display_, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        XWindowAttributes attributes{};
        // A window destroyed since the list was read fails here and is skipped; the error handler
        // keeps that failure from ending the process.
        if (XGetWindowAttributes(display_, id, &attributes) == 0) continue;
        ClientWindow window;
        window.id = id;
        window.title = window_title(display_, id);
        window.width = attributes.width;
        window.height = attributes.height;
        window.viewable = attributes.map_state == IsViewable;
        Window child = 0;
        // Translating the window's origin to root coordinates gives the client area's place on
        // screen, however deeply the window manager has reparented it.
        XTranslateCoordinates(display_, id, root, 0, 0, &window.x, &window.y, &child);
        for (unsigned long atom : long_property(display_, id, "_NET_WM_STATE", XA_ATOM)) {
            // Each state atom is turned into its name, such as _NET_WM_STATE_ABOVE, so tests
            // compare strings; an atom whose name cannot be fetched is dropped.
            if (char* name = XGetAtomName(display_, atom)) {
                window.states.emplace_back(name);
                XFree(name);
            }
        }
        found.push_back(std::move(window));
    }
    return found;
}

std::optional<ClientWindow> Desktop::viewable(const std::string& title) {
    for (auto& window : clients()) {
        // The title must match exactly. An unmapped window with that title is passed over, and
        // among several matches the first in list order wins.
        if (window.viewable && window.title == title) return window;
    }
    return std::nullopt;
}

std::optional<ScreenRect> Desktop::work_area() {
    if (display_ == nullptr) return std::nullopt;
    auto values = long_property(display_, DefaultRootWindow(display_), "_NET_WORKAREA", XA_CARDINAL);
    // _NET_WORKAREA holds four cardinals per desktop; only the first four are used, the x, y,
    // width and height of desktop 0.
    if (values.size() < 4) return std::nullopt;
    return ScreenRect{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                      static_cast<int>(values[3])};
}

unsigned long Desktop::active_window() {
    if (display_ == nullptr) return 0;
    auto values = long_property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return values.empty() ? 0 : values.front();
}

std::string Desktop::describe() {
    std::ostringstream text;
    for (const auto& window : clients()) {
        // Gives lines such as 0x1a00003 "Main" 640x480+10+20 viewable _NET_WM_STATE_ABOVE.
        // std::dec is restored after the id so that the sizes print in decimal.
        text << "0x" << std::hex << window.id << std::dec << " \"" << window.title << "\" " << window.width << "x"
             << window.height << "+" << window.x << "+" << window.y << (window.viewable ? " viewable" : " unmapped");
        for (const auto& state : window.states) text << " " << state;
        text << "\n";
    }
    return text.str();
}

bool Desktop::screenshot(const std::string& path) const {
    platform::SpawnOptions options;
    options.program = "import";
    options.search_path = true;
    options.arguments = {"-display", display_name_, "-window", "root", path};
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::null_device;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return false;
    // Unless wait_for yields an exit status within 30 s, import is killed and the call fails.
    // Otherwise only exit code 0 counts as a screenshot.
    auto status = child->wait_for(30s);
    if (!status || !*status) {
        (void)child->kill();
        return false;
    }
    return (*status)->code == 0;
}

}  // namespace orlavo::e2e
#endif  // ORLAVO_HAVE_GTK

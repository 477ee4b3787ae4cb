#pragma once
// A test's own connection to an X server: a known desktop colour under a compositing manager, keyboard
// input as the server's own (XTest) events, and screen grabs read back as pixels. Every wait is bounded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

struct _XDisplay;

namespace orlavo::testing {

struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Pixel&) const = default;
};

// A grab of the whole screen, row by row from the top.
struct ScreenGrab {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    std::optional<Pixel> at(int x, int y) const;
};

// What the program (searched in PATH) prints on standard output; none when it cannot start or does not end
// with code 0 within 30 s.
std::optional<std::string> program_output(const std::string& program, std::vector<std::string> args);

class XSession {
public:
    // Connects to the display (":N"); `failure()` says why when it cannot.
    explicit XSession(const std::string& display);
    ~XSession();  // stops the compositing manager and disconnects
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& failure() const { return failure_; }

    // Paints the desktop (the root window) in one colour and publishes it as the desktop's background
    // picture, which a compositing manager draws under the windows.
    bool paint_desktop(Pixel colour);
    // Starts xcompmgr on the display and waits until it owns the screen's compositing-manager selection.
    bool start_compositing_manager();
    // Gives the window the keyboard focus and presses the keys down in order, then lets them go in reverse
    // ("Control_L", "Shift_L", "o").
    bool press_keys(unsigned long window, const std::vector<std::string>& keysyms);
    // The pointer, as the server's own events: moved to a place on the screen, the left button pressed or
    // released where it is.
    bool move_pointer(int x, int y);
    bool left_button(bool down);
    // Asks the window to close as its close button does (WM_DELETE_WINDOW).
    bool request_close(unsigned long window);
    // The screen as ImageMagick's import grabs it.
    std::optional<ScreenGrab> grab() const;

private:
    std::string display_name_;
    _XDisplay* display_ = nullptr;
    unsigned long desktop_picture_ = 0;
    std::optional<platform::ChildProcess> compositor_;
    std::string failure_;
};

}  // namespace orlavo::testing

#ifdef ORLAVO_HAVE_GTK
#include "launch/support/x_session.hpp"

#include <array>
#include <chrono>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orlavo::testing {

using namespace std::chrono_literals;

std::optional<std::string> program_output(const std::string& program, std::vector<std::string> args) {
    platform::SpawnOptions options;
    options.program = program;
    options.search_path = true;
    options.arguments = std::move(args);
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::pipe;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return std::nullopt;
    std::string text;
    if (auto out = child->take_stdout()) {
        std::array<char, 65536> buffer{};
        while (true) {
            auto got = out->read_some(buffer);
            if (!got || *got == 0) break;
            text.append(buffer.data(), *got);
        }
    }
    auto status = child->wait_for(30s);
    if (!status || !*status || (*status)->code != 0) return std::nullopt;
    return text;
}

std::optional<Pixel> ScreenGrab::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

XSession::XSession(const std::string& display) : display_name_(display) {
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) failure_ = "cannot connect to the X server " + display;
}

XSession::~XSession() {
    if (compositor_) (void)compositor_->kill();
    if (display_ != nullptr) XCloseDisplay(display_);
}

bool XSession::paint_desktop(Pixel colour) {
    if (display_ == nullptr) return false;
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    const unsigned long value = (static_cast<unsigned long>(colour.r) << 16) |
                                (static_cast<unsigned long>(colour.g) << 8) | colour.b;
    // A small tile of the colour: the root's background and, under _XROOTPMAP_ID, the compositing manager's.
    Pixmap tile = XCreatePixmap(display_, root, 8, 8, static_cast<unsigned>(DefaultDepth(display_, screen)));
    GC gc = XCreateGC(display_, tile, 0, nullptr);
    XSetForeground(display_, gc, value);
    XFillRectangle(display_, tile, gc, 0, 0, 8, 8);
    XFreeGC(display_, gc);
    XSetWindowBackgroundPixmap(display_, root, tile);
    XClearWindow(display_, root);
    Atom property = XInternAtom(display_, "_XROOTPMAP_ID", False);
    XChangeProperty(display_, root, property, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&tile), 1);
    desktop_picture_ = tile;  // kept while this connection lives
    XSync(display_, False);
    return true;
}

bool XSession::start_compositing_manager() {
    if (display_ == nullptr) return false;
    platform::SpawnOptions options;
    options.program = "xcompmgr";
    options.search_path = true;
    options.arguments = {"-d", display_name_};
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::null_device;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) {
        failure_ = "cannot start xcompmgr (scripts/install-deps.sh installs it): " + child.error().message();
        return false;
    }
    compositor_.emplace(std::move(*child));
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    Atom owner_atom = XInternAtom(display_, selection.c_str(), False);
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (XGetSelectionOwner(display_, owner_atom) != None) return true;
        std::this_thread::sleep_for(20ms);
    }
    failure_ = "xcompmgr did not take the compositing-manager selection";
    return false;
}

bool XSession::press_keys(unsigned long window, const std::vector<std::string>& keysyms) {
    if (display_ == nullptr) return false;
    std::vector<KeyCode> codes;
    for (const auto& name : keysyms) {
        KeySym sym = XStringToKeysym(name.c_str());
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0) return false;
        codes.push_back(code);
    }
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    for (KeyCode code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XSession::move_pointer(int x, int y) {
    if (display_ == nullptr) return false;
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XSession::left_button(bool down) {
    if (display_ == nullptr) return false;
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XSession::request_close(unsigned long window) {
    if (display_ == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
    XSync(display_, False);
    return sent;
}

std::optional<ScreenGrab> XSession::grab() const {
    // ImageMagick writes the grab as a binary PPM ("P6 <width> <height> 255" and RGB bytes) on its output.
    auto output = program_output("import", {"-display", display_name_, "-window", "root", "-depth", "8", "ppm:-"});
    if (!output) return std::nullopt;
    const std::string& bytes = *output;
    std::istringstream header(bytes);
    std::string magic;
    int width = 0, height = 0, max = 0;
    header >> magic >> width >> height >> max;
    if (magic != "P6" || width <= 0 || height <= 0 || max != 255) return std::nullopt;
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;  // one blank after the header
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes.size() < start + count * 3) return std::nullopt;
    ScreenGrab grab{width, height, {}};
    grab.pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + start + i * 3);
        grab.pixels.push_back(Pixel{p[0], p[1], p[2]});
    }
    return grab;
}

}  // namespace orlavo::testing
#endif  // ORLAVO_HAVE_GTK

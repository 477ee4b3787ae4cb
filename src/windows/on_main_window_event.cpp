#include "windows/main_window.hpp"

#include "oauth/finish_attempt.hpp"

namespace orlavo::windows {

void on_main_window_event(const framework::Window& window, framework::WindowEvent& event) {
    using Kind = framework::WindowEvent::Kind;
    if (event.kind == Kind::close_requested) {
        // The application lives on in the tray; only quitting ends it.
        event.prevent_close();
        (void)window.hide();
    } else if (event.kind == Kind::destroyed) {
        oauth::finish_attempt(window.app());
    }
}

}  // namespace orlavo::windows

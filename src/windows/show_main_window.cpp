/*
 * Brings back the main window by showing, unminimizing and focusing it in turn, each failure
 * dropped; without that window it does nothing.
 */
#include "windows/main_window.hpp"

namespace orlavo::windows {

void show_main_window(const framework::AppHandle& app) {
    auto window = app.get_window(kMainLabel);
    if (!window) return;
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
}

}  // namespace orlavo::windows

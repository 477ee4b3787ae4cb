/*
 * Handles the main interface's ready call. The origin check comes first, then a once-per-launch
 * switch on Shell.ui_ready that shows "main", closes "splash" and records "app_ready".
 */
#include "main/startup_ready.hpp"

#include "main/shell.hpp"
#include "telemetry/capture.hpp"

namespace orlavo::main {

framework::Result<void> startup_ready(const OriginGuard& check_origin, const framework::AppHandle& app) {
    if (!check_origin(OriginScope::main_window)) return {};
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    // exchange returns the old value, so only the one call that flips it from false goes on, even
    // under races.
    if ((*shell)->ui_ready.exchange(true)) return {};

    if (!(*shell)->start_hidden) {
        if (auto main_window = app.get_window("main")) {
            (void)main_window->show();
            (void)main_window->set_focus();
        }
    }
    if (auto splash = app.get_window("splash")) (void)splash->close();
    if (auto service = app.try_state<telemetry::Telemetry>()) telemetry::capture(*service, "app_ready");
    return {};
}

}  // namespace orlavo::main

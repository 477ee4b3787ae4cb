/*
 * Sleeps the start-up delay on the runtime's clock, or on the system clock without a runtime, then
 * reports the "window" start-up failure if the interface has not said it is ready.
 */
#include "backend/startup_watchdog.hpp"

#include "backend/runtime.hpp"
#include "backend/startup_messages.hpp"
#include "main/shell.hpp"
#include "main/startup_failure.hpp"
#include "main/ui_language.hpp"

namespace orlavo::backend {

void startup_watchdog(framework::AppHandle app) {
    if (!app) return;
    auto runtime = app.try_state<Runtime>();
    platform::Clock& clock = runtime ? *runtime->clock : platform::system_clock();
    // The runtime itself is not held across the long sleep.
    runtime.reset();
    clock.sleep_for(kStartupWatchdogDelay);

    // The application may have ended meanwhile and let go of its states.
    auto shell = app.try_state<Shell>();
    if (!shell || shell->ui_ready.load()) return;
    main::fail_startup(app, interface_not_ready_message(main::ui_is_english(*shell)), "window");
}

}  // namespace orlavo::backend

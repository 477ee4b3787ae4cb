#pragma once
// The main interface reports that it has finished loading: once per launch the main window appears, the
// splash window goes and "app_ready" is recorded.

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::main {

// Only the main interface is heard, and only its first call of the launch acts (Shell.ui_ready goes from
// false to true exactly once, also when calls race): "main" is shown and focused unless the launch was a
// start at log-in, "splash" is closed, and the usage event "app_ready" is recorded. Window failures are
// ignored. The page always gets null; only a missing Shell is an error.
framework::Result<void> startup_ready(const OriginGuard& check_origin, const framework::AppHandle& app);

}  // namespace orlavo::main

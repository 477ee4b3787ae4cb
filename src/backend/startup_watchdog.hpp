#pragma once
// The start-up watchdog: reports an interface that never said it was ready.

#include <chrono>

#include "framework/app.hpp"

namespace orlavo::backend {

inline constexpr std::chrono::seconds kStartupWatchdogDelay{60};

// Thread body: after 60 s (of the runtime's clock) reports the start-up failure "window" when the pages
// have not called startup_ready by then, in the language chosen at that moment.
void startup_watchdog(framework::AppHandle app);

}  // namespace orlavo::backend

#pragma once
// The rebuild rule: the native menu is replaced only when its key changed or a rebuild was asked for, and
// the icon's image only when the in-meeting state flipped.

#include <chrono>

#include "framework/app.hpp"
#include "tray/tray.hpp"

namespace orlavo::tray {

// Whole minutes from `started_at` to `now`: 0 when now is earlier (or before the epoch).
std::uint64_t minutes_since(std::uint64_t started_at, platform::Clock::WallTime now);

// Rebuilds the menu of the icon "tray" when the rule says so. Never on the event-loop thread: setting the
// menu waits for the loop.
void rebuild_menu(const framework::AppHandle& app);

}  // namespace orlavo::tray

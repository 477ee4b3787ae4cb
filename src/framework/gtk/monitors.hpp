#pragma once
// GDK monitors as the framework's Monitor records (physical pixels: GDK's logical values times the scale).

#include <optional>
#include <vector>

#include <gdk/gdk.h>

#include "framework/types.hpp"

namespace orlavo::framework::gtk {

Monitor to_monitor(GdkMonitor* monitor, int index);
// The primary monitor, else the first one; none when the display has no monitor.
std::optional<Monitor> primary_monitor_of(GdkDisplay* display);
std::vector<Monitor> monitors_of(GdkDisplay* display);

}  // namespace orlavo::framework::gtk

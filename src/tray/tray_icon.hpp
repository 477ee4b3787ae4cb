#pragma once
// The tray icon "tray" and its menu's events.

#include "framework/app.hpp"

namespace orlavo::tray {

// Builds the icon with the idle picture and no menu (the first rebuild attaches it); its menu opens on
// either click and its events go to on_menu_event. The framework's error when it cannot be built.
framework::Result<void> create_tray_icon(const framework::AppHandle& app);

// Event-loop thread; never blocks: requests run on worker threads.
void on_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event);

}  // namespace orlavo::tray

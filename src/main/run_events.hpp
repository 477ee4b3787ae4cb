#pragma once
// The application-wide handlers that start-up installs: the run-event handler, which puts the process in order
// at exit, and the menu-event handler for the application menu's overlay item.

#include "framework/app.hpp"

namespace orlavo::main {

inline constexpr std::string_view kOverlayToggleItem = "overlay-toggle";

// On the exit event: ends a sign-in attempt, stops the service, installs a held update (printing
// "[updater] <error>" when that fails) followed by a bounded telemetry flush, and last stops the telemetry's
// send lane (its sends cancelled, its threads joined within a bound). Other events are ignored.
void on_run_event(const framework::AppHandle& app, const framework::RunEvent& event);

// "overlay-toggle" toggles the overlay; every other id is left to its own handler.
void on_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event);

}  // namespace orlavo::main

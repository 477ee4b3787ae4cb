#pragma once
// The one way a launch that cannot come up tells the user, standard error and telemetry. The process is not
// ended: the tray keeps working and the user quits from there.

#include <string_view>

#include "framework/app.hpp"

namespace orlavo::main {

// Writes "[desktop] <area>: <title>: <message>" to standard error, records the error event "startup_failed"
// {area: "desktop", stage: area} and the usage event "app_startup_failed" {stage: area}, hides (does not close)
// the window "splash" when there is one, and shows the error dialog without waiting for it. The hide and the
// dialog run on the event loop, so any thread may call this. Needs Shell and telemetry::Telemetry registered.
void report_startup_failure(const framework::AppHandle& app, std::string_view title, std::string_view message,
                            std::string_view area);

// report_startup_failure with the title "Orlavo cannot start" / "Orlavo no puede iniciar" in the user's language.
void fail_startup(const framework::AppHandle& app, std::string_view message, std::string_view area);

}  // namespace orlavo::main

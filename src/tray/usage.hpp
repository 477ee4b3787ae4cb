#pragma once
// The tray's usage event "tray_action".

#include "framework/app.hpp"
#include "telemetry/properties.hpp"

namespace orlavo::tray {

// Records "tray_action" with the properties when telemetry is registered; never blocks.
void record_action(const framework::AppHandle& app, const telemetry::Properties& properties);

}  // namespace orlavo::tray

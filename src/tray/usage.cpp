/*
 * Sends "tray_action" usage events through telemetry and does nothing when telemetry is not
 * registered.
 */
#include "tray/usage.hpp"

#include "telemetry/capture.hpp"

namespace orlavo::tray {

void record_action(const framework::AppHandle& app, const telemetry::Properties& properties) {
    if (auto telemetry = app.try_state<telemetry::Telemetry>()) telemetry::capture(*telemetry, "tray_action", properties);
}

}  // namespace orlavo::tray

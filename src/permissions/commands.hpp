#pragma once
// The microphone permission commands of the main interface. Each runs the origin guard first (main window
// only) and knows the one kind "microphone" (the JSON string, exactly); any other kind, or none, gets
// "Permiso no disponible en este sistema." / "Permission not available on this system.".

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::permissions {

// The kind's name and its settings panel, or the unavailable text in the language asked for.
struct SettingsPage {
    std::string kind;
    std::string panel;
};
framework::Result<SettingsPage> settings_uri(const std::optional<framework::Json>& kind, bool english);

// The status word of a kind name: "unknown" for any name but "microphone".
std::string microphone_status(const framework::AppHandle& app, std::string_view kind);

// Records "permission_result" with "stage" = the kind name and "reason", when telemetry is registered.
void track_result(const framework::AppHandle& app, std::string_view stage, std::string_view reason);

// The status word (no telemetry). Runs on the blocking pool: the privacy switch is read through a child
// process that a hung settings service can hold for its whole bound.
framework::Result<std::string> permission_status(const main::OriginGuard& check_origin,
                                                 const framework::AppHandle& app,
                                                 const std::optional<framework::Json>& kind);

// {"status": "granted"} when access is granted (asked once, then once more on a blocking worker); else opens
// the privacy panel and answers {"opened": true, "status": <second status>}, or the opener's error.
framework::Result<framework::Json> request_permission(const main::OriginGuard& check_origin,
                                                      const framework::AppHandle& app,
                                                      const std::optional<framework::Json>& kind);

// Opens the kind's privacy panel: null, or the opener's error.
framework::Result<void> open_privacy_settings(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                              const std::optional<framework::Json>& kind);

}  // namespace orlavo::permissions

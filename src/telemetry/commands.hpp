#pragma once
// The bodies of the telemetry commands that pages call. The dispatcher runs each with an origin guard bound
// to the calling webview; every body calls it first, with the scope that the body admits.

#include <expected>
#include <string>

#include "util/json.hpp"

#include "main/origin_guard.hpp"
#include "main/shell.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::telemetry {

using main::OriginGuard;

// The consent record in its fixed key order ({"usage", "errors", "anonymousId"[, "account"]}), so the answer
// must be written as this ordered value, not re-sorted. Main window only.
std::expected<nlohmann::ordered_json, std::string> telemetry_get_consent(const OriginGuard& check_origin,
                                                                         Telemetry& telemetry);

// "value" as the call gave it (null when absent): an object with the booleans "usage" and "errors". Answers
// the new record, "Invalid preferences." / "Preferencias inválidas." for any other value, or the write's
// error text unchanged. Main window only.
std::expected<nlohmann::ordered_json, std::string> telemetry_set_consent(const OriginGuard& check_origin,
                                                                         Telemetry& telemetry, const Shell& shell,
                                                                         const nlohmann::json& value);

// The overlay page's uncaught script error: records "overlay_script_error" {area: "overlay"}. Always
// answers null, a refused caller too, who records nothing. Overlay window only.
nlohmann::json telemetry_overlay_error(const OriginGuard& check_origin, Telemetry& telemetry);

}  // namespace orlavo::telemetry

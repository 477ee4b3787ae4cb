/*
 * Implements the telemetry commands that pages call. Each first asks the bound origin guard to
 * admit its scope; set and get return the guard's error unchanged when it refuses. Setting consent
 * validates the value, then replaces the record through update_consent while keeping the identity
 * fields.
 */
#include "telemetry/commands.hpp"

#include "main/ui_language.hpp"
#include "telemetry/errors.hpp"

namespace orlavo::telemetry {

using main::OriginScope;

std::expected<nlohmann::ordered_json, std::string> telemetry_get_consent(const OriginGuard& check_origin,
                                                                         Telemetry& telemetry) {
    if (auto admitted = check_origin(OriginScope::main_window); !admitted) return std::unexpected(admitted.error());
    return settings_json(consent_snapshot(telemetry));
}

std::expected<nlohmann::ordered_json, std::string> telemetry_set_consent(const OriginGuard& check_origin,
                                                                         Telemetry& telemetry, const Shell& shell,
                                                                         const nlohmann::json& value) {
    if (auto admitted = check_origin(OriginScope::main_window); !admitted) return std::unexpected(admitted.error());
    // Both lookups run only on objects. A non-object leaves both at end, and the check below then
    // rejects it.
    auto usage = value.is_object() ? value.find("usage") : value.end();
    auto errors = value.is_object() ? value.find("errors") : value.end();
    if (!value.is_object() || usage == value.end() || !usage->is_boolean() || errors == value.end() ||
        !errors->is_boolean()) {
        return std::unexpected(main::ui_is_english(shell) ? "Invalid preferences." : "Preferencias inválidas.");
    }
    // The whole new record is built from the current one inside update_consent. An anonymous id is
    // created only when none exists yet, and the account is carried over unchanged.
    auto saved = update_consent(telemetry, [&](const Settings& current) {
        Settings wanted;
        wanted.usage = usage->get<bool>();
        wanted.errors = errors->get<bool>();
        wanted.anonymousId = current.anonymousId.empty() ? new_anonymous_id(telemetry) : current.anonymousId;
        wanted.account = current.account;
        return wanted;
    });
    if (!saved) return std::unexpected(saved.error());
    return settings_json(*saved);
}

nlohmann::json telemetry_overlay_error(const OriginGuard& check_origin, Telemetry& telemetry) {
    if (check_origin(OriginScope::overlay)) capture_error(telemetry, "overlay_script_error", {{"area", "overlay"}});
    return nullptr;
}

}  // namespace orlavo::telemetry

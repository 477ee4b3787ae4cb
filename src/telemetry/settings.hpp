#pragma once
// The consent record kept in "telemetry.json" and returned by the consent commands.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace orlavo::telemetry {

struct Settings {
    std::string anonymousId;             // hyphenated version-4 UUID; empty when no valid record exists
    std::optional<std::string> account;  // the signed-in account the identity belongs to
    bool usage = false;
    bool errors = false;

    bool operator==(const Settings&) const = default;
};

// {"usage", "errors", "anonymousId"[, "account"]} in that order.
nlohmann::ordered_json settings_json(const Settings& settings);

// The compact JSON text of settings_json: no white space, no trailing newline.
std::string serialize_settings(const Settings& settings);

// The record stored in "telemetry.json", or nullopt when the text is not a valid record: "usage" and "errors"
// booleans, "anonymousId" a 36-character version-4 RFC 4122 UUID (either case). An "account" that is not a UUID
// text is dropped.
std::optional<Settings> parse_settings(std::string_view text);


// Creates the parent folders and writes the record atomically; the error text of the failing step otherwise.
std::expected<void, std::string> save_settings(const std::filesystem::path& path, const Settings& settings);

// True for a 36-character hyphenated UUID of version 4 and the RFC 4122 variant, in either letter case.
bool is_anonymous_id(std::string_view text);

}  // namespace orlavo::telemetry

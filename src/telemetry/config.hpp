#pragma once
// Where usage events and error reports go: "telemetry-config.json" in the service's folder, with the
// environment taking precedence.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

#include "platform/environment.hpp"

namespace orlavo::telemetry {

// The analytics provider's published default host and the prefix of its project keys.
inline constexpr std::string_view default_posthog_host = "https://us.i.posthog.com";
inline constexpr std::string_view posthog_key_prefix = "phc_";

// Where error reports are posted, derived from a DSN that passed every check.
struct ErrorTarget {
    std::string dsn;
    std::string public_key;    // the DSN's user name
    std::string envelope_url;  // "https://" host [":" port] path-prefix "/api/" project "/envelope/"
};

// The parsed configuration file: JSON null when the file does not exist (only the environment counts),
// or nullopt when it exists but cannot be read or parsed (nothing counts, not even the environment).
std::optional<nlohmann::json> read_config(const std::filesystem::path& path);

// The environment variable when set, valid UTF-8 and non-empty; else the config's member when it is a
// non-empty string; else nothing.
std::optional<std::string> config_value(const platform::Environment& environment, std::string_view variable,
                                        std::string_view member, const nlohmann::json& config);

// The DSN when it is an https URL with a user name and no password; else empty.
std::string accepted_dsn(std::string_view dsn);

// The key when it begins with the provider's project-key prefix; else empty.
std::string accepted_posthog_key(std::string_view key);

// The envelope address of a DSN: https, a user name, no password, a host, and a path whose last "/" is
// followed by the decimal project id.
std::optional<ErrorTarget> error_target_from_dsn(std::string_view dsn);

}  // namespace orlavo::telemetry

#pragma once
// The environment the speech service is started with. Release builds build it from nothing, so nothing of the
// application's own environment reaches the service unless it is named here; development builds start from a
// copy of the application's environment.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/cloud_config.hpp"
#include "backend/env_map.hpp"
#include "platform/environment.hpp"

namespace orlavo::backend {

// What a start decides before it builds the environment.
struct ServiceEnvironmentInputs {
    bool packaged = true;  // false in development builds
    bool staging = false;
    std::filesystem::path backend_dir;
    std::filesystem::path data_dir;  // Shell.service_data_dir
    std::optional<std::string> account_id;
    std::string instance;
    std::string app_version;
    std::string telemetry_config;  // the telemetry settings path while that record is stored, else empty
    std::string sentry_dsn;
    std::string posthog_key;
    std::string posthog_host;
    std::string token;
    std::uint16_t control_port = 0;
    std::uint16_t ws_port = 0;
    CloudConfig cloud;
};

// The search path a release build gives the service.
inline constexpr std::string_view kServiceSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The whole environment of the service: by build kind first, then the sixteen variables every build sets,
// which replace inherited values of the same names (even with empty values). `snapshot` is the application's
// environment at the start; a development build passes its entries on as the bytes they are.
EnvMap service_environment(const ServiceEnvironmentInputs& inputs, const platform::Environment& snapshot);

// The temporary folder ($TMPDIR, else "/tmp") as text, without any "/" or "\" at its end.
std::string temp_folder_text(const platform::Environment& snapshot);

// A variable's value; empty when it is absent or not valid UTF-8.
std::string environment_text(const platform::Environment& snapshot, std::string_view name);

}  // namespace orlavo::backend

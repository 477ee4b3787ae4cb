#pragma once
// The cloud authentication service's address and publishable key: the environment first, then the
// backend folder's "cloud-config.json".

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/json.hpp"

#include "platform/environment.hpp"

namespace orlavo::backend {

struct CloudConfig {
    std::string url;
    std::string publishable_key;
    bool operator==(const CloudConfig&) const = default;
};

// url: SUPABASE_URL, VITE_SUPABASE_URL, then the file's "url"; key: SUPABASE_PUBLISHABLE_KEY,
// VITE_SUPABASE_PUBLISHABLE_KEY, then "publishableKey". A file that cannot be found (or whose metadata
// cannot be read) counts as no file; a file that exists but cannot be read as UTF-8 or parsed as JSON is
// an error with the reader's or parser's description, even when the environment gives both values.
std::expected<CloudConfig, std::string> read_cloud_config(const std::filesystem::path& backend_dir,
                                                          const platform::Environment& environment);

// The first of the two variables that is set and not empty; else the configuration's member when the
// configuration is an object and the member a non-empty string; else "".
std::string cloud_config_value(const platform::Environment& environment, std::string_view first_name,
                               std::string_view second_name, const nlohmann::json& config,
                               std::string_view member);

}  // namespace orlavo::backend

/*
 * Reads the optional "cloud-config.json" and then resolves each of the two settings with
 * cloud_config_value. The environment wins over the file, and the file only when it holds a
 * non-empty string.
 */
#include "backend/cloud_config.hpp"

#include "platform/files.hpp"
#include "util/utf8.hpp"

namespace orlavo::backend {

std::expected<CloudConfig, std::string> read_cloud_config(const std::filesystem::path& backend_dir,
                                                          const platform::Environment& environment) {
    auto path = backend_dir / "cloud-config.json";
    nlohmann::json config;
    // With no file, config stays JSON null, which cloud_config_value skips, so only the
    // environment or "" remains.
    if (platform::file_info(path)) {
        auto text = platform::read_file(path);
        if (!text) return std::unexpected(text.error().message());
        // Checked before parsing, so a file with bad bytes fails with this text rather than the
        // parser's.
        if (!util::is_valid_utf8(*text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
        try {
            config = nlohmann::json::parse(*text);
        } catch (const nlohmann::json::exception& error) {
            return std::unexpected(std::string(error.what()));
        }
    }
    CloudConfig result;
    result.url = cloud_config_value(environment, "SUPABASE_URL", "VITE_SUPABASE_URL", config, "url");
    result.publishable_key = cloud_config_value(environment, "SUPABASE_PUBLISHABLE_KEY",
                                                "VITE_SUPABASE_PUBLISHABLE_KEY", config, "publishableKey");
    return result;
}

std::string cloud_config_value(const platform::Environment& environment, std::string_view first_name,
                               std::string_view second_name, const nlohmann::json& config,
                               std::string_view member) {
    // For example, with SUPABASE_URL set but empty and VITE_SUPABASE_URL set to "x", the result is
    // "x", because empty values are passed over.
    for (auto name : {first_name, second_name}) {
        if (auto value = environment.get_non_empty(name)) return std::string(*value);
    }
    // A file whose top level is not an object, such as an array, gives no values but is not an
    // error.
    if (config.is_object()) {
        auto it = config.find(member);
        if (it != config.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            return it->get<std::string>();
        }
    }
    return "";
}

}  // namespace orlavo::backend

/*
 * Reads and validates the telemetry configuration. read_config tells a missing file apart from an
 * unreadable one, and config_value lets the environment override a JSON member. The accepted_*
 * functions and error_target_from_dsn reduce a DSN or key that fails their checks to empty or
 * nullopt.
 */
#include "telemetry/config.hpp"

#include <algorithm>

#include "platform/files.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace orlavo::telemetry {

namespace {

bool is_https_with_user(const util::Url& url) {
    return url.scheme == "https" && !url.username.empty() && url.password.empty();
}

}  // namespace

std::optional<nlohmann::json> read_config(const std::filesystem::path& path) {
    // Any failure of file_info is treated as absence, giving JSON null rather than nullopt.
    if (!platform::file_info(path)) return nlohmann::json();
    auto text = platform::read_file(path);
    if (!text || !util::is_valid_utf8(*text)) return std::nullopt;
    // Parses without exceptions. A syntax error yields a discarded value, which becomes nullopt.
    nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::optional<std::string> config_value(const platform::Environment& environment, std::string_view variable,
                                        std::string_view member, const nlohmann::json& config) {
    // An environment value that is not valid UTF-8 is skipped, and the config member is tried
    // instead.
    if (auto value = environment.get_non_empty(variable); value && util::is_valid_utf8(*value)) {
        return std::string(*value);
    }
    if (config.is_object()) {
        auto found = config.find(member);
        if (found != config.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
            return found->get<std::string>();
        }
    }
    return std::nullopt;
}

std::string accepted_dsn(std::string_view dsn) {
    auto url = util::parse_url(dsn);
    return url && is_https_with_user(*url) ? std::string(dsn) : std::string();
}

std::string accepted_posthog_key(std::string_view key) {
    return key.starts_with(posthog_key_prefix) ? std::string(key) : std::string();
}

std::optional<ErrorTarget> error_target_from_dsn(std::string_view dsn) {
    auto url = util::parse_url(dsn);
    if (!url || !is_https_with_user(*url) || !url->host || url->host->empty() || url->opaque_path) {
        return std::nullopt;
    }
    // The project id is the text after the last slash. For example, path "/sub/42" gives project
    // "42" and path prefix "/sub".
    auto slash = url->path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string_view project = std::string_view(url->path).substr(slash + 1);
    if (project.empty() || !std::ranges::all_of(project, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    ErrorTarget target;
    target.dsn = std::string(dsn);
    target.public_key = url->username;
    target.envelope_url = "https://" + *url->host;
    if (url->port) target.envelope_url += ":" + std::to_string(*url->port);
    target.envelope_url += url->path.substr(0, slash);
    target.envelope_url += "/api/";
    target.envelope_url += project;
    target.envelope_url += "/envelope/";
    return target;
}

}  // namespace orlavo::telemetry

/*
 * Converts the consent record to and from JSON text and stores it on disk. settings_json fixes the
 * key order, serialize_settings makes compact text of it, and save_settings creates the private
 * parent folder before writing that text atomically. parse_settings is the strict reverse: it
 * refuses a record with a missing or wrongly typed required field.
 */
#include "telemetry/settings.hpp"

#include "auth/is_uuid.hpp"
#include "main/write_file_atomically.hpp"
#include "platform/files.hpp"
#include "util/uuid.hpp"

namespace orlavo::telemetry {

bool is_anonymous_id(std::string_view text) {
    // Both must hold: exactly 36 characters and is_uuid_v4 of the text.
    return text.size() == 36 && util::is_uuid_v4(text);
}

nlohmann::ordered_json settings_json(const Settings& settings) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["usage"] = settings.usage;
    record["errors"] = settings.errors;
    record["anonymousId"] = settings.anonymousId;
    // An absent account writes no key at all, not null, so parse_settings reads it back as
    // nullopt.
    if (settings.account) record["account"] = *settings.account;
    return record;
}

std::string serialize_settings(const Settings& settings) {
    // Invalid UTF-8 in a string comes out as U+FFFD instead of stopping the write.
    return settings_json(settings).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Settings> parse_settings(std::string_view text) {
    // With allow_exceptions false, bad text gives a discarded value instead of throwing, and
    // is_object is false for it, so it is refused below.
    nlohmann::json stored = nlohmann::json::parse(text, nullptr, false);
    if (!stored.is_object()) return std::nullopt;
    auto usage = stored.find("usage");
    auto errors = stored.find("errors");
    auto id = stored.find("anonymousId");
    if (usage == stored.end() || !usage->is_boolean() || errors == stored.end() || !errors->is_boolean() ||
        id == stored.end() || !id->is_string() || !is_anonymous_id(id->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    Settings settings;
    settings.usage = usage->get<bool>();
    settings.errors = errors->get<bool>();
    settings.anonymousId = id->get<std::string>();
    auto account = stored.find("account");
    // A bad or non-string account is dropped while the rest of the record is kept, unlike the
    // three required fields, which refuse the whole record.
    if (account != stored.end() && account->is_string() && auth::is_uuid(account->get_ref<const std::string&>())) {
        settings.account = account->get<std::string>();
    }
    return settings;
}

std::expected<void, std::string> save_settings(const std::filesystem::path& path, const Settings& settings) {
    // A bare file name has no parent, so no folder is created and only the write can fail.
    if (path.has_parent_path()) {
        if (auto created = platform::create_private_folder(path.parent_path()); !created) {
            return std::unexpected(created.error().message());
        }
    }
    if (auto written = main::write_file_atomically(path, serialize_settings(settings)); !written) {
        return std::unexpected(written.error().message());
    }
    return {};
}

}  // namespace orlavo::telemetry

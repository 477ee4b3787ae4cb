/*
 * Builds the error event as JSON, wraps it in the line-based envelope for the error-report
 * service, and forms the authorisation header value for that post. build_exception_event fills the
 * event from the release, a clock and a random source, and adds one stack frame only when a crash
 * location is given. make_envelope serialises the event compactly and reads its event_id back for
 * the envelope header, so it expects an event shaped by build_exception_event.
 */
#include "telemetry/error_event.hpp"

#include <algorithm>
#include <chrono>

#include "telemetry/ids.hpp"

namespace orlavo::telemetry {

namespace {

// A name holding any other byte, such as a space or a non-ASCII byte, makes crash_file_name answer
// "unknown".
bool is_file_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// Seconds since 1970 with the fraction of the second to 100 ns; 0 before 1970.
double unix_timestamp(platform::Clock::WallTime now) {
    auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (since_epoch < 0) return 0.0;
    // Whole nanoseconds are split into seconds and 100 ns ticks: 5'123'456'789 ns gives 5 s and
    // 1'234'567 ticks, so 5.1234567.
    auto seconds = since_epoch / 1'000'000'000;
    auto ticks = (since_epoch % 1'000'000'000) / 100;
    return static_cast<double>(seconds) + static_cast<double>(ticks) / 1e7;
}

// Writes no indentation and keeps non-ASCII as UTF-8. Invalid UTF-8 is replaced with U+FFFD
// instead of throwing, so odd property text cannot abort the send.
std::string compact(const auto& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string crash_file_name(std::string_view path) {
    auto separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // The name must be longer than the extension: "/src/net/socket.cpp" gives "socket.cpp", while
    // ".cpp" alone or "vector" gives "unknown".
    bool own_source = name.size() > source_file_extension.size() && name.ends_with(source_file_extension) &&
                      std::ranges::all_of(name, is_file_name_char);
    return own_source ? std::string(name) : std::string("unknown");
}

nlohmann::json build_exception_event(const ReleaseInfo& release, std::string_view name,
                                     const Properties& properties, const std::optional<CrashLocation>& crash,
                                     platform::Clock& clock, platform::RandomSource& random) {
    nlohmann::json event = nlohmann::json::object();
    event["environment"] = release.environment;
    event["event_id"] = random_event_id(random);
    event["level"] = "error";
    // A name that is_event_token rejects is never sent; the generic message takes its place.
    event["message"] = is_event_token(name) ? "ov_" + std::string(name) : std::string("ov_main_exception");
    event["platform"] = "native";
    event["release"] = release.version;
    nlohmann::json tags = nlohmann::json::object();
    for (auto& [key, value] : filter_properties(properties)) tags[key] = std::move(value);
    event["tags"] = std::move(tags);
    event["timestamp"] = unix_timestamp(clock.wall_now());
    if (crash) {
        nlohmann::json frame = {{"colno", crash->column},
                                {"filename", crash_file_name(crash->file)},
                                {"function", "unknown"},
                                {"lineno", crash->line}};
        nlohmann::json exception = {{"stacktrace", {{"frames", nlohmann::json::array({frame})}}},
                                    {"type", "Error"},
                                    {"value", "Unhandled desktop panic"}};
        event["exception"] = {{"values", nlohmann::json::array({exception})}};
    }
    return event;
}

std::string make_envelope(std::string_view dsn, const nlohmann::json& event) {
    std::string payload = compact(event);
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    header["dsn"] = std::string(dsn);
    auto id = event.find("event_id");
    // The header repeats the event's id; a missing or non-string id becomes an empty string.
    header["event_id"] = id != event.end() && id->is_string() ? id->get<std::string>() : std::string();
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    // The length is the byte size of the very text appended below, so both must come from the same
    // compact dump.
    item["length"] = payload.size();
    item["type"] = "event";
    return compact(header) + "\n" + compact(item) + "\n" + payload + "\n";
}

std::string sentry_auth_header(std::string_view public_key, std::string_view version) {
    std::string value = "Sentry sentry_version=7, sentry_key=";
    value += public_key;
    value += ", sentry_client=orlavo-desktop/";
    value += version;
    return value;
}

}  // namespace orlavo::telemetry

#pragma once
// The error event and the envelope that carries it to the error-report service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

#include "platform/clock.hpp"
#include "platform/random.hpp"
#include "telemetry/config.hpp"
#include "telemetry/properties.hpp"
#include "telemetry/release.hpp"

namespace orlavo::telemetry {

// Where a crash happened. Only the bare name of one of the program's own source files ever leaves the
// machine; every other path becomes "unknown".
struct CrashLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// The extension that marks the program's own source files in crash locations.
inline constexpr std::string_view source_file_extension = ".cpp";

// The last path component when it is a non-empty name followed by source_file_extension and made only of
// ASCII letters, digits, "-", "." and "_"; "unknown" otherwise.
std::string crash_file_name(std::string_view path);

// {"environment", "event_id", ["exception",] "level", "message", "platform", "release", "tags", "timestamp"};
// "exception" only with a crash location. The object is a key-ordered map, so it serialises in byte order.
nlohmann::json build_exception_event(const ReleaseInfo& release, std::string_view name,
                                     const Properties& properties,
                                     const std::optional<CrashLocation>& crash = std::nullopt,
                                     platform::Clock& clock = platform::system_clock(),
                                     platform::RandomSource& random = platform::system_random());

// The three envelope lines, each ended by "\n": header {"dsn", "event_id"}, item header {"length", "type"},
// and the event's compact JSON text.
std::string make_envelope(std::string_view dsn, const nlohmann::json& event);

// "Sentry sentry_version=7, sentry_key=<key>, sentry_client=orlavo-desktop/<version>".
std::string sentry_auth_header(std::string_view public_key, std::string_view version);

}  // namespace orlavo::telemetry

#pragma once
// The session commands of the main window's page. Each runs as a task, calls the origin guard first
// (main window only) and answers a JSON value or a user text; failures of the key, the file or the cipher
// are recorded as "session_store_failed" with their stage. No session text, key or nonce is ever logged or
// recorded.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/store.hpp"
#include "main/origin_guard.hpp"
#include "main/shell.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::auth {

using CommandResult = std::expected<nlohmann::json, std::string>;

// Where a command records and in which language it answers; telemetry may be absent. A store that is not
// registered fails every command after the guard has admitted the caller.
struct CommandContext {
    const main::OriginGuard& check_origin;
    Store* store = nullptr;
    const Shell& shell;
    telemetry::Telemetry* telemetry = nullptr;
};

inline constexpr std::size_t kMaxSessionBytes = 65'536;

// The saved session as a JSON string, null when none is saved.
CommandResult auth_read(const CommandContext& context);
// `value` as the call gave it (none when absent or null): a string of at most 65,536 bytes. Null on success.
CommandResult auth_write(const CommandContext& context, const std::optional<nlohmann::json>& value);
// Deletes the saved session (a missing one included); the key stays. Null on success.
CommandResult auth_clear(const CommandContext& context);

// Records "session_store_failed" {area: "auth", stage}.
void track_store_failure(telemetry::Telemetry* telemetry, std::string_view stage);
// Records the tag when there is one, then answers the user text for an unavailable store.
std::string storage_unavailable(const CommandContext& context, std::optional<std::string_view> tag);

}  // namespace orlavo::auth

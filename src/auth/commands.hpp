#pragma once
// The session commands of the main window's page. Each runs as a task, calls the origin guard first
// (main window only) and answers a JSON value or a user text; failures of the key, the file or the cipher
// are recorded as "session_store_failed" with their stage. No session text, key or nonce is ever logged or
// recorded.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

#include "auth/store.hpp"
#include "main/origin_guard.hpp"
#include "main/shell.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::auth {

using CommandResult = std::expected<nlohmann::json, std::string>;
// Takes a command's answer; called once, on the command's task or later on the session key's thread.
using Reply = std::function<void(CommandResult)>;

// What a command acts on and answers with once its caller is admitted: the store (none when it is not
// registered), Shell for the language at the moment a text is made, and telemetry when it is registered.
// Held by a command that waits for its key.
struct SessionScope {
    std::shared_ptr<Store> store;
    std::shared_ptr<const Shell> shell;
    std::shared_ptr<telemetry::Telemetry> telemetry;
};

// A store that is not registered fails every command after the guard has admitted the caller.
struct CommandContext {
    const main::OriginGuard& check_origin;
    SessionScope scope;
};

inline constexpr std::size_t kMaxSessionBytes = 65'536;

// The saved session as a JSON string, null when none is saved. A key that is not cached yet is asked of the
// holder on the store's key lane, which then answers; the calling task does not wait for it.
void auth_read(const CommandContext& context, Reply reply);
// `value` as the call gave it (none when absent or null): a string of at most 65,536 bytes. Null on success.
// Waits for its key as auth_read does.
void auth_write(const CommandContext& context, const std::optional<nlohmann::json>& value, Reply reply);
// Deletes the saved session (a missing one included); the key stays. Null on success.
CommandResult auth_clear(const CommandContext& context);

// Records "session_store_failed" {area: "auth", stage}.
void track_store_failure(telemetry::Telemetry* telemetry, std::string_view stage);
// Records the tag when there is one, then answers the user text for an unavailable store.
std::string storage_unavailable(const SessionScope& scope, std::optional<std::string_view> tag);

}  // namespace orlavo::auth

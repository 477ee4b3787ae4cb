#pragma once
// Ending a sign-in attempt: from the callback server (its result), from oauth_open (a failed bind or
// browser start), from oauth_cancel, at exit and when the main window goes (no result). Any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/app.hpp"
#include "oauth/oauth.hpp"

namespace orlavo::oauth {

// Ends the current attempt when there is one and, with must_match, when its id is `attempt_id`; otherwise
// does nothing (a late result of an attempt that has ended is dropped). The attempt's cancel flag is set.
// A result is recorded in telemetry ("success" for a code; "timeout", or "bad_callback" when
// bad_callback_seen, for the time-out; "listener_failed"), then, while a window "main" exists, becomes the
// pending outcome under a fresh id and is sent to "main" as "oauth-callback".
void finish_attempt(const framework::AppHandle& app, bool must_match, std::uint64_t attempt_id,
                    std::optional<AttemptResult> result, bool bad_callback_seen);

// Ends whatever attempt is current, without an outcome: cancel, exit, the main window destroyed.
void finish_attempt(const framework::AppHandle& app);

// Records "oauth_step" {reason}, and unless the reason is "success" the error event "oauth_failed"
// {area: "auth", reason}.
void track_step(const framework::AppHandle& app, std::string_view reason);

// Waits at most `timeout` for the callback server threads to end (at exit, after the attempt has ended).
bool wait_for_servers(const framework::AppHandle& app, std::chrono::milliseconds timeout);

}  // namespace orlavo::oauth

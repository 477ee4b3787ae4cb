/*
 * Ends sign-in attempts and publishes their results. finish_attempt frees the attempt slot under
 * attempt_mutex and sets the attempt's shared cancel flag. Only when a result is given does it go
 * on to telemetry through track_step and, while the main window exists, store a PendingOutcome
 * under pending_mutex and emit it to the page. wait_for_servers forwards to the thread count kept
 * in OAuth.
 */
#include "oauth/finish_attempt.hpp"

#include <array>
#include <cstddef>

#include "oauth/outcome.hpp"
#include "platform/random.hpp"
#include "telemetry/capture.hpp"
#include "telemetry/errors.hpp"
#include "util/uuid.hpp"

namespace orlavo::oauth {

namespace {

// Sixteen random bytes formatted as a version-4 UUID; each outcome gets its own id, which
// oauth_consumed compares against.
std::string new_outcome_id() {
    std::array<std::uint8_t, 16> bytes{};
    platform::system_random().fill(std::as_writable_bytes(std::span(bytes)));
    return util::format_uuid_v4(bytes);
}

// The telemetry reason of a result; none for the provider's own errors.
std::optional<std::string_view> step_reason(const AttemptResult& result, bool bad_callback_seen) {
    if (result.kind == ResultKind::code) return "success";
    // A time-out after a rejected callback is reported as bad_callback; provider errors such as
    // access_denied fall through to nullopt and are not tracked.
    if (result.text == kErrorTimeout) return bad_callback_seen ? "bad_callback" : "timeout";
    if (result.text == kErrorListenerFailed) return kErrorListenerFailed;
    return std::nullopt;
}

}  // namespace

void finish_attempt(const framework::AppHandle& app, bool must_match, std::uint64_t attempt_id,
                    std::optional<AttemptResult> result, bool bad_callback_seen) {
    auto state = app.try_state<OAuth>();
    if (!state) return;
    {
        std::lock_guard lock(state->attempt_mutex);
        if (!state->attempt || (must_match && state->attempt->id != attempt_id)) return;
        // The flag is set while the lock is still held, so a new attempt can only register after
        // the old server has been told to stop.
        state->attempt->cancel->exchange(true);
        state->attempt.reset();
    }
    if (!result) return;

    if (auto reason = step_reason(*result, bad_callback_seen)) track_step(app, *reason);
    // Without a main window the result is tracked but neither stored nor sent.
    if (!app.get_window("main")) return;

    PendingOutcome outcome{std::move(*result), new_outcome_id()};
    // The payload is built before the lock and emitted after it is released, keeping the rule of
    // no lock while talking to the page.
    auto payload = framework::Json::parse(write_outcome_json(outcome));
    {
        std::lock_guard lock(state->pending_mutex);
        state->pending = std::move(outcome);
    }
    (void)app.emit_to("main", "oauth-callback", payload);
}

void finish_attempt(const framework::AppHandle& app) { finish_attempt(app, false, 0, std::nullopt, false); }

void track_step(const framework::AppHandle& app, std::string_view reason) {
    auto telemetry = app.try_state<telemetry::Telemetry>();
    if (!telemetry) return;
    telemetry::capture(*telemetry, "oauth_step", {{"reason", std::string(reason)}});
    if (reason != "success") {
        telemetry::capture_error(*telemetry, "oauth_failed", {{"area", "auth"}, {"reason", std::string(reason)}});
    }
}

bool wait_for_servers(const framework::AppHandle& app, std::chrono::milliseconds timeout) {
    auto state = app.try_state<OAuth>();
    return !state || state->wait_for_servers(timeout);
}

}  // namespace orlavo::oauth

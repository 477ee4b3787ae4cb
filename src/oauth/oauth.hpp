#pragma once
// The sign-in state, registered empty at launch: the current attempt, the outcome the page has not yet
// confirmed, and the accounting of the callback server threads.
//
// Locks are taken in the order attempt_mutex, then pending_mutex, and never held while talking to the
// network or the page.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace orlavo::oauth {

enum class ResultKind : std::uint8_t { code, error };

// What an attempt ended with: the authorization code, or one of the error texts below.
struct AttemptResult {
    ResultKind kind = ResultKind::error;
    std::string text;
    bool operator==(const AttemptResult&) const = default;
};

inline constexpr std::string_view kErrorTimeout = "timeout";
inline constexpr std::string_view kErrorListenerFailed = "listener_failed";
inline constexpr std::string_view kErrorAccessDenied = "access_denied";
inline constexpr std::string_view kErrorOauthFailed = "oauth_failed";

// An outcome waiting for the page's confirmation; `id` is a fresh version-4 UUID, not the attempt id.
struct PendingOutcome {
    AttemptResult result;
    std::string id;
    bool operator==(const PendingOutcome&) const = default;
};

struct Attempt {
    // Set once when the attempt ends, never cleared; the attempt's server thread holds it too.
    std::shared_ptr<std::atomic<bool>> cancel;
    std::uint64_t id = 0;
};

struct OAuth {
    std::mutex pending_mutex;  // guards pending
    std::optional<PendingOutcome> pending;

    std::mutex attempt_mutex;  // guards attempt
    std::optional<Attempt> attempt;

    std::atomic<std::uint64_t> next_attempt_id{0};

    // The clock the server threads measure their limits on; tests hand in a manual one.
    platform::Clock* clock = &platform::system_clock();

    // Server threads are detached; each one counts itself here so that exit and tests can wait for them.
    void server_started();
    void server_ended();
    // True when no server thread runs any more within `timeout`.
    bool wait_for_servers(std::chrono::milliseconds timeout);

private:
    std::mutex servers_mutex_;
    std::condition_variable servers_done_;
    int running_servers_ = 0;
};

}  // namespace orlavo::oauth

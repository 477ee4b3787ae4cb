/*
 * Runs one OAuth attempt's loopback server on its own thread. callback_server_thread builds a
 * Server and runs it, then releases the listener, the cancel flag and the app handle before
 * telling OAuth the server ended. Server::run alternates accept polls with checks of the cancel
 * flag and the attempt limit. serve reads one head with read_request_head, answers it and decides
 * whether to stop. A valid callback or a stale attempt stops the loop; other requests get an error
 * answer and listening goes on.
 */
#include "oauth/callback_server.hpp"

#include <array>
#include <optional>
#include <system_error>

#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "oauth/callback_request.hpp"
#include "oauth/callback_response.hpp"
#include "oauth/finish_attempt.hpp"
#include "oauth/oauth.hpp"

namespace orlavo::oauth {

namespace {

using platform::Clock;

// Reads wait this long at a time, so that the flag and the limits are looked at while a client is silent.
constexpr std::chrono::milliseconds kReadPoll{50};
// A write timeout, so a client that never reads cannot block the server on send.
constexpr std::chrono::seconds kWriteLimit{5};

bool attempt_limit_passed(Clock& clock, Clock::SteadyTime start) {
    // Elapsed time is floored to whole seconds before comparing, so 4.9 s counts as 4 s.
    return std::chrono::floor<std::chrono::seconds>(clock.steady_now() - start) >= kAttemptLimit;
}

bool is_current(OAuth& state, std::uint64_t attempt_id) {
    std::lock_guard lock(state.attempt_mutex);
    // The id must match, so a newer attempt makes this server stale.
    return state.attempt && state.attempt->id == attempt_id;
}

bool answer_in_english(const framework::AppHandle& app) {
    auto shell = app.try_state<Shell>();
    // Without a Shell the page is English.
    return !shell || main::ui_is_english(*shell);
}

class Server {
public:
    Server(framework::AppHandle app, OAuth& state, platform::TcpListener& listener, const std::atomic<bool>& cancel,
           std::uint64_t attempt_id, std::string nonce)
        : app_(std::move(app)), state_(state), listener_(listener), cancel_(cancel), attempt_id_(attempt_id),
          nonce_(std::move(nonce)), clock_(*state.clock), start_(clock_.steady_now()) {}

    void run() {
        // A cancel before the first accept ends without calling finish.
        if (cancel_.load()) return;
        for (;;) {
            if (attempt_limit_passed(clock_, start_)) return finish(AttemptResult{ResultKind::error, std::string(kErrorTimeout)});
            // accept waits up to kIdlePoll. A timeout is the normal idle case and only leads to
            // the checks again.
            auto connection = listener_.accept(kIdlePoll);
            if (connection) {
                if (serve(*connection)) return;
            } else if (connection.error() != std::errc::timed_out) {
                // Any other accept error ends the attempt with kErrorListenerFailed.
                return finish(AttemptResult{ResultKind::error, std::string(kErrorListenerFailed)});
            }
            if (cancel_.load()) return;
        }
    }

private:
    // Every finish of this server passes whether a callback-shaped request was seen.
    void finish(AttemptResult result) { finish_attempt(app_, true, attempt_id_, std::move(result), bad_callback_seen_); }

    std::uint16_t port() const {
        auto shell = app_.try_state<Shell>();
        // The fixed port number is used only when Shell is absent.
        return shell ? shell->oauth_port : std::uint16_t{18788};
    }

    // Answers one connection; true when the server stops after it.
    bool serve(platform::TcpStream& connection) {
        (void)connection.set_write_timeout(kWriteLimit);
        auto head = read_request_head(connection, clock_, cancel_, start_);
        if (head.stop == HeadStop::attempt_limit) {
            finish(AttemptResult{ResultKind::error, std::string(kErrorTimeout)});
        }
        if (!is_current(state_, attempt_id_)) {
            // A stale attempt gets 410 whatever the request was, and the server stops.
            write_response(connection, CallbackAnswer::expired, true);
            return true;
        }
        auto judged = judge_request(split_head(head.bytes), port(), nonce_);
        switch (judged.verdict) {
            case Verdict::valid:
                // The page is written and the connection closed before finish, so the browser has
                // its answer before the attempt ends.
                write_response(connection, CallbackAnswer::valid, answer_in_english(app_));
                connection.close();
                finish(std::move(*judged.result));
                return true;
            case Verdict::callback_shaped:
                write_response(connection, CallbackAnswer::invalid, true);
                bad_callback_seen_ = true;
                // A bad callback does not stop the server; the real callback may still come.
                return false;
            case Verdict::other: break;
        }
        write_response(connection, CallbackAnswer::not_found, true);
        return false;
    }

    framework::AppHandle app_;
    OAuth& state_;
    platform::TcpListener& listener_;
    // Refers into the shared_ptr that callback_server_thread holds until after run returns.
    const std::atomic<bool>& cancel_;
    std::uint64_t attempt_id_;
    std::string nonce_;
    Clock& clock_;
    Clock::SteadyTime start_;
    // Set by any callback-shaped request and passed on in every finish.
    bool bad_callback_seen_ = false;
};

}  // namespace

ReadHead read_request_head(platform::TcpStream& connection, Clock& clock, const std::atomic<bool>& cancel,
                           Clock::SteadyTime attempt_start) {
    ReadHead head;
    // A per-connection deadline, separate from kReadLimit, which counts from the last bytes
    // received.
    const auto connection_deadline = clock.steady_now() + kConnectionLimit;
    auto last_progress = clock.steady_now();
    std::array<char, kReadStep> chunk{};
    (void)connection.set_read_timeout(kReadPoll);
    for (;;) {
        // The head is complete once the blank line has arrived.
        if (head.bytes.size() >= 4 && head.bytes.find("\r\n\r\n") != std::string::npos) return head;
        if (cancel.load()) {
            head.stop = HeadStop::cancelled;
            return head;
        }
        if (attempt_limit_passed(clock, attempt_start)) {
            head.stop = HeadStop::attempt_limit;
            return head;
        }
        auto now = clock.steady_now();
        // Connection deadline or stalled client: the partial bytes are returned with the stop left
        // at its default.
        if (now >= connection_deadline || now - last_progress >= kReadLimit) return head;

        auto got = connection.read_some(chunk);
        if (!got) {
            // A poll timeout only loops, so cancel and the limits are checked again.
            if (got.error() == std::errc::timed_out) continue;
            return head;
        }
        // Zero bytes means the client closed its side.
        if (*got == 0) return head;
        head.bytes.append(chunk.data(), *got);
        last_progress = clock.steady_now();
        // Stops at kHeadCap even without a blank line; split_head then takes all bytes as the
        // head.
        if (head.bytes.size() >= kHeadCap) return head;
    }
}

void callback_server_thread(framework::AppHandle app, platform::TcpListener listener,
                            std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t attempt_id, std::string nonce) {
    auto state = app.try_state<OAuth>();
    if (state) {
        // A temporary Server; run has returned before the cleanup below.
        Server(app, *state, listener, *cancel, attempt_id, std::move(nonce)).run();
    }
    listener.close();
    // The socket is closed and the references dropped before server_ended, so this thread holds
    // none of them once OAuth hears of the end.
    cancel.reset();
    app = framework::AppHandle();
    if (state) state->server_ended();
}

}  // namespace orlavo::oauth

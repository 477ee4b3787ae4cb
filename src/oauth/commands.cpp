/*
 * Implements the five sign-in commands of the main window, each run behind the origin guard and
 * each reading the OAuth and Shell states from the app. oauth_open checks the link against the
 * cloud config. It then registers an attempt under attempt_mutex, binds the loopback listener and
 * hands it to a detached server thread, and only then opens the browser. Any failure after
 * registration ends that same attempt through finish_attempt with must_match, so an attempt with
 * another id is left alone. oauth_pending and oauth_consumed read and clear the pending outcome
 * under pending_mutex, while oauth_cancel ends whatever attempt is current.
 */
#include "oauth/commands.hpp"

#include <array>
#include <string_view>

#include "backend/cloud_config.hpp"
#include "framework/panic.hpp"
#include "main/open_link.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "oauth/callback_server.hpp"
#include "oauth/finish_attempt.hpp"
#include "oauth/oauth.hpp"
#include "oauth/outcome.hpp"
#include "oauth/sign_in_link.hpp"
#include "platform/environment.hpp"

namespace orlavo::oauth {

namespace {

// Each user-facing message in both languages; fail picks one from the UI language and wraps it as
// the command's error.
struct Text {
    std::string_view spanish;
    std::string_view english;
};

constexpr Text kLinkRefused{"Enlace de acceso inválido.", "Invalid sign-in link."};
constexpr Text kInProgress{"Ya hay un acceso en curso.", "A sign-in is already in progress."};
constexpr Text kListenerNotBound{"No se pudo iniciar el retorno del acceso. Comprueba el puerto local.",
                                 "Could not start the sign-in callback. Check the local port."};
constexpr Text kBrowserNotOpened{"No se pudo abrir el acceso en el navegador.", "Could not open sign-in in the browser."};

// The environment is captured with just these names and handed to read_cloud_config together with
// the shell's backend_dir.
constexpr std::array<std::string_view, 4> kCloudVariables = {"SUPABASE_URL", "VITE_SUPABASE_URL",
                                                              "SUPABASE_PUBLISHABLE_KEY", "VITE_SUPABASE_PUBLISHABLE_KEY"};

std::unexpected<std::string> fail(const Text& text, bool english) {
    return std::unexpected(std::string(english ? text.english : text.spanish));
}

// Registers the attempt unless one is current; a registered attempt clears the pending outcome.
bool register_attempt(OAuth& state, const Attempt& attempt) {
    // attempt_mutex is taken before pending_mutex, the order oauth.hpp sets, and is held across
    // the check and the assignment so two concurrent oauth_open calls cannot both register.
    std::lock_guard attempt_lock(state.attempt_mutex);
    if (state.attempt) return false;
    {
        std::lock_guard pending_lock(state.pending_mutex);
        // Clearing here makes oauth_pending return null until this new attempt ends with a result.
        state.pending.reset();
    }
    state.attempt = attempt;
    return true;
}

bool start_server(const framework::AppHandle& app, OAuth& state, platform::TcpListener listener, const Attempt& attempt,
                  std::string nonce) {
    // The server is counted before the thread exists, so wait_for_servers cannot see zero between
    // the spawn and the thread's start; a failed spawn undoes the count just below.
    state.server_started();
    auto thread = framework::spawn_thread(
        "oauth callback server",
        [app, listener = std::make_shared<platform::TcpListener>(std::move(listener)), cancel = attempt.cancel,
         id = attempt.id, nonce = std::move(nonce)]() mutable {
            callback_server_thread(std::move(app), std::move(*listener), std::move(cancel), id, std::move(nonce));
        });
    if (!thread) {
        state.server_ended();
        return false;
    }
    // Nothing joins the thread; exit waits on the server count through wait_for_servers instead.
    thread->detach();
    return true;
}

}  // namespace

framework::Result<void> oauth_open(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                   const std::optional<framework::Json>& url) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    auto state = app.state<OAuth>();
    if (!state) return std::unexpected(state.error());
    const bool english = main::ui_is_english(**shell);

    auto cloud = backend::read_cloud_config((*shell)->backend_dir, platform::Environment::capture(kCloudVariables));
    // A missing cloud config and a missing url both give the same refusal text as a rejected link.
    if (!cloud || !url) return fail(kLinkRefused, english);
    const std::uint16_t port = (*shell)->oauth_port;
    auto link = accept_sign_in_link(*url, cloud->url, port);
    if (!link) return fail(kLinkRefused, english);

    // Ids come from an atomic counter starting at 0 and are taken before registration, so a
    // refused call still uses one up: a first attempt gets 0, a refused second call 1, the next
    // registered one 2.
    const Attempt attempt{std::make_shared<std::atomic<bool>>(false), (*state)->next_attempt_id.fetch_add(1)};
    if (!register_attempt(**state, attempt)) return fail(kInProgress, english);

    auto listener = platform::TcpListener::listen(port, 128);
    // By now the attempt is registered, so a failed bind or spawn must end it here, or every later
    // oauth_open would get kInProgress until oauth_cancel.
    if (!listener || !start_server(app, **state, std::move(*listener), attempt, std::move(link->nonce))) {
        // No result is passed, so finish_attempt records no telemetry and posts no outcome;
        // track_step records the reason instead.
        finish_attempt(app, true, attempt.id, std::nullopt, false);
        track_step(app, "bind_failed");
        return fail(kListenerNotBound, english);
    }

    // The browser opens only after the server runs; a failure here ends the attempt, which sets
    // the cancel flag the server thread watches.
    if (auto opened = main::open_link(app, link->href); !opened) {
        finish_attempt(app, true, attempt.id, std::nullopt, false);
        track_step(app, "browser_failed");
        return fail(kBrowserNotOpened, english);
    }
    return {};
}

framework::Result<framework::OrderedJson> oauth_pending(const main::OriginGuard& check_origin,
                                                        const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto state = app.state<OAuth>();
    if (!state) return std::unexpected(state.error());
    std::optional<PendingOutcome> pending;
    {
        std::lock_guard lock((*state)->pending_mutex);
        // The outcome is copied under the lock and turned into JSON after the lock is released;
        // reading never clears it, only oauth_consumed does.
        pending = (*state)->pending;
    }
    if (!pending) return framework::OrderedJson(nullptr);
    return outcome_json(*pending);
}

void oauth_consumed(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                    const std::optional<framework::Json>& id) {
    if (!check_origin(main::OriginScope::main_window)) return;
    auto state = app.try_state<OAuth>();
    // Being void, this ignores a refused origin, a missing state and a non-string id alike.
    if (!state || !id || !id->is_string()) return;
    std::lock_guard lock(state->pending_mutex);
    // Matching the id keeps a confirmation of an earlier outcome from clearing a newer one that
    // replaced it.
    if (state->pending && state->pending->id == id->get_ref<const std::string&>()) state->pending.reset();
}

framework::Result<void> oauth_cancel(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    // With no attempt current this does nothing; otherwise the attempt ends without a result, so
    // nothing is tracked or posted.
    finish_attempt(app);
    return {};
}

framework::Result<std::string> oauth_redirect_url(const main::OriginGuard& check_origin,
                                                  const framework::AppHandle& app) {
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    // The same port accept_sign_in_link checks the redirect target against.
    return redirect_url((*shell)->oauth_port);
}

}  // namespace orlavo::oauth

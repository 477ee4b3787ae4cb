/*
 * Adapts each command's body from its owning module to one of two dispatcher signatures and lists
 * all 36 commands in a table sorted by name. find_route searches that table by binary search, and
 * decode_arguments uses a route's argument list to pull values from the call. Most adapters fetch
 * the states they need, wrap the calling webview in an origin guard for the module to run, and
 * turn the module's result into an Answer. That answer is null or the error text for commands that
 * return nothing, and the value otherwise. The session commands instead answer through the call's
 * responder, either at once or later.
 */
#include "main/command_routes.hpp"

#include <algorithm>
#include <array>

#include "auth/commands.hpp"
#include "backend/auth_bind.hpp"
#include "capture/report_screenshot.hpp"
#include "clip/clip_commands.hpp"
#include "framework/app.hpp"
#include "main/billing_open.hpp"
#include "main/legal_open.hpp"
#include "main/local_credential.hpp"
#include "main/origin_guard.hpp"
#include "main/shell.hpp"
#include "main/startup_ready.hpp"
#include "main/ui_language_changed.hpp"
#include "oauth/commands.hpp"
#include "overlay_menu/overlay_menu.hpp"
#include "overlay_resize/set_shape.hpp"
#include "permissions/commands.hpp"
#include "telemetry/commands.hpp"
#include "tray/overlay_finish.hpp"
#include "updates/commands.hpp"
#include "windows/commands.hpp"

namespace orlavo::main {

namespace {

using framework::Invoke;
using framework::Json;

// ---- bodies owned by other modules, adapted to the dispatcher --------------------------------------

Answer local_credential_body(const Invoke& call, const Arguments&) { return local_credential(call.webview); }

// A missing Telemetry state becomes the call's error before the guard is ever built. origin_guard
// only wraps the calling webview; the telemetry function runs it.
Answer telemetry_get_consent_body(const Invoke& call, const Arguments&) {
    auto state = call.webview.app().state<telemetry::Telemetry>();
    if (!state) return std::unexpected(state.error());
    return telemetry::telemetry_get_consent(origin_guard(call.webview), **state);
}

// Both Telemetry and Shell must be registered, and each absence returns that state's own error. A
// missing or null value argument reaches the module as JSON null.
Answer telemetry_set_consent_body(const Invoke& call, const Arguments& arguments) {
    auto app = call.webview.app();
    auto state = app.state<telemetry::Telemetry>();
    if (!state) return std::unexpected(state.error());
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    return telemetry::telemetry_set_consent(origin_guard(call.webview), **state, **shell,
                                            arguments[0].value_or(Json(nullptr)));
}

Answer telemetry_overlay_error_body(const Invoke& call, const Arguments&) {
    auto state = call.webview.app().state<telemetry::Telemetry>();
    if (!state) return std::unexpected(state.error());
    return telemetry::telemetry_overlay_error(origin_guard(call.webview), **state);
}

// The session commands read Shell for the language and record through telemetry when it is registered.
framework::Result<auth::SessionScope> session_scope(const framework::AppHandle& app) {
    // Shell is required. The auth Store and Telemetry are fetched with try_state and may be null
    // inside the scope.
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(std::move(shell.error()));
    return auth::SessionScope{app.try_state<auth::Store>(), *shell, app.try_state<telemetry::Telemetry>()};
}

// The session commands answer through the call's responder: reads and writes at once or later from the
// session key's own thread.
auth::Reply reply_to(const Invoke& call) {
    // The lambda captures the responder by value, so the reply can still resolve or reject after
    // this call has returned.
    return [responder = call.responder](auth::CommandResult answer) {
        if (answer) {
            responder.resolve(std::move(*answer));
        } else {
            responder.reject(std::move(answer.error()));
        }
    };
}

// Starts the body with its context and its reply; a missing Shell is the call's error.
template <typename Start>
void session_body(const Invoke& call, Start start) {
    auto scope = session_scope(call.webview.app());
    // When Shell is missing, the call is rejected at once and start never runs.
    if (!scope) return call.responder.reject(std::move(scope.error()));
    const OriginGuard guard = origin_guard(call.webview);
    start(auth::CommandContext{guard, std::move(*scope)}, reply_to(call));
}

void auth_read_body(const Invoke& call, const Arguments&) { session_body(call, auth::auth_read); }

void auth_write_body(const Invoke& call, const Arguments& arguments) {
    // The lambda captures arguments by reference. This is valid because session_body calls it
    // before returning, so arguments[0] is still alive when auth_write receives it.
    session_body(call, [&](const auth::CommandContext& context, auth::Reply reply) {
        auth::auth_write(context, arguments[0], std::move(reply));
    });
}

void auth_clear_body(const Invoke& call, const Arguments&) {
    session_body(call, [](const auth::CommandContext& context, const auth::Reply& reply) {
        // auth_clear returns its result directly, so the reply runs at once on the calling thread.
        reply(auth::auth_clear(context));
    });
}

// The language, readiness and outside-link commands answer null or an error text.
Answer null_or_error(framework::Result<void> done) {
    // A success becomes JSON null, which the page receives as the command's result.
    if (!done) return std::unexpected(std::move(done.error()));
    return nullptr;
}

// The user id is forwarded as it came, even when it is empty; auth_bind judges it.
Answer auth_bind_body(const Invoke& call, const Arguments& arguments) {
    return null_or_error(auth::auth_bind(origin_guard(call.webview), call.webview.app(), arguments[0]));
}

Answer billing_open_body(const Invoke& call, const Arguments& arguments) {
    return null_or_error(billing_open(origin_guard(call.webview), call.webview.app(), arguments[0]));
}

Answer legal_open_body(const Invoke& call, const Arguments& arguments) {
    return null_or_error(legal_open(origin_guard(call.webview), call.webview.app(), arguments[0]));
}

Answer startup_ready_body(const Invoke& call, const Arguments&) {
    return null_or_error(startup_ready(origin_guard(call.webview), call.webview.app()));
}

Answer ui_language_changed_body(const Invoke& call, const Arguments& arguments) {
    return null_or_error(ui_language_changed(origin_guard(call.webview), call.webview.app(), arguments[0]));
}

// toggle_overlay returns nothing, so this answers null whether the guard admitted the caller or
// not.
Answer toggle_overlay_body(const Invoke& call, const Arguments&) {
    windows::toggle_overlay(origin_guard(call.webview), call.webview.app());
    return nullptr;
}

// Like toggle_overlay, the answer is null whatever overlay_close did.
Answer overlay_close_body(const Invoke& call, const Arguments&) {
    windows::overlay_close(origin_guard(call.webview), call.webview.app());
    return nullptr;
}

Answer overlay_start_dragging_body(const Invoke& call, const Arguments&) {
    // This command gets the calling webview itself, not only the app handle.
    return null_or_error(windows::overlay_start_dragging(origin_guard(call.webview), call.webview));
}

Answer overlay_open_app_body(const Invoke& call, const Arguments&) {
    return null_or_error(windows::overlay_open_app(origin_guard(call.webview), call.webview.app()));
}

// The one windows command that answers a value: the pinned state that overlay_set_pinned returns.
Answer overlay_set_pinned_body(const Invoke& call, const Arguments& arguments) {
    auto pinned = windows::overlay_set_pinned(origin_guard(call.webview), call.webview.app(), call.webview, arguments[0]);
    if (!pinned) return std::unexpected(std::move(pinned.error()));
    return *pinned;
}

Answer overlay_finish_body(const Invoke& call, const Arguments&) {
    return null_or_error(tray::overlay_finish(origin_guard(call.webview), call.webview.app()));
}

// overlay_set_shape already returns an Answer, so its result passes through unchanged; updates_get
// and oauth_pending below work the same way.
Answer overlay_set_shape_body(const Invoke& call, const Arguments& arguments) {
    return overlay_resize::overlay_set_shape(origin_guard(call.webview), call.webview.app(), arguments[0]);
}

Answer updates_get_body(const Invoke& call, const Arguments&) {
    return updates::updates_get(origin_guard(call.webview), call.webview.app());
}

Answer updates_check_body(const Invoke& call, const Arguments&) {
    return null_or_error(updates::updates_check(origin_guard(call.webview), call.webview.app()));
}

Answer updates_restart_body(const Invoke& call, const Arguments&) {
    return null_or_error(updates::updates_restart(origin_guard(call.webview), call.webview.app()));
}

Answer updates_download_body(const Invoke& call, const Arguments&) {
    return null_or_error(updates::updates_download(origin_guard(call.webview), call.webview.app()));
}

Answer overlay_menu_body(const Invoke& call, const Arguments& arguments) {
    // Arguments 1 to 3 were decoded as numbers, so get<double> reads a number. A missing one stays
    // empty rather than becoming zero.
    const auto number = [&](std::size_t i) -> std::optional<double> {
        return arguments[i] ? std::optional<double>(arguments[i]->get<double>()) : std::nullopt;
    };
    // The state argument goes through undecoded; x, y and top follow as optional doubles.
    return overlay_menu::overlay_menu(origin_guard(call.webview), call.webview.app(), arguments[0], number(1),
                                      number(2), number(3));
}

Answer report_screenshot_body(const Invoke& call, const Arguments&) {
    auto data_url = capture::report_screenshot(origin_guard(call.webview), call.webview.app());
    if (!data_url) return std::unexpected(std::move(data_url.error()));
    return *data_url;
}

// A failure becomes the error text; otherwise the module's value is the answer. request_permission
// below follows the same shape.
Answer permission_status_body(const Invoke& call, const Arguments& arguments) {
    auto status = permissions::permission_status(origin_guard(call.webview), call.webview.app(), arguments[0]);
    if (!status) return std::unexpected(std::move(status.error()));
    return *status;
}

Answer request_permission_body(const Invoke& call, const Arguments& arguments) {
    auto result = permissions::request_permission(origin_guard(call.webview), call.webview.app(), arguments[0]);
    if (!result) return std::unexpected(std::move(result.error()));
    return *result;
}

Answer open_privacy_settings_body(const Invoke& call, const Arguments& arguments) {
    return null_or_error(permissions::open_privacy_settings(origin_guard(call.webview), call.webview.app(), arguments[0]));
}

// The three clip commands share this body. clip_command receives only the guard, not the command's
// name.
Answer clip_body(const Invoke& call, const Arguments&) {
    return null_or_error(clip::clip_command(origin_guard(call.webview)));
}

Answer oauth_open_body(const Invoke& call, const Arguments& arguments) {
    return null_or_error(oauth::oauth_open(origin_guard(call.webview), call.webview.app(), arguments[0]));
}

Answer oauth_pending_body(const Invoke& call, const Arguments&) {
    return oauth::oauth_pending(origin_guard(call.webview), call.webview.app());
}

// oauth_consumed returns nothing, so the answer is null whatever it did with the id.
Answer oauth_consumed_body(const Invoke& call, const Arguments& arguments) {
    oauth::oauth_consumed(origin_guard(call.webview), call.webview.app(), arguments[0]);
    return nullptr;
}

Answer oauth_cancel_body(const Invoke& call, const Arguments&) {
    return null_or_error(oauth::oauth_cancel(origin_guard(call.webview), call.webview.app()));
}

Answer oauth_redirect_url_body(const Invoke& call, const Arguments&) {
    auto url = oauth::oauth_redirect_url(origin_guard(call.webview), call.webview.app());
    if (!url) return std::unexpected(std::move(url.error()));
    // The URL string is wrapped as a JSON string in the ordered form.
    return framework::OrderedJson(std::move(*url));
}

// ---- the table ---------------------------------------------------------------------------------------

constexpr std::array<Argument, 0> kNone{};
// These are the member names the page sends; decode_arguments looks each one up by exactly this
// name.
constexpr std::array<Argument, 1> kUserId{{{"userId"}}};
constexpr std::array<Argument, 1> kValue{{{"value"}}};
constexpr std::array<Argument, 1> kUrl{{{"url"}}};
constexpr std::array<Argument, 1> kId{{{"id"}}};
constexpr std::array<Argument, 1> kKind{{{"kind"}}};
constexpr std::array<Argument, 1> kPinned{{{"pinned"}}};
constexpr std::array<Argument, 1> kShape{{{"shape"}}};
constexpr std::array<Argument, 1> kLanguage{{{"language"}}};
// Only overlay_menu has number arguments. A non-number x, y or top rejects the whole call, while
// state takes any value.
constexpr std::array<Argument, 4> kMenu{{{"state"},
                                         {"x", ArgumentKind::number},
                                         {"y", ArgumentKind::number},
                                         {"top", ArgumentKind::number}}};

constexpr Runs kAtOnce = Runs::at_once;
constexpr Runs kTask = Runs::task;
constexpr Runs kPool = Runs::task_pool;

// Ordered by name.
constexpr std::array<CommandRoute, 36> kRoutes{{
    {"auth_bind", kUserId, kPool, &auth_bind_body},
    {"auth_clear", kNone, kTask, nullptr, &auth_clear_body},
    {"auth_read", kNone, kTask, nullptr, &auth_read_body},
    {"auth_write", kValue, kTask, nullptr, &auth_write_body},
    {"billing_open", kUrl, kTask, &billing_open_body},
    {"clip_cancel", kNone, kTask, &clip_body},
    {"clip_start", kNone, kTask, &clip_body},
    {"clip_stop", kNone, kTask, &clip_body},
    {"legal_open", kUrl, kTask, &legal_open_body},
    {"local_credential", kNone, kAtOnce, &local_credential_body},
    {"oauth_cancel", kNone, kAtOnce, &oauth_cancel_body},
    {"oauth_consumed", kId, kAtOnce, &oauth_consumed_body},
    {"oauth_open", kUrl, kTask, &oauth_open_body},
    {"oauth_pending", kNone, kAtOnce, &oauth_pending_body},
    {"oauth_redirect_url", kNone, kAtOnce, &oauth_redirect_url_body},
    {"open_privacy_settings", kKind, kTask, &open_privacy_settings_body},
    {"overlay_close", kNone, kTask, &overlay_close_body},
    {"overlay_finish", kNone, kPool, &overlay_finish_body},
    {"overlay_menu", kMenu, kTask, &overlay_menu_body},
    {"overlay_open_app", kNone, kAtOnce, &overlay_open_app_body},
    {"overlay_set_pinned", kPinned, kAtOnce, &overlay_set_pinned_body},
    {"overlay_set_shape", kShape, kAtOnce, &overlay_set_shape_body},
    {"overlay_start_dragging", kNone, kAtOnce, &overlay_start_dragging_body},
    {"permission_status", kKind, kPool, &permission_status_body},
    {"report_screenshot", kNone, kTask, &report_screenshot_body},
    {"request_permission", kKind, kPool, &request_permission_body},
    {"startup_ready", kNone, kAtOnce, &startup_ready_body},
    {"telemetry_get_consent", kNone, kAtOnce, &telemetry_get_consent_body},
    {"telemetry_overlay_error", kNone, kAtOnce, &telemetry_overlay_error_body},
    {"telemetry_set_consent", kValue, kAtOnce, &telemetry_set_consent_body},
    {"toggle_overlay", kNone, kAtOnce, &toggle_overlay_body},
    {"ui_language_changed", kLanguage, kAtOnce, &ui_language_changed_body},
    {"updates_check", kNone, kTask, &updates_check_body},
    {"updates_download", kNone, kTask, &updates_download_body},
    {"updates_get", kNone, kAtOnce, &updates_get_body},
    {"updates_restart", kNone, kPool, &updates_restart_body},
}};

// Checked at compile time: a route added out of order fails the build, because lower_bound in
// find_route would otherwise miss names.
static_assert(std::ranges::is_sorted(kRoutes, {}, &CommandRoute::name), "find_route searches by name");

}  // namespace

// A view of the static table, valid for the program's whole lifetime.
std::span<const CommandRoute> command_routes() { return kRoutes; }

const CommandRoute* find_route(std::string_view name) {
    // lower_bound finds the first name not less than the key, and the equality test turns a near
    // miss into null. For "clip" it lands on "clip_cancel" and returns null.
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &CommandRoute::name);
    if (it == kRoutes.end() || it->name != name) return nullptr;
    return &*it;
}

framework::Result<Arguments> decode_arguments(const Invoke& call, const CommandRoute& route) {
    Arguments out;
    // There is one slot per declared argument, even when the argument is absent, so bodies can
    // index arguments by position.
    out.reserve(route.arguments.size());
    for (const Argument& argument : route.arguments) {
        if (argument.kind == ArgumentKind::number) {
            auto number = framework::optional_number_arg(call, argument.name);
            // The first failing argument ends decoding; later arguments are not looked up.
            if (!number) return std::unexpected(std::move(number.error()));
            // A present number is wrapped again as a JSON double, so x = 12 arrives as Json(12.0)
            // and bodies read it with get<double>.
            out.push_back(*number ? std::optional<Json>(Json(**number)) : std::nullopt);
        } else {
            auto value = framework::optional_arg(call, argument.name);
            if (!value) return std::unexpected(std::move(value.error()));
            out.push_back(std::move(*value));
        }
    }
    return out;
}

}  // namespace orlavo::main

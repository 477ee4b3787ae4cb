#include "main/command_routes.hpp"

#include <algorithm>
#include <array>

#include "framework/app.hpp"
#include "main/billing_open.hpp"
#include "main/legal_open.hpp"
#include "main/local_credential.hpp"
#include "main/origin_guard.hpp"
#include "main/shell.hpp"
#include "main/startup_ready.hpp"
#include "main/ui_language_changed.hpp"
#include "overlay_resize/set_shape.hpp"
#include "telemetry/commands.hpp"
#include "windows/commands.hpp"

namespace orlavo::main {

namespace {

using framework::Invoke;
using framework::Json;

// ---- bodies owned by other modules, adapted to the dispatcher --------------------------------------

Answer local_credential_body(const Invoke& call, const Arguments&) { return local_credential(call.webview); }

Answer telemetry_get_consent_body(const Invoke& call, const Arguments&) {
    auto state = call.webview.app().state<telemetry::Telemetry>();
    if (!state) return std::unexpected(state.error());
    return telemetry::telemetry_get_consent(origin_guard(call.webview), **state);
}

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

// The language, readiness and outside-link commands answer null or an error text.
Answer null_or_error(framework::Result<void> done) {
    if (!done) return std::unexpected(std::move(done.error()));
    return nullptr;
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

Answer toggle_overlay_body(const Invoke& call, const Arguments&) {
    windows::toggle_overlay(origin_guard(call.webview), call.webview.app());
    return nullptr;
}

Answer overlay_close_body(const Invoke& call, const Arguments&) {
    windows::overlay_close(origin_guard(call.webview), call.webview.app());
    return nullptr;
}

Answer overlay_start_dragging_body(const Invoke& call, const Arguments&) {
    return null_or_error(windows::overlay_start_dragging(origin_guard(call.webview), call.webview));
}

Answer overlay_open_app_body(const Invoke& call, const Arguments&) {
    return null_or_error(windows::overlay_open_app(origin_guard(call.webview), call.webview.app()));
}

Answer overlay_set_pinned_body(const Invoke& call, const Arguments& arguments) {
    auto pinned = windows::overlay_set_pinned(origin_guard(call.webview), call.webview.app(), call.webview, arguments[0]);
    if (!pinned) return std::unexpected(std::move(pinned.error()));
    return *pinned;
}

Answer overlay_set_shape_body(const Invoke& call, const Arguments& arguments) {
    return overlay_resize::overlay_set_shape(origin_guard(call.webview), call.webview.app(), arguments[0]);
}

// ---- the table ---------------------------------------------------------------------------------------

constexpr std::array<Argument, 0> kNone{};
constexpr std::array<Argument, 1> kUserId{{{"userId"}}};
constexpr std::array<Argument, 1> kValue{{{"value"}}};
constexpr std::array<Argument, 1> kUrl{{{"url"}}};
constexpr std::array<Argument, 1> kId{{{"id"}}};
constexpr std::array<Argument, 1> kKind{{{"kind"}}};
constexpr std::array<Argument, 1> kPinned{{{"pinned"}}};
constexpr std::array<Argument, 1> kShape{{{"shape"}}};
constexpr std::array<Argument, 1> kLanguage{{{"language"}}};
constexpr std::array<Argument, 4> kMenu{{{"state"},
                                         {"x", ArgumentKind::number},
                                         {"y", ArgumentKind::number},
                                         {"top", ArgumentKind::number}}};

constexpr OriginScope kMain = OriginScope::main_window;
constexpr OriginScope kOverlay = OriginScope::overlay;
constexpr OriginScope kEither = OriginScope::either;
constexpr Runs kAtOnce = Runs::at_once;
constexpr Runs kTask = Runs::task;
constexpr Runs kPool = Runs::task_pool;
constexpr Refused kText = Refused::refusal_text;
constexpr Refused kNull = Refused::null;

// Ordered by name. A body that a later module provides is added by filling in its last field.
constexpr std::array<CommandRoute, 36> kRoutes{{
    {"auth_bind", kUserId, kMain, kPool, kText, nullptr},
    {"auth_clear", kNone, kMain, kTask, kText, nullptr},
    {"auth_read", kNone, kMain, kTask, kText, nullptr},
    {"auth_write", kValue, kMain, kTask, kText, nullptr},
    {"billing_open", kUrl, kMain, kTask, kText, &billing_open_body},
    {"clip_cancel", kNone, kMain, kTask, kText, nullptr},
    {"clip_start", kNone, kMain, kTask, kText, nullptr},
    {"clip_stop", kNone, kMain, kTask, kText, nullptr},
    {"legal_open", kUrl, kMain, kTask, kText, &legal_open_body},
    {"local_credential", kNone, kEither, kAtOnce, kText, &local_credential_body},
    {"oauth_cancel", kNone, kMain, kAtOnce, kText, nullptr},
    {"oauth_consumed", kId, kMain, kAtOnce, kNull, nullptr},
    {"oauth_open", kUrl, kMain, kTask, kText, nullptr},
    {"oauth_pending", kNone, kMain, kAtOnce, kText, nullptr},
    {"oauth_redirect_url", kNone, kMain, kAtOnce, kText, nullptr},
    {"open_privacy_settings", kKind, kMain, kTask, kText, nullptr},
    {"overlay_close", kNone, kEither, kTask, kNull, &overlay_close_body},
    {"overlay_finish", kNone, kOverlay, kPool, kText, nullptr},
    {"overlay_menu", kMenu, kOverlay, kTask, kText, nullptr},
    {"overlay_open_app", kNone, kOverlay, kAtOnce, kText, &overlay_open_app_body},
    {"overlay_set_pinned", kPinned, kOverlay, kAtOnce, kText, &overlay_set_pinned_body},
    {"overlay_set_shape", kShape, kOverlay, kAtOnce, kText, &overlay_set_shape_body},
    {"overlay_start_dragging", kNone, kOverlay, kAtOnce, kText, &overlay_start_dragging_body},
    {"permission_status", kKind, kMain, kAtOnce, kText, nullptr},
    {"report_screenshot", kNone, kMain, kTask, kText, nullptr},
    {"request_permission", kKind, kMain, kPool, kText, nullptr},
    {"startup_ready", kNone, kMain, kAtOnce, kNull, &startup_ready_body},
    {"telemetry_get_consent", kNone, kMain, kAtOnce, kText, &telemetry_get_consent_body},
    {"telemetry_overlay_error", kNone, kOverlay, kAtOnce, kNull, &telemetry_overlay_error_body},
    {"telemetry_set_consent", kValue, kMain, kAtOnce, kText, &telemetry_set_consent_body},
    {"toggle_overlay", kNone, kMain, kAtOnce, kNull, &toggle_overlay_body},
    {"ui_language_changed", kLanguage, kMain, kAtOnce, kNull, &ui_language_changed_body},
    {"updates_check", kNone, kMain, kTask, kText, nullptr},
    {"updates_download", kNone, kMain, kTask, kText, nullptr},
    {"updates_get", kNone, kMain, kAtOnce, kText, nullptr},
    {"updates_restart", kNone, kMain, kPool, kText, nullptr},
}};

static_assert(std::ranges::is_sorted(kRoutes, {}, &CommandRoute::name), "find_route searches by name");

}  // namespace

std::span<const CommandRoute> command_routes() { return kRoutes; }

const CommandRoute* find_route(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &CommandRoute::name);
    if (it == kRoutes.end() || it->name != name) return nullptr;
    return &*it;
}

framework::Result<Arguments> decode_arguments(const Invoke& call, const CommandRoute& route) {
    Arguments out;
    out.reserve(route.arguments.size());
    for (const Argument& argument : route.arguments) {
        if (argument.kind == ArgumentKind::number) {
            auto number = framework::optional_number_arg(call, argument.name);
            if (!number) return std::unexpected(std::move(number.error()));
            out.push_back(*number ? std::optional<Json>(Json(**number)) : std::nullopt);
        } else {
            auto value = framework::optional_arg(call, argument.name);
            if (!value) return std::unexpected(std::move(value.error()));
            out.push_back(std::move(*value));
        }
    }
    return out;
}

Answer refused_answer(const CommandRoute& route, std::string refusal) {
    if (route.refused == Refused::null) return Json(nullptr);
    return std::unexpected(std::move(refusal));
}

}  // namespace orlavo::main

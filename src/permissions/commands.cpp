/*
 * The permission commands share one path: admitted_page runs the origin guard (main window only),
 * then reads the Shell to pick the error language and turns the kind into a SettingsPage. Each
 * command then reads the status, opens the panel, or both. request_permission asks for the status
 * on the calling thread and, when that is not "granted", asks again on a blocking worker that it
 * waits on for at most ten seconds, counting a timeout as "unknown". A granted answer or an opened
 * panel is recorded as telemetry when a telemetry service is registered.
 */
#include "permissions/commands.hpp"

#include <future>

#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "permissions/desktop.hpp"
#include "permissions/texts.hpp"
#include "telemetry/capture.hpp"

namespace orlavo::permissions {

namespace {

// The second status query runs on a blocking worker; one that does not answer in time counts as unknown.
constexpr std::chrono::milliseconds kSecondQueryBound{10'000};

// Guard, then the kind, with the error text in the interface's language.
framework::Result<SettingsPage> admitted_page(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                              const std::optional<framework::Json>& kind) {
    // The guard runs before the kind is looked at, so a caller outside the main window gets the
    // guard's refusal even when its kind is also bad.
    if (auto admitted = check_origin(main::OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    return settings_uri(kind, main::ui_is_english(**shell));
}

std::string status_on_blocking_worker(const framework::AppHandle& app, const std::string& kind) {
    // The promise is shared with the worker, so the worker can still set it after this function
    // has given up waiting and returned.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto status = answer->get_future();
    app.async_runtime().spawn_blocking([app, kind, answer] { answer->set_value(microphone_status(app, kind)); });
    // On a timeout the worker is not waited for: it goes on and later sets a value nobody reads.
    if (status.wait_for(kSecondQueryBound) != std::future_status::ready) return std::string(kUnknown);
    try {
        return status.get();
    } catch (const std::future_error&) {  // the runtime dropped the query (it is shutting down)
        return std::string(kUnknown);
    }
}

}  // namespace

framework::Result<SettingsPage> settings_uri(const std::optional<framework::Json>& kind, bool english) {
    // Only the JSON string "microphone" passes; a missing kind, null, the number 1 or the string
    // "Microphone" all get the unavailable text.
    if (!kind || !kind->is_string() || kind->get_ref<const std::string&>() != kMicrophone) {
        return std::unexpected(std::string(english ? kUnavailableEnglish : kUnavailableSpanish));
    }
    return SettingsPage{std::string(kMicrophone), std::string(kMicrophonePanel)};
}

std::string microphone_status(const framework::AppHandle& app, std::string_view kind) {
    // A kind name other than "microphone" answers "unknown" without touching the desktop.
    if (kind != kMicrophone) return std::string(kUnknown);
    return microphone_access(desktop_of(app));
}

void track_result(const framework::AppHandle& app, std::string_view stage, std::string_view reason) {
    if (auto service = app.try_state<telemetry::Telemetry>()) {
        telemetry::capture(*service, "permission_result", {{"stage", std::string(stage)}, {"reason", std::string(reason)}});
    }
}

framework::Result<std::string> permission_status(const main::OriginGuard& check_origin,
                                                 const framework::AppHandle& app,
                                                 const std::optional<framework::Json>& kind) {
    auto page = admitted_page(check_origin, app, kind);
    if (!page) return std::unexpected(page.error());
    return microphone_status(app, page->kind);
}

framework::Result<framework::Json> request_permission(const main::OriginGuard& check_origin,
                                                      const framework::AppHandle& app,
                                                      const std::optional<framework::Json>& kind) {
    // 1.
    auto page = admitted_page(check_origin, app, kind);
    if (!page) return std::unexpected(page.error());
    // 2-4.
    std::string status = microphone_status(app, page->kind);
    // Only a first answer that is not "granted" costs the second query, and the second answer
    // replaces the first, so "denied" then "granted" counts as granted.
    if (status != kGranted) status = status_on_blocking_worker(app, page->kind);
    if (status == kGranted) {
        track_result(app, page->kind, "granted");
        return framework::Json{{"status", status}};
    }
    // 5.
    auto opened = open_settings_panel(desktop_of(app), page->panel);
    // A failed opener returns its error text and records no telemetry.
    if (!opened) return std::unexpected(opened.error());
    track_result(app, page->kind, "opened");
    // The status reported is the second answer, e.g. {"opened": true, "status": "denied"}.
    return framework::Json{{"opened", true}, {"status", status}};
}

framework::Result<void> open_privacy_settings(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                              const std::optional<framework::Json>& kind) {
    auto page = admitted_page(check_origin, app, kind);
    if (!page) return std::unexpected(page.error());
    auto opened = open_settings_panel(desktop_of(app), page->panel);
    if (!opened) return std::unexpected(opened.error());
    track_result(app, page->kind, "opened");
    return {};
}

}  // namespace orlavo::permissions

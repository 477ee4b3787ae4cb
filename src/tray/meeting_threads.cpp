#include "tray/meeting_threads.hpp"

#include "backend/control_api.hpp"
#include "framework/plugins/dialog.hpp"
#include "telemetry/capture.hpp"
#include "tray/rebuild_menu.hpp"
#include "tray/status.hpp"
#include "tray/texts.hpp"
#include "tray/ui_english.hpp"
#include "tray/threads.hpp"
#include "tray/tray.hpp"
#include "tray/usage.hpp"
#include "windows/commands.hpp"
#include "windows/main_window.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::tray {

namespace {

bool opens_overlay(const std::optional<backend::ControlResponse>& answer) {
    if (!answer) return false;
    if (answer->status == 201) return true;
    if (answer->status != 409 || !answer->body.is_object()) return false;
    auto error = answer->body.find("error");
    return error != answer->body.end() && error->is_string() && error->get<std::string>() == kSessionAlreadyActive;
}

// 200: the meeting was saved. 409: the service has no meeting any more, because it ended already (a quick
// second click, or a menu shown before the main page finished it): nothing is left to save or to retry.
bool meeting_ended(const std::optional<backend::ControlResponse>& answer) {
    return answer && (answer->status == 200 || answer->status == 409);
}

void tell_finish_failed(const framework::AppHandle& app) {
    auto dialogs = app.plugin<framework::DialogPlugin>();
    if (!dialogs) return;
    const bool english = ui_english(app);
    framework::MessageDialog dialog;
    dialog.title = std::string(kTooltip);
    dialog.message = std::string(kFinishFailedText.in(english));
    dialog.kind = framework::DialogKind::error;
    dialogs->show(std::move(dialog));
}

}  // namespace

void start_meeting_thread(framework::AppHandle app) {
    // 1
    rebuild_menu(app);
    // 2
    auto answer = backend::request(app, "POST", "/api/sessions",
                                   framework::Json{{"metadata", {{"translationEnabled", true}}}},
                                   kMeetingRequestTimeout);
    // 3: an application that ended meanwhile is left alone.
    auto tray = app.try_state<Tray>();
    if (!tray) return;
    tray->starting.exchange(false);
    tray.reset();
    std::string_view outcome;
    if (opens_overlay(answer)) {
        // 4
        if (!app.get_window(windows::kOverlayLabel)) {
            (void)start_thread("overlay-create", [app] { windows::create_overlay_thread(app); });
        }
        outcome = "overlay";
    } else {
        // 5
        windows::show_main_window(app);
        (void)app.emit_to(windows::kMainLabel, windows::kNavigateEvent, framework::Json(kPrepPath));
        outcome = "prep";
    }
    // 6-7
    record_action(app, {{"action", "start"}, {"outcome", std::string(outcome)}});
    poll_status(app);
}

void finish_meeting_thread(framework::AppHandle app) {
    auto answer = backend::request(app, "POST", "/api/sessions/current/stop", std::nullopt, kMeetingRequestTimeout);
    if (!app.try_state<Tray>()) return;  // the application ended meanwhile
    if (meeting_ended(answer)) {
        windows::close_overlay(app);
        record_action(app, {{"action", "stop"}});
    } else {
        // A stop that failed must not look like a saved meeting: the overlay stays open and the menu keeps
        // the meeting until the service says otherwise.
        tell_finish_failed(app);
    }
    poll_status(app);
}

void refresh_async(const framework::AppHandle& app) {
    (void)start_thread("tray-refresh", [app] { rebuild_menu(app); });
}

}  // namespace orlavo::tray

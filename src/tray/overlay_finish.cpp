/*
 * Handles the overlay page's request to finish the meeting. The origin guard admits only the
 * overlay; then the call blocks on the stop request, closes the overlay and shows the main window.
 * When the service returned a well-formed id, it navigates the main window to that meeting's page
 * and records telemetry. A 409 means the meeting was already gone, so nothing follows the main
 * window.
 */
#include "tray/overlay_finish.hpp"

#include <algorithm>

#include "backend/control_api.hpp"
#include "telemetry/capture.hpp"
#include "tray/meeting_threads.hpp"
#include "tray/texts.hpp"
#include "tray/ui_english.hpp"
#include "windows/commands.hpp"
#include "windows/main_window.hpp"
#include "windows/overlay_window.hpp"

namespace orlavo::tray {

inline constexpr std::size_t kMaxSessionIdBytes = 128;

bool is_session_id(std::string_view id) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    // An empty id or one over 128 bytes is refused. For example "ab-12_C" passes, while "a/b"
    // fails on the slash, so an accepted id can never add path segments after "/session/".
    return !id.empty() && id.size() <= kMaxSessionIdBytes && std::ranges::all_of(id, allowed);
}

framework::Result<void> overlay_finish(const main::OriginGuard& check_origin, const framework::AppHandle& app) {
    // 1
    if (auto admitted = check_origin(main::OriginScope::overlay); !admitted) return std::unexpected(admitted.error());
    // 2
    const bool english = ui_english(app);
    // 3
    auto answer = backend::request(app, "POST", "/api/sessions/current/stop", std::nullopt, kMeetingRequestTimeout);
    // Only 200 (saved) and 409 (already ended) count as finished. A missing answer or any other
    // status leaves the overlay open and returns the failure text in the language read before the
    // request.
    if (!answer || (answer->status != 200 && answer->status != 409)) {
        return std::unexpected(std::string(kFinishFailedText.in(english)));  // 6
    }
    // 4-5
    windows::close_overlay(app);
    windows::show_main_window(app);
    // On 409 there is no saved meeting to open or count, so neither navigation nor telemetry
    // happens.
    if (answer->status == 409) return {};
    const auto& body = answer->body;
    // find is only used on an object; a non-object body takes end() as "no id". An id that is
    // missing, not a string or rejected by is_session_id just skips navigation, and the finish
    // still succeeds.
    auto id = body.is_object() ? body.find("id") : body.end();
    if (body.is_object() && id != body.end() && id->is_string() && is_session_id(id->get_ref<const std::string&>())) {
        (void)app.emit_to(windows::kMainLabel, windows::kNavigateEvent,
                          framework::Json("/session/" + id->get<std::string>()));
    }
    if (auto telemetry = app.try_state<telemetry::Telemetry>()) telemetry::capture(*telemetry, "overlay_meeting_finished");
    return {};
}

}  // namespace orlavo::tray

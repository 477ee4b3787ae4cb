#pragma once
// The workers behind "Start meeting" and "Finish and save", and the rebuild that code on the event-loop
// thread asks for. Each runs on a plain detached thread with its own application handle.

#include <chrono>

#include "framework/app.hpp"

namespace orlavo::tray {

inline constexpr std::chrono::seconds kMeetingRequestTimeout{20};
inline constexpr std::string_view kSessionAlreadyActive = "a session is already active";
inline constexpr std::string_view kPrepPath = "/live/prep";

// Asks the service for a meeting; on 201 (or its "already active" 409) opens the overlay, else shows the main
// window on "/live/prep". Tray.starting is cleared before either.
void start_meeting_thread(framework::AppHandle app);

// Asks the service to stop the meeting. A 200 (saved) or a 409 (no meeting any more: it ended already) closes
// the overlay and records "stop"; otherwise the overlay stays, nothing is recorded and the user is told that
// the meeting was not ended.
void finish_meeting_thread(framework::AppHandle app);

// One rebuild of the menu on a new thread.
void refresh_async(const framework::AppHandle& app);

}  // namespace orlavo::tray

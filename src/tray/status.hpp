#pragma once
// Reading the meeting status from the service, and the 2-second loop that keeps the menu current.

#include <chrono>
#include <optional>

#include "backend/http_request.hpp"
#include "framework/app.hpp"
#include "tray/tray.hpp"

namespace orlavo::tray {

inline constexpr std::chrono::seconds kStatusTimeout{1};
inline constexpr std::chrono::seconds kStatusInterval{2};

// Idle unless the answer is 200 with "active": true; then ActiveSince for a "started_at" that is a JSON
// integer fitting 64 unsigned bits, else Active (absent, negative, fractional, text, too large).
MeetingStatus status_from_answer(const std::optional<backend::ControlResponse>& answer);

// Asks the service, stores the status, then rebuilds the menu. Never on the event-loop thread.
void poll_status(const framework::AppHandle& app);

// Thread body: one rebuild, then every 2 s (of Tray.clock) a poll, until the application has let go of
// its states.
void poll_status_loop(framework::AppHandle app);

}  // namespace orlavo::tray

#pragma once
// The overlay page's "finish the meeting": stop it, close the overlay and hand the main window the saved
// meeting's page.

#include <string_view>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::tray {

// 1 to 128 ASCII letters, digits, "-" or "_": safe to put after "/session/".
bool is_session_id(std::string_view id);

// Overlay only. Runs on the blocking pool: it waits up to 20 s for the service. The refusal; the failure text
// (in the language of the moment) when the stop got no answer or any status but 200 and 409; else nothing.
framework::Result<void> overlay_finish(const main::OriginGuard& check_origin, const framework::AppHandle& app);

}  // namespace orlavo::tray

#pragma once
// The command report_screenshot: a picture of the main window for a problem report, as a PNG data URL.

#include <chrono>
#include <string>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::capture {

// How long the command waits for the picture: a webview that never completes (its page or window gone
// mid-capture) must not hold the command's worker for good.
inline constexpr std::chrono::milliseconds kCaptureBound{10'000};

// Main interface only. Answers "data:image/png;base64," and the picture of "main" fitted into 1440 x 900,
// or "Could not capture the screen." (no picture within `bound`, or any capture failure), "The screenshot
// exceeds 5 MB." (more than 5,242,880 PNG bytes), the refusal text when "main" does not exist, or the
// guard's refusal, asked again after the capture. Blocks its thread while the picture is taken: run it as a task.
framework::Result<std::string> report_screenshot(const main::OriginGuard& check_origin, const framework::AppHandle& app,
                                                 std::chrono::milliseconds bound = kCaptureBound);

}  // namespace orlavo::capture

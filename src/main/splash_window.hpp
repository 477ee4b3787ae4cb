#pragma once
// The splash window shown while the service starts: centred, frameless, on the embedded "index.html",
// localised by an initialisation script.

#include <string>

#include "framework/app.hpp"

namespace orlavo::main {

inline constexpr std::string_view kSplashLabel = "splash";
inline constexpr framework::Rgba kSplashBackground{18, 17, 9, 255};  // #121109, the page's own background

// The work area used when no monitor is known.
inline constexpr framework::LogicalRect kFallbackWorkArea{0, 0, 1440, 900};

// Size min(max(work - 32, 1), 860 x 590), centred in the work area; logical pixels.
framework::LogicalRect splash_geometry(const framework::LogicalRect& work_area);

// The primary monitor's work area in logical pixels, or the fallback.
framework::LogicalRect primary_work_area(const framework::AppHandle& app);

// Sets the page's language, headline, its span and the status line on DOMContentLoaded.
std::string splash_localization_script(bool english);

// Builds (and so shows) the splash window with the product's name as its title.
framework::Result<framework::Window> open_splash_window(const framework::AppHandle& app, bool english);

// Stops the splash's wave for good (it shows its still image), once the main window shows; nothing when
// the splash is gone.
void settle_splash(const framework::AppHandle& app);

}  // namespace orlavo::main

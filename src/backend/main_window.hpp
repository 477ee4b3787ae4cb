#pragma once
// The window "main": the service's web interface (or the development server's) with the bridge script,
// built hidden until the interface reports itself ready.

#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "main/shell.hpp"

namespace orlavo::backend {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Orlavo";
inline constexpr double kMainWindowWidth = 1400;
inline constexpr double kMainWindowHeight = 880;
inline constexpr double kMainWindowMinWidth = 900;
inline constexpr double kMainWindowMinHeight = 640;
inline constexpr framework::Rgba kMainWindowBackground{18, 17, 9, 255};
inline constexpr std::string_view kUserAgentBase =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)";

// kUserAgentBase, " Orlavo/" and the version.
std::string main_window_user_agent(std::string_view app_version);

// Builds the window on the interface origin: hidden, centred, 1400 x 880 (at least 900 x 640), dark
// background, the application's user agent, the bridge script in the top frame, navigation kept to the
// interface origin, and the application menu in the language the user has chosen now. The error is the
// text of what failed: the origin as a URL, the menu or the window.
framework::Result<framework::Window> open_main_window(const framework::AppHandle& app, const Shell& shell);

}  // namespace orlavo::backend

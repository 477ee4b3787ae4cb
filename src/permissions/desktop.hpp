#pragma once
// Where the permission commands look on this desktop: the environment that finds and runs the settings
// tools, and the sound device folder. The application registers none and gets this process's own; a test
// registers one as managed state.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "platform/environment.hpp"

namespace orlavo::permissions {

struct Desktop {
    platform::Environment environment;  // PATH finds "gsettings" and the settings program; they run with it whole
    std::filesystem::path sound_devices = "/dev/snd";
};

// The registered Desktop, or one with this process's environment now.
Desktop desktop_of(const framework::AppHandle& app);

// The microphone's status word: GNOME's privacy switch where its schema is installed ("true": "denied",
// "false": "granted"), else "granted" when a capture device is visible and "unknown" when none is or it
// cannot be told.
std::string microphone_access(const Desktop& desktop);

// Starts the desktop's settings program on the panel (it stays when the application ends). The error
// says why not, also when there is no such program.
std::expected<void, std::string> open_settings_panel(const Desktop& desktop, std::string_view panel);

}  // namespace orlavo::permissions

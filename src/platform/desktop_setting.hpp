#pragma once
// Reading one of the desktop's own settings (GSettings) through its command-line tool, so that the
// application does not load GLib's settings machinery for a value it reads rarely.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace orlavo::platform {

inline constexpr std::chrono::milliseconds kDesktopSettingTimeout{2000};

// Runs `<gsettings> get <schema> <key>` with exactly `environment` and answers its output without the line
// end ("true", "false", "'text'", ...). Nothing when the tool cannot start, fails (the schema or key is not
// installed), or has not ended within `timeout` (it is then killed).
std::optional<std::string> read_desktop_setting(const std::filesystem::path& gsettings, std::string_view schema,
                                                std::string_view key, const Environment& environment,
                                                std::chrono::milliseconds timeout = kDesktopSettingTimeout);

// True when the ALSA device folder (normally "/dev/snd") holds a capture device ("pcmC<card>D<device>c");
// false when it holds none; nothing when the folder cannot be read (no sound devices are visible here).
std::optional<bool> has_sound_capture_device(const std::filesystem::path& device_folder);

}  // namespace orlavo::platform

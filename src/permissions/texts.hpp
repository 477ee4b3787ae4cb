#pragma once
// The microphone permission's kind, texts and the desktop's places it reads and opens.

#include <string_view>

namespace orlavo::permissions {

// The only permission kind this platform knows.
inline constexpr std::string_view kMicrophone = "microphone";

inline constexpr std::string_view kUnavailableSpanish = "Permiso no disponible en este sistema.";
inline constexpr std::string_view kUnavailableEnglish = "Permission not available on this system.";

// Status words.
inline constexpr std::string_view kGranted = "granted";
inline constexpr std::string_view kDenied = "denied";
inline constexpr std::string_view kUnknown = "unknown";

// GNOME's switch that turns every microphone off for applications.
inline constexpr std::string_view kPrivacySchema = "org.gnome.desktop.privacy";
inline constexpr std::string_view kMicrophoneSwitch = "disable-microphone";

// The desktop's settings program and its microphone privacy panel.
inline constexpr std::string_view kSettingsProgram = "gnome-control-center";
inline constexpr std::string_view kMicrophonePanel = "microphone";
inline constexpr std::string_view kNoSettingsPanel = "cannot open the privacy settings: no settings panel found";

}  // namespace orlavo::permissions

/*
 * Reads the microphone status and opens the settings panel through a Desktop, taken from managed
 * state or built from this process's environment. The status prefers GNOME's privacy switch read
 * through gsettings and falls back to looking for a capture device; the opener starts the settings
 * program with the same environment.
 */
#include "permissions/desktop.hpp"

#include "backend/program_search.hpp"
#include "permissions/texts.hpp"
#include "platform/child_process.hpp"
#include "platform/desktop_setting.hpp"

namespace orlavo::permissions {

Desktop desktop_of(const framework::AppHandle& app) {
    // A registered Desktop is copied out, so a test's environment and device folder take the place
    // of the process's own.
    if (auto registered = app.try_state<Desktop>()) return *registered;
    return Desktop{.environment = platform::Environment::capture()};
}

std::string microphone_access(const Desktop& desktop) {
    if (auto gsettings = backend::find_program("gsettings", desktop.environment)) {
        auto value = platform::read_desktop_setting(*gsettings, kPrivacySchema, kMicrophoneSwitch, desktop.environment);
        // Any other answer (empty, an error, a missing schema) decides nothing and falls through
        // to the device check.
        if (value == "true") return std::string(kDenied);
        if (value == "false") return std::string(kGranted);
    }
    auto device = platform::has_sound_capture_device(desktop.sound_devices);
    // A failed device check counts as no device, giving "unknown", never "denied".
    return std::string(device.value_or(false) ? kGranted : kUnknown);
}

std::expected<void, std::string> open_settings_panel(const Desktop& desktop, std::string_view panel) {
    auto program = backend::find_program(kSettingsProgram, desktop.environment);
    if (!program) return std::unexpected(std::string(kNoSettingsPanel));
    platform::SpawnOptions options;
    options.program = *program;
    options.arguments = {std::string(panel)};
    options.environment.emplace(desktop.environment.variables().begin(), desktop.environment.variables().end());
    // All three streams go to the null device, so the child reads nothing from this process and
    // writes nothing into its output.
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::null_device;
    options.stderr_mode = platform::Stdio::null_device;
    // Dropped at once: the settings program is the user's to close, and is reaped once it has ended.
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return std::unexpected("cannot open the privacy settings: " + child.error().message());
    return {};
}

}  // namespace orlavo::permissions

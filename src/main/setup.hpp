#pragma once
// The setup hook: decides this launch's folders, ports and flags, prepares telemetry and the crash hook,
// registers the shared states, grants the service's pages their capability, creates the tray icon, opens the
// splash window and starts the two long-running threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/run_startup.hpp"
#include "framework/app.hpp"
#include "main/shell.hpp"
#include "platform/environment.hpp"
#include "platform/random.hpp"
#include "telemetry/telemetry.hpp"
#include "tray/status.hpp"
#include "tray/tray_icon.hpp"

namespace orlavo::main {

#ifdef ORLAVO_DEV_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

inline constexpr std::string_view kStagingIdentifier = "org.orlavo.desktop.staging";
inline constexpr std::uint16_t kDefaultDevServerPort = 5173;

// What setup takes from the outside world; tests replace any of it.
struct SetupOptions {
    std::optional<platform::Environment> environment;     // none: this process's environment at setup
    std::optional<std::filesystem::path> resource_dir;    // none: the executable's folder
    platform::RandomSource* random = nullptr;             // nullptr: the system random source
    telemetry::LoadOptions telemetry;                     // its environment defaults to setup's

    // The wiring into the tray and the service runtime.
    std::function<framework::Result<void>(const framework::AppHandle&)> create_tray_icon = tray::create_tray_icon;
    std::function<void(framework::AppHandle)> tray_status_loop = tray::poll_status_loop;
    std::function<void(framework::AppHandle)> startup_thread = backend::run_startup;
};

// The staging build is recognised by its whole bundle identifier, byte for byte.
bool is_staging_identifier(std::string_view identifier);

// "Orlavo" or "Orlavo Staging".
std::string_view data_folder_name(bool staging);

// The development server's port: never in a release build; in a development build VITE_DEV holding a
// decimal port 1-65535 gives that port, any other non-empty value 5173, an empty or missing one none.
std::optional<std::uint16_t> dev_server_port(bool development_build, std::optional<std::string_view> vite_dev);

// True when an argument after the program name is exactly "--autostart".
bool is_autostart_launch(const std::vector<std::string>& args);

// The content of "ui-language.json": exactly the JSON string "es", "en" or "system", else "system".
std::string read_ui_language(const std::filesystem::path& data_dir);

// The paths, ports and flags of this launch.
ShellLayout build_layout(const std::filesystem::path& resource_dir, const std::filesystem::path& config_home,
                         bool staging, std::optional<std::uint16_t> dev_port);

framework::Result<void> setup(framework::AppHandle& app, const SetupOptions& options = {});

}  // namespace orlavo::main

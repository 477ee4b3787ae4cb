/*
 * Runs the setup hook in a fixed order: it resolves the resource and configuration folders and
 * builds the layout, prepares the data folder, loads telemetry with its crash hook, and registers
 * the Updates, auth Store, telemetry and Shell states. It then adds the backend-origin capability,
 * creates the tray icon, refreshes autostart, opens the splash unless hidden and starts the
 * startup thread. Folder and capability failures end setup with an error text; data folder and
 * tray failures are only printed, and a splash failure goes to fail_startup.
 */
#include "main/setup.hpp"

#include <charconv>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "auth/store.hpp"
#include "backend/runtime.hpp"
#include "framework/panic.hpp"
#include "framework/plugins/autostart.hpp"
#include "main/backend_origin_capability.hpp"
#include "main/splash_window.hpp"
#include "main/startup_failure.hpp"
#include "main/ui_language.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "telemetry/capture.hpp"
#include "telemetry/crash_hook.hpp"
#include "tray/tray.hpp"
#include "updates/updates.hpp"
#include "util/uuid.hpp"

namespace orlavo::main {

namespace {

// Sixteen bytes from the given source are formatted by util::format_uuid_v4, so a test passing a
// fixed source gets a fixed id.
std::string new_instance_id(platform::RandomSource& random) {
    std::array<std::uint8_t, 16> bytes{};
    random.fill(std::as_writable_bytes(std::span(bytes)));
    return util::format_uuid_v4(bytes);
}

// A body that must run on a thread of its own; a thread that cannot be started is fatal.
void start_thread(const char* name, const std::function<void(framework::AppHandle)>& body,
                  const framework::AppHandle& app) {
    // An empty function means no thread for that role; nothing is started or reported.
    if (!body) return;
    auto thread = framework::spawn_thread(name, [body, app] { body(app); });
    if (!thread) framework::panic(std::string("cannot start the ") + name + " thread: " + thread.error());
    // Detached, so nothing here joins it; it runs until its body returns or the process exits.
    thread->detach();
}

void refresh_autostart(const framework::AppHandle& app) {
    auto autostart = app.plugin<framework::AutostartPlugin>();
    if (!autostart) return;
    // Enabling again only when already enabled refreshes the existing entry; an is_enabled error
    // or a disabled state leaves autostart untouched, and enable's result is dropped.
    auto enabled = autostart->is_enabled();
    if (enabled && *enabled) (void)autostart->enable();
}

}  // namespace

bool is_staging_identifier(std::string_view identifier) { return identifier == kStagingIdentifier; }

std::string_view data_folder_name(bool staging) { return staging ? "Orlavo Staging" : "Orlavo"; }

std::optional<std::uint16_t> dev_server_port(bool development_build, std::optional<std::string_view> vite_dev) {
    // A release build ignores VITE_DEV entirely, and an empty value counts as unset.
    if (!development_build || !vite_dev || vite_dev->empty()) return std::nullopt;
    unsigned value = 0;
    const char* end = vite_dev->data() + vite_dev->size();
    auto [stop, error] = std::from_chars(vite_dev->data(), end, value);
    // The whole value must be digits: "5174" gives 5174, while "5174x", "-1" or "abc" fail here
    // and return 5173.
    bool decimal = error == std::errc() && stop == end && (*vite_dev)[0] != '+';
    // Parsed values outside the port range also fall back: "0" or "70000" give 5173.
    if (decimal && value >= 1 && value <= 65535) return static_cast<std::uint16_t>(value);
    return kDefaultDevServerPort;
}

bool is_autostart_launch(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--autostart") return true;
    }
    return false;
}

std::string read_ui_language(const std::filesystem::path& data_dir) {
    auto text = platform::read_file(data_dir / "ui-language.json");
    if (!text) return "system";
    // Parsing without exceptions turns malformed text into a discarded value, which is not a
    // string and so falls to "system".
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_string()) {
        const auto& language = value.get_ref<const std::string&>();
        if (language == "es" || language == "en" || language == "system") return language;
    }
    return "system";
}

ShellLayout build_layout(const std::filesystem::path& resource_dir, const std::filesystem::path& config_home,
                         bool staging, std::optional<std::uint16_t> dev_port) {
    ShellLayout layout;
    // The config home plus "Orlavo" or "Orlavo Staging", so staging keeps its session and consent
    // apart.
    layout.data_dir = config_home / data_folder_name(staging);
    layout.python_exe = resource_dir / "python" / "bin" / "python3";
    layout.backend_dir = resource_dir / "backend";
    layout.service_data_dir = layout.data_dir;
    layout.dev_server_port = dev_port;
    layout.control_port = 18787;
    layout.ws_port = 18765;
    layout.oauth_port = 18788;
    layout.packaged = !kDevelopmentBuild;
    layout.staging = staging;
    return layout;
}

framework::Result<void> setup(framework::AppHandle& app, const SetupOptions& options) {
    // Tests may supply the environment; otherwise it is captured once here and used for the config
    // home, VITE_DEV and telemetry.
    const platform::Environment environment = options.environment.value_or(platform::Environment::capture());

    // 1-5: folders, flags and ports.
    std::filesystem::path resource_dir;
    if (options.resource_dir) {
        resource_dir = *options.resource_dir;
    } else {
        auto folder = platform::executable_folder();
        if (!folder) return std::unexpected("cannot resolve the resource folder: " + folder.error().message());
        resource_dir = *folder;
    }
    const bool staging = is_staging_identifier(app.config().identifier);
    auto config_home = platform::config_home(environment);
    if (!config_home) {
        return std::unexpected(std::string("cannot resolve the configuration folder: neither XDG_CONFIG_HOME nor "
                                           "HOME gives an absolute path"));
    }
    const auto vite_dev = environment.get("VITE_DEV");
    const ShellLayout layout = build_layout(resource_dir, *config_home, staging, dev_server_port(kDevelopmentBuild, vite_dev));

    // The data folder holds the session and the consent: owner-only, also when an older version made it 0755.
    if (auto made = platform::create_private_folder(layout.data_dir); !made) {
        // The failure is only printed; setup goes on with the same path.
        std::fputs(("[desktop] data folder: " + made.error().message() + "\n").c_str(), stderr);
    }

    // 6: the older session file is dropped, never migrated.
    (void)platform::remove_file_if_exists(layout.data_dir / "auth.enc");

    // 7-8
    const std::string app_version = app.config().version;
    const bool start_hidden = is_autostart_launch(app.args());

    // 9-11: telemetry, the crash hook, then the first launch.
    telemetry::LoadOptions load = options.telemetry;
    if (!load.environment) load.environment = environment;
    auto service = telemetry::Telemetry::load(layout.data_dir, layout.backend_dir, app_version, staging, load);
    telemetry::install_crash_hook(service);
    if (service->first_launch) telemetry::capture(*service, "first_launch");

    // 12
    app.manage(std::make_shared<updates::Updates>(app_version));
    // The keyring service name is the data folder name, so staging and release keep separate keys.
    const std::string key_service(data_folder_name(staging));
    app.manage(std::make_shared<auth::Store>(layout.data_dir, key_service,
                                             auth::standard_key_store(key_service, app.async_runtime_ref())));
    app.manage(service);

    // 13
    if (auto added = app.authority().add_capability(backend_origin_capability(layout)); !added) {
        return std::unexpected("cannot add the capability \"backend-origin\": " + added.error());
    }

    // 14-15
    auto shell = std::make_shared<Shell>();
    // Assigning through the base slice copies every path, port and flag at once; Shell's own
    // fields are set below.
    static_cast<ShellLayout&>(*shell) = layout;
    shell->language = read_ui_language(layout.data_dir);
    shell->instance = new_instance_id(options.random != nullptr ? *options.random : platform::system_random());
    shell->app_version = app_version;
    shell->start_hidden = start_hidden;
    app.manage(shell);

    // 16-17
    app.manage(std::make_shared<tray::Tray>());
    // An unset tray factory counts as success, so the status loop still starts; a failing factory
    // is printed and the loop is not started.
    auto tray_icon = options.create_tray_icon ? options.create_tray_icon(app) : framework::Result<void>{};
    if (tray_icon) {
        start_thread("tray-status", options.tray_status_loop, app);
    } else {
        std::fputs(("[desktop] tray: " + tray_icon.error() + "\n").c_str(), stderr);
        std::fflush(stderr);
    }

    // 18
    refresh_autostart(app);

    // 19
    if (!shell->start_hidden) {
        auto splash = open_splash_window(app, ui_is_english(*shell));
        if (!splash) {
            // Setup still returns success after handing the failure to fail_startup, but the
            // startup thread is not started on this path.
            fail_startup(app, splash.error(), "splash");
            return {};
        }
    }

    // 20
    start_thread("startup", options.startup_thread, app);
    return {};
}

}  // namespace orlavo::main

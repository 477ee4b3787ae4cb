#pragma once
// The update state: what the last check found and the verified download waiting to be installed.
// Lock order: the info lock and the download lock are never held together.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/plugins/updater.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "updates/appimage_updater.hpp"

namespace orlavo::updates {

struct Info {
    std::string version;  // the running version
    std::optional<std::string> next;
    std::optional<nlohmann::json> notes;
    std::string state = "idle";
    std::uint8_t progress = 0;
};

// A verified update and its installer bytes.
struct HeldDownload {
    framework::Update update;
    std::vector<std::uint8_t> bytes;
};

struct Updates {
    explicit Updates(std::string running_version) { info.version = std::move(running_version); }

    mutable std::mutex info_mutex;
    Info info;

    mutable std::mutex download_mutex;
    std::optional<HeldDownload> download;

    std::atomic<bool> enabled{false};

    // What the flow takes from the outside world; tests replace them before the first check. The clock drives
    // the check thread's sleeps; the environment function gives this process's environment when asked.
    platform::Clock* clock = &platform::system_clock();
    std::function<platform::Environment()> environment = [] { return platform::Environment::capture(); };
    std::string ca_file;  // tests only: the authorities the feed and the download trust
    std::uint64_t max_package_bytes = kMaxPackageBytes;
    // Starts the installed application and ends this process.
    std::function<framework::Result<void>(const framework::AppHandle&)> restart;
};

// The state words.
inline constexpr std::string_view kIdle = "idle";
inline constexpr std::string_view kChecking = "checking";
inline constexpr std::string_view kCurrent = "current";
inline constexpr std::string_view kDownloading = "downloading";
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kManual = "manual";

inline constexpr std::string_view kStateEvent = "updates-state";
inline constexpr std::string_view kUpdateUrlVariable = "ORLAVO_UPDATE_URL";

// {"version", "state", "next", "progress", "notes"} in that order.
framework::OrderedJson info_json(const Info& info);
std::string serialize_info(const Info& info);
Info snapshot(const Updates& updates);

// The only writer of state, next and progress: "ready" never changes again, and a change to the same state
// and progress is dropped. Writes the standard-error line and sends "updates-state" to "main".
void set_state(const framework::AppHandle& app, std::string_view state, std::optional<std::string> next,
               std::uint8_t progress);
// After an install from updates_restart has failed: leaves "ready" for "failed" (nothing is held any more).
void set_install_failed(const framework::AppHandle& app);

// "update_step" {stage, reason}; a failure (not of "manual") is also the error event "update_failed".
void track_step(const framework::AppHandle& app, std::string_view stage, std::string_view reason);

// One run of the update flow unless one runs or an update is held.
void start_check(const framework::AppHandle& app);
// Checks, downloads, verifies and holds.
void run_update_flow(framework::AppHandle app);

// Enables updating when the configuration has a public key, and starts the check thread once.
void start_updater(const framework::AppHandle& app);
// Waits for the interface, then checks after 5 s and every 6 hours after that. Never returns.
void check_loop_thread(framework::AppHandle app);

// The updater of this build for the configured feed (or the development override) and key.
framework::Result<std::shared_ptr<framework::Updater>> make_updater(const framework::AppHandle& app);

// Runs right before the new AppImage takes the old one's place.
void before_exit_hook(const framework::AppHandle& app);

// Installs a held download: the bytes take the AppImage's place.
framework::Result<void> install_held(const framework::AppHandle& app, const HeldDownload& held);

}  // namespace orlavo::updates

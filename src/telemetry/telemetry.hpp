#pragma once
// The shared telemetry service: where events go, the consent record, the in-flight sends, the lane they run
// on and the one HTTP client. Built once per launch by Telemetry::load and shared through a counted reference.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/random.hpp"
#include "telemetry/config.hpp"
#include "telemetry/http_client.hpp"
#include "telemetry/release.hpp"
#include "telemetry/send_lane.hpp"
#include "telemetry/settings.hpp"

namespace orlavo::telemetry {

// What load takes from the outside world; tests replace any of it.
struct LoadOptions {
    // Nothing: this process's environment at the moment of the load.
    std::optional<platform::Environment> environment;
    platform::Clock* clock = nullptr;          // nullptr: the system clock
    platform::RandomSource* random = nullptr;  // nullptr: the system random source
    HttpClientOptions client;
};

class Telemetry : public std::enable_shared_from_this<Telemetry> {
public:
    // Reads the configuration and the consent record (creating it on a first start). Never fails: what
    // cannot be read or used leaves that service off.
    static std::shared_ptr<Telemetry> load(const std::filesystem::path& data_dir,
                                           const std::filesystem::path& backend_dir, std::string version,
                                           bool staging, LoadOptions options = {});

    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    std::filesystem::path settings_path;
    std::string sentry_dsn;    // empty when none is configured or it was refused
    std::string posthog_key;   // empty when none is configured or it was refused
    std::string posthog_host;  // checked only when an event is sent
    ReleaseInfo release;
    std::optional<ErrorTarget> error_target;
    bool first_launch = false;

    platform::Clock& clock;
    platform::RandomSource& random;
    const HttpClientOptions client_options;

    // The consent record and whether it is known to be stored in "telemetry.json".
    struct SettingsState {
        Settings settings;
        bool recorded = false;
    };
    mutable std::mutex settings_mutex;
    SettingsState settings_state;  // under settings_mutex
    // A copy of settings_state.settings.errors, kept in step under settings_mutex, for the crash hook: a
    // crashing thread may already hold settings_mutex, so it must not take it.
    std::atomic<bool> errors_consent{false};

    mutable std::mutex pending_mutex;
    std::vector<SendHandle> pending;  // under pending_mutex

    // Where every usage and error send runs (never on the application's runtime); the crash report has a
    // thread of its own.
    SendLane lane;

private:
    Telemetry(platform::Clock& clock_in, platform::RandomSource& random_in, HttpClientOptions client_options_in);
    friend std::shared_ptr<HttpClient> http_client(Telemetry& telemetry);

    std::once_flag client_once_;
    std::shared_ptr<HttpClient> client_;
};

// A copy of the consent record, taken under its lock.
Settings consent_snapshot(const Telemetry& telemetry);

// The stored-record flag and the settings path, read together under the lock: the path only while the
// record is known to be stored.
std::optional<std::filesystem::path> recorded_settings_path(const Telemetry& telemetry);

// Saves the new record and makes it current. In-flight sends are cancelled unless the new record keeps usage
// consent and the same identity. On a failed write nothing changes and the write's error is returned.
std::expected<Settings, std::string> set_consent(Telemetry& telemetry, Settings settings);

// set_consent of the record that `change` makes from the current one, read, made and stored under one hold of
// the consent lock, so that a record stored meanwhile by another thread is never written over with a copy
// taken before it. `change` runs under that lock: it must not take it.
std::expected<Settings, std::string> update_consent(Telemetry& telemetry,
                                                    const std::function<Settings(const Settings& current)>& change);

// The shared client, built on the first call; nullptr for the rest of the run when building failed.
std::shared_ptr<HttpClient> http_client(Telemetry& telemetry);
std::shared_ptr<HttpClient> build_http_client(const HttpClientOptions& options);

// Adds a send to the in-flight list, dropping the handles of finished sends.
void track_task(Telemetry& telemetry, SendHandle handle);

// Tracks a new send, then queues it on the telemetry's lane (so that a consent change can cancel it before
// it may start). A full queue or a stopped lane drops it.
void start_send(Telemetry& telemetry, SendLane::Body body);

// Waits until every listed send has finished, at most 2 s (of the telemetry's clock).
void flush(Telemetry& telemetry);

// At exit: the lane takes no more sends, cancels the queued and running ones and joins its threads, waiting
// at most 2 s for them.
void shutdown(Telemetry& telemetry);

// A new random version-4 UUID in lower-case hyphenated form.
std::string new_anonymous_id(Telemetry& telemetry);

}  // namespace orlavo::telemetry

/*
 * Builds the shared telemetry service and manages its consent record and in-flight sends. load
 * applies the environment and config file, then reads the stored record or creates one on a first
 * start. update_consent writes a new record under settings_mutex and cancels the tracked sends
 * when usage consent or identity changes. start_send puts each send's handle in pending before
 * queuing it on the lane; flush polls that list and shutdown stops the lane. The HTTP client is
 * built on first use.
 */
#include "telemetry/telemetry.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "platform/files.hpp"
#include "util/utf8.hpp"
#include "telemetry/ids.hpp"

namespace orlavo::telemetry {

namespace {

// Variable names read from the environment, each paired in apply_configuration with a config-file
// key.
constexpr std::string_view dsn_variable = "ORLAVO_SENTRY_DSN";
constexpr std::string_view key_variable = "ORLAVO_POSTHOG_KEY";
constexpr std::string_view host_variable = "ORLAVO_POSTHOG_HOST";

// flush waits at most two seconds, checking the pending list every 20 ms: about 100 checks before
// it gives up.
constexpr auto flush_limit = std::chrono::seconds(2);
constexpr auto flush_poll = std::chrono::milliseconds(20);

platform::Environment capture_environment() {
    // Only these three names are passed to capture.
    constexpr std::array<std::string_view, 3> names{dsn_variable, key_variable, host_variable};
    return platform::Environment::capture(names);
}

void apply_configuration(Telemetry& telemetry, const std::filesystem::path& config_path,
                         const platform::Environment& environment) {
    auto config = read_config(config_path);
    if (!config) return;  // a broken file switches both services off, whatever the environment says
    if (auto dsn = config_value(environment, dsn_variable, "sentryDsn", *config)) {
        telemetry.sentry_dsn = accepted_dsn(*dsn);
    }
    if (auto key = config_value(environment, key_variable, "posthogKey", *config)) {
        telemetry.posthog_key = accepted_posthog_key(*key);
    }
    // The host falls back to default_posthog_host when neither source gives one.
    telemetry.posthog_host =
        config_value(environment, host_variable, "posthogHost", *config).value_or(std::string(default_posthog_host));
    // The error target comes only from a non-empty DSN; otherwise it stays nullopt.
    if (!telemetry.sentry_dsn.empty()) telemetry.error_target = error_target_from_dsn(telemetry.sentry_dsn);
}

// The consent record at start-up: the stored one, a new one on a first start, or an empty one (both consents
// off) when the stored file cannot be read or is not a valid record; an invalid file is left as it is.
Telemetry::SettingsState load_settings(Telemetry& telemetry) {
    // Default state: both consents off, an empty id and recorded false.
    Telemetry::SettingsState state;
    auto text = platform::read_file(telemetry.settings_path);
    if (!text) {
        // A read error other than a missing file creates nothing, so an unreadable file is never
        // written over.
        if (!platform::is_missing(text.error())) return state;
        // First start: both consents on with a new identity, kept only once saved; a failed save
        // leaves the empty, unrecorded state and first_launch false.
        Settings fresh{new_anonymous_id(telemetry), std::nullopt, true, true};
        if (save_settings(telemetry.settings_path, fresh)) {
            state = {std::move(fresh), true};
            telemetry.first_launch = true;
        }
        return state;
    }
    // Text that is not valid UTF-8 is handled like an invalid record.
    if (!util::is_valid_utf8(*text)) return state;
    if (auto stored = parse_settings(*text)) state = {std::move(*stored), true};
    return state;
}

}  // namespace

Telemetry::Telemetry(platform::Clock& clock_in, platform::RandomSource& random_in,
                     HttpClientOptions client_options_in)
    : clock(clock_in), random(random_in), client_options(std::move(client_options_in)) {}

std::shared_ptr<Telemetry> Telemetry::load(const std::filesystem::path& data_dir,
                                           const std::filesystem::path& backend_dir, std::string version,
                                           bool staging, LoadOptions options) {
    // The constructor is private, so make_shared cannot reach it and new is used directly.
    std::shared_ptr<Telemetry> telemetry(
        new Telemetry(options.clock != nullptr ? *options.clock : platform::system_clock(),
                      options.random != nullptr ? *options.random : platform::system_random(),
                      std::move(options.client)));
    telemetry->settings_path = data_dir / "telemetry.json";
    apply_configuration(*telemetry, backend_dir / "telemetry-config.json",
                        options.environment ? *options.environment : capture_environment());
    telemetry->release = {std::move(version), staging ? "staging" : "production"};
    // load_settings needs settings_path, set above, and the random source for a new identity.
    auto state = load_settings(*telemetry);
    // settings_state and errors_consent are written together under settings_mutex, the same rule
    // update_consent keeps.
    std::lock_guard lock(telemetry->settings_mutex);
    telemetry->settings_state = std::move(state);
    telemetry->errors_consent.store(telemetry->settings_state.settings.errors);
    return telemetry;
}

Settings consent_snapshot(const Telemetry& telemetry) {
    std::lock_guard lock(telemetry.settings_mutex);
    return telemetry.settings_state.settings;
}

std::optional<std::filesystem::path> recorded_settings_path(const Telemetry& telemetry) {
    std::lock_guard lock(telemetry.settings_mutex);
    if (!telemetry.settings_state.recorded) return std::nullopt;
    return telemetry.settings_path;
}

std::expected<Settings, std::string> set_consent(Telemetry& telemetry, Settings settings) {
    // The lambda ignores the current record and moves the caller's settings out; update_consent
    // calls it once.
    return update_consent(telemetry, [&settings](const Settings&) { return std::move(settings); });
}

std::expected<Settings, std::string> update_consent(Telemetry& telemetry,
                                                    const std::function<Settings(const Settings& current)>& change) {
    std::lock_guard settings_lock(telemetry.settings_mutex);
    // change runs under settings_mutex, so calling consent_snapshot or update_consent from it
    // would deadlock.
    Settings settings = change(telemetry.settings_state.settings);
    // The file is written before memory changes, so a failed write leaves the current record and
    // pending sends untouched.
    if (auto saved = save_settings(telemetry.settings_path, settings); !saved) {
        return std::unexpected(saved.error());
    }
    const Settings& current = telemetry.settings_state.settings;
    // Sends survive only when usage stays on with the same identity; turning usage off, or keeping
    // it on with a new anonymousId, cancels every tracked send.
    if (!(settings.usage && settings.anonymousId == current.anonymousId)) {
        std::vector<SendHandle> cancelled;
        {
            // The list is swapped out under pending_mutex and cancelled after releasing it, so
            // cancel never runs with pending_mutex held.
            std::lock_guard pending_lock(telemetry.pending_mutex);
            cancelled.swap(telemetry.pending);
        }
        for (auto& handle : cancelled) handle.cancel();
    }
    // Any successful save marks the record as stored, even when load had left it unrecorded.
    telemetry.settings_state = {settings, true};
    telemetry.errors_consent.store(settings.errors);
    return settings;
}

std::shared_ptr<HttpClient> build_http_client(const HttpClientOptions& options) {
    auto client = make_http_client(options);
    // A failed build yields nullptr, and call_once in http_client keeps that result for the run.
    return client ? *client : nullptr;
}

std::shared_ptr<HttpClient> http_client(Telemetry& telemetry) {
    // Concurrent first callers wait for one build instead of each making a client.
    std::call_once(telemetry.client_once_, [&] { telemetry.client_ = build_http_client(telemetry.client_options); });
    return telemetry.client_;
}

void track_task(Telemetry& telemetry, SendHandle handle) {
    std::lock_guard lock(telemetry.pending_mutex);
    // Pruning finished handles on each add keeps the list from growing with every send.
    std::erase_if(telemetry.pending, [](const SendHandle& listed) { return listed.is_finished(); });
    telemetry.pending.push_back(std::move(handle));
}

void start_send(Telemetry& telemetry, SendLane::Body body) {
    auto handle = SendHandle::make();
    // Tracked before submit, so a consent change made between the two still finds and cancels this
    // send.
    track_task(telemetry, handle);
    (void)telemetry.lane.submit(handle, std::move(body));  // a refused send is finished, and leaves the list
}

// Polls with the telemetry's clock, so a test clock controls both the deadline and the sleeps.
void flush(Telemetry& telemetry) {
    auto deadline = telemetry.clock.steady_now() + flush_limit;
    while (telemetry.clock.steady_now() < deadline) {
        {
            std::lock_guard lock(telemetry.pending_mutex);
            // An empty list counts as all finished, so flush returns at once.
            if (std::ranges::all_of(telemetry.pending,
                                    [](const SendHandle& listed) { return listed.is_finished(); })) {
                return;
            }
        }
        telemetry.clock.sleep_for(flush_poll);
    }
}

// Whether every thread was joined is ignored; the lane waits up to its join_limit.
void shutdown(Telemetry& telemetry) { (void)telemetry.lane.shutdown(); }

std::string new_anonymous_id(Telemetry& telemetry) { return random_uuid(telemetry.random); }

}  // namespace orlavo::telemetry


/*
 * Builds the speech service's environment map in two layers. The first layer depends on the build:
 * either a fixed release set, in which only chosen snapshot variables appear, or the whole
 * snapshot adjusted for development. The second is a common layer of application settings, whose
 * entries overwrite any earlier value of the same name. Helpers turn snapshot values and paths
 * into text, and set_env writes each entry.
 */
#include "backend/service_environment.hpp"

#include "backend/path_text.hpp"
#include "platform/folders.hpp"
#include "util/utf8.hpp"

namespace orlavo::backend {

namespace {

constexpr std::string_view kAudioHelper = "wasapi_capture.py";

void set_release_variables(EnvMap& environment, const ServiceEnvironmentInputs& inputs,
                           const platform::Environment& snapshot) {
    // Each of these four is always set, to an empty value when the snapshot lacks it or holds
    // non-UTF-8 bytes.
    for (std::string_view name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        set_env(environment, name, environment_text(snapshot, name));
    }
    // PATH is fixed here rather than copied from the snapshot.
    set_env(environment, "PATH", kServiceSearchPath);
    const std::string temp = temp_folder_text(snapshot);
    // All three temporary-folder names get the same trimmed folder; for example, TMPDIR
    // "/var/tmp/" gives "/var/tmp" for each.
    for (std::string_view name : {"TEMP", "TMP", "TMPDIR"}) set_env(environment, name, temp);
    set_env(environment, "PYTHONUTF8", "1");
    set_env(environment, "NATIVE_AUDIO_HELPER", path_to_string(inputs.backend_dir / kAudioHelper));
    set_env(environment, "TRANSLATE_BACKEND", "opus");
    set_env(environment, "ROOM_AUDIO_BACKEND", "native");
    set_env(environment, "OPUS_MODEL_DIR", path_to_string(inputs.data_dir / "models" / "opus"));
    // This is the one variable here that is copied only when set and non-empty; otherwise it is
    // absent from the map.
    if (auto model_url = snapshot.get_non_empty("ORLAVO_MODEL_BASE_URL")) {
        set_env(environment, "ORLAVO_MODEL_BASE_URL", *model_url);
    }
    set_env(environment, "HF_HOME", path_to_string(inputs.data_dir / "model-cache"));
    set_env(environment, "HF_HUB_OFFLINE", "1");
    set_env(environment, "TOKENIZERS_PARALLELISM", "false");
    set_env(environment, "PYTHONNOUSERSITE", "1");
    set_env(environment, "PYTHONDONTWRITEBYTECODE", "1");
}

// Gives the stored value when present and non-empty, else null, so an inherited empty value counts
// as unset.
const std::string* non_empty(const EnvMap& environment, const std::string& name) {
    auto found = environment.find(name);
    return found != environment.end() && !found->second.empty() ? &found->second : nullptr;
}

void set_development_variables(EnvMap& environment, const ServiceEnvironmentInputs& inputs) {
    set_env(environment, "PYTHONUTF8", "1");
    // A non-empty inherited backend is kept. Otherwise a named device or device hint chooses
    // "device", and neither chooses "native".
    if (non_empty(environment, "ROOM_AUDIO_BACKEND") == nullptr) {
        bool device = non_empty(environment, "AUDIO_DEVICE") != nullptr ||
                      non_empty(environment, "ROOM_DEVICE_HINT") != nullptr;
        set_env(environment, "ROOM_AUDIO_BACKEND", device ? "device" : "native");
    }
    // By now ROOM_AUDIO_BACKEND is always present, either inherited non-empty or chosen just
    // above.
    if (environment["ROOM_AUDIO_BACKEND"] == "native") {
        const std::string* inherited = non_empty(environment, "NATIVE_AUDIO_HELPER");
        // An absolute inherited value replaces the folder, as path joining does.
        auto helper = inputs.backend_dir / (inherited != nullptr ? std::filesystem::path(*inherited)
                                                                  : std::filesystem::path(kAudioHelper));
        // For example, with backend_dir "/app", an inherited "tools/cap.py" gives
        // "/app/tools/cap.py", while "/opt/cap.py" stays "/opt/cap.py".
        set_env(environment, "NATIVE_AUDIO_HELPER", path_to_string(helper));
    }
}

std::string_view app_environment(const ServiceEnvironmentInputs& inputs) {
    // Packaged builds are staging or production; an unpackaged build reports development whatever
    // its staging flag says.
    if (!inputs.packaged) return "development";
    return inputs.staging ? "staging" : "production";
}

void set_common_variables(EnvMap& environment, const ServiceEnvironmentInputs& inputs, const std::string& data_dir) {
    // No account and an empty account id both count as signed out, and ORLAVO_USER_ID is then
    // empty.
    const bool signed_out = !inputs.account_id || inputs.account_id->empty();
    set_env(environment, "ORLAVO_ROOT_DATA_DIR", data_dir);
    set_env(environment, "ORLAVO_DATA_DIR", data_dir);
    set_env(environment, "ORLAVO_USER_ID", inputs.account_id.value_or(""));
    set_env(environment, "ORLAVO_SIGNED_OUT", signed_out ? "1" : "0");
    set_env(environment, "ORLAVO_INSTANCE", inputs.instance);
    set_env(environment, "ORLAVO_TELEMETRY_CONFIG", inputs.telemetry_config);
    set_env(environment, "ORLAVO_APP_VERSION", inputs.app_version);
    set_env(environment, "ORLAVO_APP_ENV", app_environment(inputs));
    set_env(environment, "ORLAVO_SENTRY_DSN", inputs.sentry_dsn);
    set_env(environment, "ORLAVO_POSTHOG_KEY", inputs.posthog_key);
    set_env(environment, "ORLAVO_POSTHOG_HOST", inputs.posthog_host);
    set_env(environment, "OV_LOCAL_TOKEN", inputs.token);
    set_env(environment, "CONTROL_PORT", std::to_string(inputs.control_port));
    set_env(environment, "WS_PORT", std::to_string(inputs.ws_port));
    set_env(environment, "SUPABASE_URL", inputs.cloud.url);
    set_env(environment, "SUPABASE_PUBLISHABLE_KEY", inputs.cloud.publishable_key);
}

}  // namespace

std::string temp_folder_text(const platform::Environment& snapshot) {
    std::string text = path_to_string(platform::temp_folder(snapshot));
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

std::string environment_text(const platform::Environment& snapshot, std::string_view name) {
    auto value = snapshot.get(name);
    // Absent and non-UTF-8 values both give empty text, so callers cannot tell them from a
    // variable that is set but empty.
    if (!value || !util::is_valid_utf8(*value)) return {};
    return std::string(*value);
}

EnvMap service_environment(const ServiceEnvironmentInputs& inputs, const platform::Environment& snapshot) {
    // Converted once, this text feeds both data-folder variables of the common layer.
    const std::string data_dir = path_to_string(inputs.data_dir);
    EnvMap environment;
    if (inputs.packaged) {
        set_release_variables(environment, inputs, snapshot);
    } else {
        // insert does not overwrite existing keys, but the map is still empty here, so every
        // snapshot entry is copied as it is.
        environment.insert(snapshot.variables().begin(), snapshot.variables().end());
        set_development_variables(environment, inputs);
    }
    set_common_variables(environment, inputs, data_dir);
    return environment;
}

}  // namespace orlavo::backend

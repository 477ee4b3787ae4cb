// The environment the speech service is started with, for both build kinds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backend/service_environment.hpp"

namespace orlavo::backend {
namespace {

using Snapshot = platform::Environment::Map;

// A packaged build with every field filled, so each output variable has a known source; tests
// change single fields of a copy.
ServiceEnvironmentInputs release_inputs() {
    ServiceEnvironmentInputs inputs;
    inputs.packaged = true;
    inputs.backend_dir = "/opt/orlavo/backend";
    inputs.data_dir = "/home/ana/.config/Orlavo";
    inputs.instance = "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10";
    inputs.app_version = "0.3.3";
    inputs.telemetry_config = "/home/ana/.config/Orlavo/telemetry.json";
    inputs.sentry_dsn = "https://pub@errors.example/5";
    inputs.posthog_key = "phc_key";
    inputs.posthog_host = "https://events.example";
    inputs.token = std::string(64, 'c');
    inputs.control_port = 18787;
    inputs.ws_port = 18765;
    inputs.cloud = {"https://cloud.example", "pk_public"};
    return inputs;
}

// Differs from the release inputs only in packaged, so any difference in the output comes from the
// build kind.
ServiceEnvironmentInputs development_inputs() {
    auto inputs = release_inputs();
    inputs.packaged = false;
    return inputs;
}

// Returns nullopt for an absent variable and the value otherwise, so "set to empty" and "not set"
// stay distinguishable; several tests rely on that.
std::optional<std::string> value(const EnvMap& environment, const std::string& name) {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

// The map is compared whole, so any extra or missing variable fails. From the snapshot only HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME, TMPDIR and ORLAVO_MODEL_BASE_URL get through. PATH is replaced
// by a fixed list and LD_PRELOAD is dropped. OV_LOCAL_TOKEN and SUPABASE_URL come from the inputs,
// not the snapshot.
TEST(ReleaseEnvironment, IsBuiltFromNothingButTheNamedVariables) {
    platform::Environment snapshot(Snapshot{{"HOME", "/home/ana"},
                                            {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                            {"XDG_CONFIG_HOME", "/home/ana/.config"},
                                            {"TMPDIR", "/var/tmp/"},
                                            {"PATH", "/home/ana/bin:/usr/bin"},
                                            {"LD_PRELOAD", "/tmp/evil.so"},
                                            {"OV_LOCAL_TOKEN", "stale"},
                                            {"SUPABASE_URL", "https://from-the-environment.example"},
                                            {"ORLAVO_MODEL_BASE_URL", "https://models.example"}});
    // XDG_CACHE_HOME is missing from the snapshot yet appears as empty. TMPDIR loses its trailing
    // slash and also fills TEMP and TMP. No account_id gives an empty user id with
    // ORLAVO_SIGNED_OUT "1", and a packaged build without staging gives production.
    EnvMap expected = {
        {"HOME", "/home/ana"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"XDG_CONFIG_HOME", "/home/ana/.config"},
        {"XDG_CACHE_HOME", ""},
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"TEMP", "/var/tmp"},
        {"TMP", "/var/tmp"},
        {"TMPDIR", "/var/tmp"},
        {"PYTHONUTF8", "1"},
        {"NATIVE_AUDIO_HELPER", "/opt/orlavo/backend/wasapi_capture.py"},
        {"TRANSLATE_BACKEND", "opus"},
        {"ROOM_AUDIO_BACKEND", "native"},
        {"OPUS_MODEL_DIR", "/home/ana/.config/Orlavo/models/opus"},
        {"ORLAVO_MODEL_BASE_URL", "https://models.example"},
        {"HF_HOME", "/home/ana/.config/Orlavo/model-cache"},
        {"HF_HUB_OFFLINE", "1"},
        {"TOKENIZERS_PARALLELISM", "false"},
        {"PYTHONNOUSERSITE", "1"},
        {"PYTHONDONTWRITEBYTECODE", "1"},
        {"ORLAVO_ROOT_DATA_DIR", "/home/ana/.config/Orlavo"},
        {"ORLAVO_DATA_DIR", "/home/ana/.config/Orlavo"},
        {"ORLAVO_USER_ID", ""},
        {"ORLAVO_SIGNED_OUT", "1"},
        {"ORLAVO_INSTANCE", "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10"},
        {"ORLAVO_TELEMETRY_CONFIG", "/home/ana/.config/Orlavo/telemetry.json"},
        {"ORLAVO_APP_VERSION", "0.3.3"},
        {"ORLAVO_APP_ENV", "production"},
        {"ORLAVO_SENTRY_DSN", "https://pub@errors.example/5"},
        {"ORLAVO_POSTHOG_KEY", "phc_key"},
        {"ORLAVO_POSTHOG_HOST", "https://events.example"},
        {"OV_LOCAL_TOKEN", std::string(64, 'c')},
        {"CONTROL_PORT", "18787"},
        {"WS_PORT", "18765"},
        {"SUPABASE_URL", "https://cloud.example"},
        {"SUPABASE_PUBLISHABLE_KEY", "pk_public"},
    };
    EXPECT_EQ(service_environment(release_inputs(), snapshot), expected);
}

// With an empty snapshot the four home and XDG variables are still present but empty, PATH keeps
// its fixed value and TMPDIR falls back to /tmp. The model address is left out entirely rather
// than set empty.
TEST(ReleaseEnvironment, VariablesTheApplicationLacksAreSetEmpty) {
    auto environment = service_environment(release_inputs(), platform::Environment());
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        EXPECT_EQ(value(environment, name), "") << name;
    }
    EXPECT_EQ(value(environment, "PATH"), "/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(value(environment, "TMPDIR"), "/tmp");
    EXPECT_EQ(value(environment, "ORLAVO_MODEL_BASE_URL"), std::nullopt);
}

// A read value that is not valid UTF-8 becomes an empty string instead of being dropped or passed
// as raw bytes, and the other read variables are unaffected.
TEST(ReleaseEnvironment, ReadVariablesThatAreNotUtf8BecomeEmpty) {
    platform::Environment snapshot(Snapshot{{"HOME", "/home/\xff"}, {"XDG_CACHE_HOME", "/home/ana/.cache"}});
    auto environment = service_environment(release_inputs(), snapshot);
    EXPECT_EQ(value(environment, "HOME"), "");
    EXPECT_EQ(value(environment, "XDG_CACHE_HOME"), "/home/ana/.cache");
}

// An empty model address is handled like an unset one: the variable is omitted, not passed as
// empty.
TEST(ReleaseEnvironment, EmptyModelAddressIsNotPassed) {
    platform::Environment snapshot(Snapshot{{"ORLAVO_MODEL_BASE_URL", ""}});
    EXPECT_EQ(value(service_environment(release_inputs(), snapshot), "ORLAVO_MODEL_BASE_URL"), std::nullopt);
}

// Trailing slashes and backslashes are stripped, so "/var/tmp/" and a run mixing both separators
// give "/var/tmp". A relative, empty or unset TMPDIR falls back to "/tmp", and TEMP and TMP in the
// built environment always equal temp_folder_text.
TEST(TempFolderText, NeverEndsWithASeparator) {
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    for (const auto& c : {Case{std::nullopt, "/tmp"}, Case{"/var/tmp/", "/var/tmp"}, Case{"/var/tmp//\\/", "/var/tmp"},
                          Case{"/scratch", "/scratch"}, Case{"relative/tmp/", "/tmp"}, Case{"", "/tmp"}}) {
        Snapshot variables;
        if (c.tmpdir) variables.emplace("TMPDIR", *c.tmpdir);
        platform::Environment snapshot(variables);
        EXPECT_EQ(temp_folder_text(snapshot), c.expected) << c.tmpdir.value_or("(unset)");
        auto environment = service_environment(release_inputs(), snapshot);
        EXPECT_EQ(value(environment, "TEMP"), c.expected);
        EXPECT_EQ(value(environment, "TMP"), c.expected);
    }
}

// Both build kinds are checked. A missing or empty account gives an empty ORLAVO_USER_ID and
// ORLAVO_SIGNED_OUT "1", while a set account is passed through with "0".
TEST(CommonVariables, AccountAndSignedOut) {
    struct Case {
        std::optional<std::string> account;
        std::string user_id;
        std::string signed_out;
    };
    for (const auto& c : {Case{std::nullopt, "", "1"}, Case{"", "", "1"},
                          Case{"0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e", "0"}}) {
        // inputs is a copy, so setting account_id here leaves the helper functions' values
        // untouched for later iterations.
        for (auto inputs : {release_inputs(), development_inputs()}) {
            inputs.account_id = c.account;
            auto environment = service_environment(inputs, platform::Environment());
            EXPECT_EQ(value(environment, "ORLAVO_USER_ID"), c.user_id);
            EXPECT_EQ(value(environment, "ORLAVO_SIGNED_OUT"), c.signed_out);
        }
    }
}

// Packaged builds choose production or staging by the staging flag. Unpackaged builds give
// development whichever way staging is set.
TEST(CommonVariables, ApplicationEnvironmentFollowsTheBuild) {
    struct Case {
        bool packaged;
        bool staging;
        const char* expected;
    };
    for (const auto& c : {Case{true, false, "production"}, Case{true, true, "staging"},
                          Case{false, false, "development"}, Case{false, true, "development"}}) {
        auto inputs = release_inputs();
        inputs.packaged = c.packaged;
        inputs.staging = c.staging;
        EXPECT_EQ(value(service_environment(inputs, platform::Environment()), "ORLAVO_APP_ENV"), c.expected);
    }
}

// Development keeps every inherited variable, including EDITOR, a name differing from PATH only in
// case as its own entry, and bytes that are not UTF-8, none of which release keeps. Names both
// builds set, such as OV_LOCAL_TOKEN, CONTROL_PORT, SUPABASE_URL and PYTHONUTF8, are overwritten
// with the application's values. Release-only names like TRANSLATE_BACKEND and TMPDIR are not
// added.
TEST(DevelopmentEnvironment, StartsFromTheApplicationsOwnAndReplacesTheCommonNames) {
    platform::Environment snapshot(Snapshot{{"PATH", "/home/ana/bin:/usr/bin"},
                                            {"EDITOR", "vi"},
                                            {"Path", "a second entry that differs only in case"},
                                            {"RAW", "bytes \xff kept"},
                                            {"OV_LOCAL_TOKEN", "stale"},
                                            {"CONTROL_PORT", "1"},
                                            {"SUPABASE_URL", "https://inherited.example"},
                                            {"PYTHONUTF8", "0"}});
    auto inputs = development_inputs();
    // With no cloud configuration SUPABASE_URL is set to empty, which overrides the inherited
    // address instead of leaving it.
    inputs.cloud = {};
    auto environment = service_environment(inputs, snapshot);
    EXPECT_EQ(value(environment, "PATH"), "/home/ana/bin:/usr/bin");
    EXPECT_EQ(value(environment, "EDITOR"), "vi");
    EXPECT_EQ(value(environment, "Path"), "a second entry that differs only in case");
    EXPECT_EQ(value(environment, "RAW"), "bytes \xff kept");
    EXPECT_EQ(value(environment, "OV_LOCAL_TOKEN"), std::string(64, 'c'));
    EXPECT_EQ(value(environment, "CONTROL_PORT"), "18787");
    EXPECT_EQ(value(environment, "SUPABASE_URL"), "");
    EXPECT_EQ(value(environment, "PYTHONUTF8"), "1");
    EXPECT_EQ(value(environment, "TRANSLATE_BACKEND"), std::nullopt);
    EXPECT_EQ(value(environment, "TMPDIR"), std::nullopt);
}

// A non-empty inherited ROOM_AUDIO_BACKEND wins and is compared case-sensitively. Otherwise a
// non-empty AUDIO_DEVICE or ROOM_DEVICE_HINT gives "device", and anything else gives "native".
// Only exactly "native" gets a helper: an inherited absolute path is kept, a relative one is
// joined to backend_dir, and an empty or missing one becomes the bundled script. For other
// backends an inherited helper passes through unchanged and none is added.
TEST(DevelopmentEnvironment, AudioBackendAndHelper) {
    struct Case {
        const char* name;
        Snapshot inherited;
        std::string backend;
        std::optional<std::string> helper;
    };
    const std::string bundled = "/opt/orlavo/backend/wasapi_capture.py";
    const std::vector<Case> cases = {
        {"nothing inherited", {}, "native", bundled},
        {"a device", {{"AUDIO_DEVICE", "hw:1"}}, "device", std::nullopt},
        {"a device hint", {{"ROOM_DEVICE_HINT", "usb"}}, "device", std::nullopt},
        {"an empty device", {{"AUDIO_DEVICE", ""}}, "native", bundled},
        {"an empty backend", {{"ROOM_AUDIO_BACKEND", ""}, {"AUDIO_DEVICE", "hw:1"}}, "device", std::nullopt},
        {"device keeps its helper",
         {{"ROOM_AUDIO_BACKEND", "device"}, {"NATIVE_AUDIO_HELPER", "helper.py"}},
         "device",
         "helper.py"},
        {"an inherited backend wins over a device", {{"ROOM_AUDIO_BACKEND", "native"}, {"AUDIO_DEVICE", "hw:1"}},
         "native", bundled},
        {"only exactly native gets a helper", {{"ROOM_AUDIO_BACKEND", "Native"}}, "Native", std::nullopt},
        {"an absolute helper stays absolute", {{"NATIVE_AUDIO_HELPER", "/usr/lib/capture.py"}}, "native",
         "/usr/lib/capture.py"},
        {"a relative helper joins the backend folder", {{"NATIVE_AUDIO_HELPER", "tools/capture.py"}}, "native",
         "/opt/orlavo/backend/tools/capture.py"},
        {"an empty helper is the bundled one", {{"NATIVE_AUDIO_HELPER", ""}}, "native", bundled},
    };
    for (const auto& c : cases) {
        // Development inputs are used so the inherited snapshot passes through and can steer both
        // choices.
        auto environment = service_environment(development_inputs(), platform::Environment(c.inherited));
        EXPECT_EQ(value(environment, "ROOM_AUDIO_BACKEND"), c.backend) << c.name;
        EXPECT_EQ(value(environment, "NATIVE_AUDIO_HELPER"), c.helper) << c.name;
    }
}

}  // namespace
}  // namespace orlavo::backend

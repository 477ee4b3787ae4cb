// Loading the telemetry service: the consent record at first and later starts, and the configuration.

#include <fstream>

#include <gtest/gtest.h>

#include "telemetry/support/telemetry_world.hpp"

namespace orlavo::telemetry {
namespace {

using testing::TelemetryWorld;

TEST(Load, FirstStartCreatesTheRecordAndTheNextStartReadsIt) {
    TelemetryWorld world;
    std::filesystem::remove(world.data_dir());  // the data folder is created too
    auto first = world.load();
    EXPECT_TRUE(first->first_launch);
    const std::string expected =
        R"({"usage":true,"errors":true,"anonymousId":"00010203-0405-4607-8809-0a0b0c0d0e0f"})";
    EXPECT_EQ(world.read_settings(), expected);
    EXPECT_EQ(recorded_settings_path(*first), world.settings_file());
    EXPECT_TRUE(first->errors_consent.load());

    auto second = world.load();
    EXPECT_FALSE(second->first_launch);
    EXPECT_EQ(serialize_settings(consent_snapshot(*second)), expected);
    EXPECT_EQ(world.read_settings(), expected);
}

TEST(Load, InvalidRecordLeavesBothConsentsOffAndTheFileUntouched) {
    const std::string invalid[] = {
        R"({"usage":"yes","errors":true,"anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e"})",
        R"({"usage":true,"errors":true,"anonymousId":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})",
        R"({"usage":true,"errors":true,"anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e")",
        "{\"usage\":true,\"errors\":true,\"anonymousId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"x\":\"\xff\"}",
        "",
    };
    for (const auto& text : invalid) {
        TelemetryWorld world;
        world.write_settings(text);
        auto telemetry = world.load();
        EXPECT_EQ(consent_snapshot(*telemetry), Settings{}) << text;
        EXPECT_FALSE(recorded_settings_path(*telemetry));
        EXPECT_FALSE(telemetry->first_launch);
        EXPECT_FALSE(telemetry->errors_consent.load());
        EXPECT_EQ(world.read_settings(), text);
    }
}

TEST(Load, UnreadableOrUnwritableRecordIsNotCreated) {
    TelemetryWorld unreadable;
    std::filesystem::create_directory(unreadable.settings_file());  // a folder where the file should be
    auto telemetry = unreadable.load();
    EXPECT_EQ(consent_snapshot(*telemetry), Settings{});
    EXPECT_FALSE(telemetry->first_launch);
    EXPECT_TRUE(std::filesystem::is_directory(unreadable.settings_file()));

    TelemetryWorld unwritable;
    std::filesystem::remove(unwritable.data_dir());
    { std::ofstream blocker(unwritable.data_dir()); }  // a file where the data folder should be
    auto unsaved = unwritable.load();
    EXPECT_EQ(consent_snapshot(*unsaved), Settings{});
    EXPECT_FALSE(unsaved->first_launch);
    EXPECT_FALSE(recorded_settings_path(*unsaved));
}

const platform::Environment full_environment{
    {"ORLAVO_SENTRY_DSN", "https://envkey@errors.example.io/9"},
    {"ORLAVO_POSTHOG_KEY", "phc_env"},
    {"ORLAVO_POSTHOG_HOST", "https://events.example.io"},
};

TEST(Load, BrokenConfigurationSilencesBothServicesWhateverTheEnvironment) {
    for (const char* broken : {"{not json", "\xff\xfe{}", ""}) {
        TelemetryWorld world;
        world.write_config(broken);
        auto telemetry = world.load(full_environment);
        EXPECT_EQ(telemetry->sentry_dsn, "");
        EXPECT_FALSE(telemetry->error_target);
        EXPECT_EQ(telemetry->posthog_key, "");
        EXPECT_EQ(telemetry->posthog_host, "");
        EXPECT_TRUE(telemetry->first_launch);  // the consent record is still made
    }
}

TEST(Load, ConfigurationFromTheFileTheEnvironmentOrTheDefaults) {
    TelemetryWorld world;
    auto none = world.load();  // no file, no environment
    EXPECT_EQ(none->sentry_dsn, "");
    EXPECT_EQ(none->posthog_key, "");
    EXPECT_EQ(none->posthog_host, "https://us.i.posthog.com");
    EXPECT_EQ(none->release.environment, "production");

    auto from_environment = world.load(full_environment);
    EXPECT_EQ(from_environment->error_target->envelope_url, "https://errors.example.io/api/9/envelope/");
    EXPECT_EQ(from_environment->error_target->public_key, "envkey");
    EXPECT_EQ(from_environment->posthog_key, "phc_env");
    EXPECT_EQ(from_environment->posthog_host, "https://events.example.io");

    world.write_config(R"({"sentryDsn":"https://filekey@files.example.io/3","posthogKey":"phc_file",)"
                       R"("posthogHost":"https://file.example.io","other":1})");
    auto from_file = world.load({{"ORLAVO_POSTHOG_KEY", ""}});
    EXPECT_EQ(from_file->sentry_dsn, "https://filekey@files.example.io/3");
    EXPECT_EQ(from_file->posthog_key, "phc_file");
    EXPECT_EQ(from_file->posthog_host, "https://file.example.io");

    world.write_config(R"({"sentryDsn":"https://user:pass@files.example.io/3","posthogKey":"key_without_prefix"})");
    auto refused = world.load();
    EXPECT_EQ(refused->sentry_dsn, "");
    EXPECT_FALSE(refused->error_target);
    EXPECT_EQ(refused->posthog_key, "");

    world.write_config(R"({"sentryDsn":"https://key@files.example.io/not-a-project"})");
    auto no_target = world.load();
    EXPECT_EQ(no_target->sentry_dsn, "https://key@files.example.io/not-a-project");
    EXPECT_FALSE(no_target->error_target);
}

}  // namespace
}  // namespace orlavo::telemetry

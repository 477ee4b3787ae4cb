// The consent record's stored form and the configuration's rules.

#include <gtest/gtest.h>

#include "telemetry/config.hpp"
#include "telemetry/settings.hpp"

namespace orlavo::telemetry {
namespace {

TEST(ConsentRecord, SerialisesInItsFixedKeyOrderWithoutWhiteSpace) {
    Settings settings{"0f8fad5b-d9cb-469f-a165-70867728950e", std::nullopt, false, true};
    EXPECT_EQ(serialize_settings(settings),
              R"({"usage":false,"errors":true,"anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
    settings.account = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    EXPECT_EQ(serialize_settings(settings),
              R"({"usage":false,"errors":true,"anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
              R"("account":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})");
}

TEST(ConsentRecord, ParsesOnlyValidRecords) {
    const std::string id = R"("anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e")";
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {R"({"usage":true,"errors":false,)" + id + "}", true},
        {R"({"errors":false,"usage":true,"extra":[1],)" + id + "}", true},
        {R"({"usage":true,"errors":false,"anonymousId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", true},
        {R"({"usage":"true","errors":false,)" + id + "}", false},  // a string for a boolean
        {R"({"errors":false,)" + id + "}", false},                 // "usage" missing
        {R"({"usage":true,"errors":null,)" + id + "}", false},
        {R"({"usage":true,"errors":false,"anonymousId":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})", false},  // v1
        {R"({"usage":true,"errors":false,"anonymousId":"0f8fad5b-d9cb-469f-c165-70867728950e"})", false},  // variant
        {R"({"usage":true,"errors":false,"anonymousId":"0f8fad5bd9cb469fa16570867728950e"})", false},  // 32 digits
        {R"({"usage":true,"errors":false,"anonymousId":7})", false},
        {"[]", false},
        {"", false},
        {"{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_settings(c.text).has_value(), c.valid) << c.text;
}

TEST(ConsentRecord, DropsAnAccountThatIsNotAUuidAndKeepsTheRest) {
    auto parsed = parse_settings(
        R"({"usage":true,"errors":true,"anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e","account":"bob"})");
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->account);
    EXPECT_TRUE(parsed->usage);
    auto with_account = parse_settings(
        R"({"usage":true,"errors":true,"anonymousId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
        R"("account":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})");
    ASSERT_TRUE(with_account);
    EXPECT_EQ(with_account->account, "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

TEST(ConfigValue, EnvironmentWinsWhenSetNonEmptyAndValidUtf8) {
    nlohmann::json file = {{"posthogKey", "phc_file"}, {"posthogHost", 7}};
    struct Case {
        platform::Environment environment;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{{"ORLAVO_POSTHOG_KEY", "phc_env"}}, "phc_env"},
        {{{"ORLAVO_POSTHOG_KEY", ""}}, "phc_file"},          // empty: the file counts
        {{{"ORLAVO_POSTHOG_KEY", "phc_\xff"}}, "phc_file"},  // not UTF-8: the file counts
        {{}, "phc_file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config_value(c.environment, "ORLAVO_POSTHOG_KEY", "posthogKey", file), c.expected);
    }
    // Members that are not non-empty strings do not count.
    EXPECT_EQ(config_value({}, "ORLAVO_POSTHOG_HOST", "posthogHost", file), std::nullopt);
    EXPECT_EQ(config_value({}, "X", "posthogKey", nlohmann::json{{"posthogKey", ""}}), std::nullopt);
    EXPECT_EQ(config_value({{"X", "from env"}}, "X", "posthogKey", nlohmann::json()), "from env");
}

TEST(Dsn, AcceptedOnlyAsHttpsWithAUserAndNoPassword) {
    EXPECT_EQ(accepted_dsn("https://key@o1.ingest.example.io/42"), "https://key@o1.ingest.example.io/42");
    for (const char* refused : {"http://key@host/42", "https://host/42", "https://key:secret@host/42", "key@host/42",
                                "https://key@/42"}) {
        EXPECT_EQ(accepted_dsn(refused), "") << refused;
    }
}

TEST(Dsn, ErrorTargetFromItsHostPortPathAndProjectId) {
    struct Case {
        const char* dsn;
        const char* envelope_url;  // nullptr: no target
    };
    const Case cases[] = {
        {"https://abc@o1.ingest.example.io/42", "https://o1.ingest.example.io/api/42/envelope/"},
        {"https://abc@example.io:443/42", "https://example.io/api/42/envelope/"},          // the default port
        {"https://abc@example.io:8443/sub/path/7", "https://example.io:8443/sub/path/api/7/envelope/"},
        {"https://abc@EXAMPLE.io/7?x=1", "https://example.io/api/7/envelope/"},
        {"https://abc@example.io/", nullptr},     // no project id
        {"https://abc@example.io/4a", nullptr},   // not decimal
        {"https://abc@example.io/42/", nullptr},  // the last "/" ends the path
        {"https://example.io/42", nullptr},       // no user name
        {"http://abc@example.io/42", nullptr},
    };
    for (const auto& c : cases) {
        auto target = error_target_from_dsn(c.dsn);
        if (c.envelope_url == nullptr) {
            EXPECT_FALSE(target) << c.dsn;
            continue;
        }
        ASSERT_TRUE(target) << c.dsn;
        EXPECT_EQ(target->envelope_url, c.envelope_url);
        EXPECT_EQ(target->public_key, "abc");
        EXPECT_EQ(target->dsn, c.dsn);
    }
}

TEST(PosthogKey, NeedsTheProvidersPrefix) {
    EXPECT_EQ(accepted_posthog_key("phc_abc"), "phc_abc");
    EXPECT_EQ(accepted_posthog_key("phc_"), "phc_");
    EXPECT_EQ(accepted_posthog_key("phc"), "");
    EXPECT_EQ(accepted_posthog_key("PHC_abc"), "");
}

}  // namespace
}  // namespace orlavo::telemetry

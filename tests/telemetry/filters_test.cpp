// The text checks that decide what may leave the machine: account ids and event properties.

#include <gtest/gtest.h>

#include "auth/is_uuid.hpp"
#include "telemetry/properties.hpp"

namespace orlavo::telemetry {
namespace {

TEST(IsUuid, AcceptsAnyVersionAndCaseAndRefusesOtherShapes) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},     // upper case
        {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", true},     // version 1
        {"00000000-0000-0000-0000-000000000000", true},     // no version or variant rule
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},  // braces
        {"0f8fad5b-d9cb-469f-a16570867728950e", false},     // a missing group
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},     // a short last group
        {"0f8fad5bd-9cb-469f-a165-70867728950e", false},    // groups of the wrong length
        {"0f8fad5b-d9cb-469f-a165-70867728950e-", false},   // a sixth, empty group
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},    // not hexadecimal
        {"0f8fad5bd9cb469fa16570867728950e", false},        // no hyphens
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(auth::is_uuid(c.text), c.accepted) << c.text;
}

TEST(FilterProperties, KeepsOnlyKnownKeysWithLowerCaseTokenValues) {
    Properties given = {
        {"area", "desktop"},     {"Area", "desktop"},          // a key with a capital letter
        {"stage", "first"},      {"reason", ""},               // an empty value
        {"action", "Start"},     {"outcome", "v2"},            // a capital letter, a digit
        {"outcome", "to-prep"},  {"email", "someone"},         // a hyphen; an unknown key
        {"stage", "second_try"},                               // the later "stage" wins
    };
    auto kept = filter_properties(given);
    std::map<std::string, nlohmann::json> expected = {{"area", "desktop"}, {"stage", "second_try"}};
    EXPECT_EQ(kept, expected);
}

TEST(FilterProperties, ValuesOutsideTheTokenAlphabetAreDropped) {
    for (const char* value : {"a b", "ä", "a\n", "A", "0", "-", ".", "\xff"}) {
        EXPECT_TRUE(filter_properties({{"reason", value}}).empty()) << value;
    }
    EXPECT_EQ(filter_properties({{"reason", "_"}}).at("reason"), "_");
}

}  // namespace
}  // namespace orlavo::telemetry

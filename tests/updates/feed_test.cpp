// The feed's release manifest and the version order it is judged by.

#include <gtest/gtest.h>

#include "updates/feed.hpp"
#include "updates/semver.hpp"

namespace orlavo::updates {
namespace {

using nlohmann::json;

// Each neighbouring pair must compare lower. Pre-releases sit below their release, numeric
// identifiers compare as numbers (beta.2 before beta.11), numeric ones sit below alphanumeric ones
// (alpha.1 before alpha.beta), and 0.3.4 sits below 0.10.0.
TEST(Semver, OrdersByPrecedence) {
    // Each is lower than the next.
    const char* ordered[] = {"0.3.3-alpha", "0.3.3-alpha.1", "0.3.3-alpha.beta", "0.3.3-beta.2", "0.3.3-beta.11",
                             "0.3.3",       "0.3.4",         "0.10.0",           "1.0.0"};
    // The i + 1 bound stops at the last pair, so nine versions give eight comparisons.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto lower = parse_version(ordered[i]);
        auto higher = parse_version(ordered[i + 1]);
        ASSERT_TRUE(lower && higher) << ordered[i];
        EXPECT_LT(*lower, *higher) << ordered[i] << " < " << ordered[i + 1];
    }
    // Build metadata after "+" plays no part in the comparison.
    EXPECT_EQ(*parse_version("1.2.3+build.7"), *parse_version("1.2.3"));
    // Rejected forms include a missing patch, a "v" prefix, leading zeros in a number or a numeric
    // pre-release, an empty pre-release or build, a non-digit part, an empty part and the empty
    // string.
    for (const char* bad : {"0.4", "v0.4.0", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "", "1.2.3+", "1..3"}) {
        EXPECT_FALSE(parse_version(bad).has_value()) << bad;
    }
}

// A well-formed manifest for linux-x86_64; the signature text is only compared as given and is
// never verified here.
json manifest(const std::string& version = "0.4.0") {
    return {{"version", version},
            {"notes", "# en\n- [new] A"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", "https://example.test/Orlavo.AppImage"}, {"signature", "c2ln"}}}}}};
}

// The result has two layers: an error for an unusable manifest, and inside it an empty value when
// nothing is newer than the installed version.
TEST(Feed, OffersOnlyANewerVersion) {
    auto offered = read_manifest(manifest().dump(), "0.3.3");
    ASSERT_TRUE(offered.has_value()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->version, "0.4.0");
    EXPECT_EQ((*offered)->download_url, "https://example.test/Orlavo.AppImage");
    EXPECT_EQ((*offered)->signature, "c2ln");
    EXPECT_EQ((*offered)->notes, "# en\n- [new] A");
    // "0.3.3-rc.1" is a pre-release of 0.3.3, so it ranks below the installed 0.3.3 and is not
    // offered.
    for (const char* not_newer : {"0.3.3", "0.3.2", "0.3.3-rc.1"}) {
        auto checked = read_manifest(manifest(not_newer).dump(), "0.3.3");
        ASSERT_TRUE(checked.has_value()) << checked.error();
        EXPECT_FALSE(checked->has_value()) << not_newer;
    }
}

TEST(Feed, RefusesManifestsItCannotUse) {
    // Walks every key of the path but the last, then erases the last key from that object. For
    // example, {"platforms","linux-x86_64","url"} drops only the entry's url.
    auto without = [](std::initializer_list<const char*> path) {
        auto m = manifest();
        json* at = &m;
        std::vector<const char*> steps(path);
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) at = &(*at)[steps[i]];
        at->erase(steps.back());
        return m.dump();
    };
    // Replaces one member of the platform entry, keeping the rest valid, so each case breaks
    // exactly one thing.
    auto with = [](const char* platform_member, json value) {
        auto m = manifest();
        m["platforms"]["linux-x86_64"][platform_member] = std::move(value);
        return m.dump();
    };
    std::pair<const char*, std::string> cases[] = {
        {"not JSON", "<html>"},
        {"not an object", "[1]"},
        {"no version", without({"version"})},
        {"version not semantic", manifest("0.4").dump()},
        {"no platforms", without({"platforms"})},
        {"no entry for this platform", without({"platforms", "linux-x86_64"})},
        {"no url", without({"platforms", "linux-x86_64", "url"})},
        {"no signature", without({"platforms", "linux-x86_64", "signature"})},
        {"http download", with("url", "http://example.test/Orlavo.AppImage")},
        {"url not text", with("url", 5)},
        {"notes not text", [] { auto m = manifest(); m["notes"] = json::array(); return m.dump(); }()},
    };
    // Each of these must come back as an error, not as "nothing newer".
    for (const auto& [name, body] : cases) {
        auto checked = read_manifest(body, "0.3.3");
        EXPECT_FALSE(checked.has_value()) << name;
    }
}

}  // namespace
}  // namespace orlavo::updates

// Capability admission: window labels, URL patterns, local pages, allow and deny.
#include <gtest/gtest.h>

#include "framework/permissions.hpp"
#include "framework/support/running_app.hpp"

namespace orlavo::framework {
namespace {

struct Admission {
    const char* label;
    const char* url;
    bool admitted;
};

TEST(RuntimeAuthority, AdmissionTable) {
    RuntimeAuthority authority(orlavo::framework::testing::test_context().permissions);
    ASSERT_TRUE(authority.add_capability(orlavo::framework::testing::backend_capability()).has_value());
    const Admission cases[] = {
        {"main", "http://127.0.0.1:18787/", true},
        {"main", "http://127.0.0.1:18787/index.html?x=1#top", true},
        {"overlay", "http://127.0.0.1:18787/overlay.html", true},
        {"main", "http://127.0.0.1:18787", true},                 // the path "/" after parsing
        {"main", "http://0x7f.0.0.1:18787/", true},               // the same host after parsing
        {"main", "http://localhost:18787/", false},
        {"main", "http://127.0.0.1:18788/", false},
        {"main", "http://127.0.0.1/", false},
        {"main", "https://127.0.0.1:18787/", false},
        {"main", "ws://127.0.0.1:18787/", false},
        {"main", "http://user@127.0.0.1:18787/", false},          // user information
        {"main", "http://127.0.0.1:18787@evil.example/", false},  // the host is evil.example
        {"main", "http://127.0.0.1.evil.example:18787/", false},
        {"main", "orlavo://localhost/index.html", false},         // the capability is not local
        {"main", "not a url", false},
        {"splash", "http://127.0.0.1:18787/", false},
        {"Main", "http://127.0.0.1:18787/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authority.check("ping", c.label, std::string_view(c.url)).has_value(), c.admitted)
            << c.label << " " << c.url;
    }
    auto refused = authority.check("ping", "splash", std::string_view("http://127.0.0.1:18787/"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("ping"), std::string::npos);
}

TEST(RuntimeAuthority, LocalCapabilityAdmitsOnlyOurOwnPages) {
    RuntimeAuthority authority(orlavo::framework::testing::test_context().permissions);
    Capability local;
    local.identifier = "local-pages";
    local.local = true;
    local.windows = {"splash"};
    local.permissions = {"allow-ping"};
    ASSERT_TRUE(authority.add_capability(local).has_value());
    EXPECT_TRUE(authority.check("ping", "splash", std::string_view("orlavo://localhost/index.html")).has_value());
    EXPECT_FALSE(authority.check("ping", "splash", std::string_view("http://127.0.0.1:18787/")).has_value());
    EXPECT_FALSE(authority.check("echo", "splash", std::string_view("orlavo://localhost/index.html")).has_value());
}

TEST(RuntimeAuthority, DenyInAnyApplyingCapabilityWins) {
    RuntimeAuthority authority(orlavo::framework::testing::test_context().permissions);
    ASSERT_TRUE(authority.add_capability(orlavo::framework::testing::backend_capability()).has_value());
    Capability deny;
    deny.identifier = "deny-echo";
    deny.windows = {"overlay"};
    deny.remote_urls = {"http://127.0.0.1:18787/*"};
    deny.permissions = {"deny-echo"};
    ASSERT_TRUE(authority.add_capability(deny).has_value());
    EXPECT_FALSE(authority.check("echo", "overlay", std::string_view("http://127.0.0.1:18787/overlay.html")).has_value());
    EXPECT_TRUE(authority.check("echo", "main", std::string_view("http://127.0.0.1:18787/")).has_value());
    EXPECT_TRUE(authority.check("ping", "overlay", std::string_view("http://127.0.0.1:18787/overlay.html")).has_value());
}

TEST(RuntimeAuthority, AddingCapabilitiesRejectsDuplicatesAndUnknownNames) {
    RuntimeAuthority authority(orlavo::framework::testing::test_context().permissions);
    ASSERT_TRUE(authority.add_capability(orlavo::framework::testing::backend_capability()).has_value());
    auto again = authority.add_capability(orlavo::framework::testing::backend_capability());
    ASSERT_FALSE(again.has_value());
    EXPECT_NE(again.error().find("already exists"), std::string::npos);

    Capability unknown;
    unknown.identifier = "unknown";
    unknown.permissions = {"allow-nothing-here"};
    EXPECT_FALSE(authority.add_capability(unknown).has_value());

    Capability bad_pattern;
    bad_pattern.identifier = "bad-pattern";
    bad_pattern.remote_urls = {"http://*.example/*"};
    EXPECT_FALSE(authority.add_capability(bad_pattern).has_value());

    Capability other_platform = orlavo::framework::testing::backend_capability();
    other_platform.identifier = "windows-only";
    other_platform.platforms = {"windows"};
    ASSERT_TRUE(authority.add_capability(other_platform).has_value());
    EXPECT_TRUE(authority.has_capability("windows-only"));
}

TEST(UrlPattern, PathWildcards) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"/*", "/", true},          {"/*", "/a/b", true},        {"/app/*", "/app/x", true},
        {"/app/*", "/apple", false}, {"/a*c", "/abbbc", true},    {"/a*c", "/abbbd", false},
        {"/exact", "/exact", true}, {"/exact", "/exact/", false}, {"/*/x", "/a/b/x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(path_glob_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

}  // namespace
}  // namespace orlavo::framework

// URLs and origins the application itself relies on: the interface origin, look-alikes of it, and
// the pages with opaque origins that must never match it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "oauth/origin_string.hpp"
#include "util/url.hpp"
#include "util/url_remembered.hpp"

namespace orlavo::util {
namespace {

struct AppCase {
    const char* input;
    const char* href;
    const char* origin;
    const char* host;  // the "host" getter: hostname plus ":port" when not default
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
};

const AppCase app_cases[] = {
    {"http://127.0.0.1:18787/overlay.html?x#y", "http://127.0.0.1:18787/overlay.html?x#y", "http://127.0.0.1:18787",
     "127.0.0.1:18787", "127.0.0.1", "18787", "/overlay.html", "?x", "#y"},
    {"http://localhost:18787/", "http://localhost:18787/", "http://localhost:18787", "localhost:18787", "localhost",
     "18787", "/", "", ""},
    // The would-be host and port are user info; the origin is the host after "@".
    {"http://127.0.0.1:18787@evil.example/", "http://127.0.0.1:18787@evil.example/", "http://evil.example",
     "evil.example", "evil.example", "", "/", "", ""},
    {"HTTP://127.0.0.1:18787/", "http://127.0.0.1:18787/", "http://127.0.0.1:18787", "127.0.0.1:18787", "127.0.0.1",
     "18787", "/", "", ""},
    {"http://0x7f.1:18787/", "http://127.0.0.1:18787/", "http://127.0.0.1:18787", "127.0.0.1:18787", "127.0.0.1",
     "18787", "/", "", ""},
    {"http://[::1]:18787/", "http://[::1]:18787/", "http://[::1]:18787", "[::1]:18787", "[::1]", "18787", "/", "", ""},
    {"http://127.0.0.1.:18787/", "http://127.0.0.1:18787/", "http://127.0.0.1:18787", "127.0.0.1:18787", "127.0.0.1",
     "18787", "/", "", ""},
    {"http://127.0.0.1:80/", "http://127.0.0.1/", "http://127.0.0.1", "127.0.0.1", "127.0.0.1", "", "/", "", ""},
    {"https://Example.COM:443/a/./b/../c", "https://example.com/a/c", "https://example.com", "example.com",
     "example.com", "", "/a/c", "", ""},
    // A custom scheme has an opaque origin even though it has a host.
    {"orlavo://localhost/index.html", "orlavo://localhost/index.html", "null", "localhost", "localhost", "",
     "/index.html", "", ""},
    {"about:blank", "about:blank", "null", "", "", "", "blank", "", ""},
    {"data:text/html,x", "data:text/html,x", "null", "", "", "", "text/html,x", "", ""},
    {"file:///home/user/page.html", "file:///home/user/page.html", "null", "", "", "", "/home/user/page.html", "", ""},
};

void PrintTo(const AppCase& c, std::ostream* out) { *out << c.input; }

class AppUrl : public testing::TestWithParam<AppCase> {};

TEST_P(AppUrl, ParsesToTheExpectedParts) {
    const AppCase& c = GetParam();
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(oauth::origin_string(*url), c.origin);
    EXPECT_EQ(url->host_and_port(), c.host);
    EXPECT_EQ(url->hostname(), c.hostname);
    EXPECT_EQ(url->port_text(), c.port);
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(url->hash(), c.hash);
}

INSTANTIATE_TEST_SUITE_P(Table, AppUrl, testing::ValuesIn(app_cases));

TEST(AppUrl, RefusesHostsThatCannotBeAnOrigin) {
    for (const char* input : {"http://", "http://:18787/", "http://127.0.0.1:65536/", "http://[::1/",
                              "http://127.0.0.256/", "http://1.2.3.4.5/", "http://exa mple/", "overlay.html"}) {
        EXPECT_FALSE(parse_url(input).has_value()) << input;
    }
}

TEST(AppUrl, ResolvesReferencesAgainstTheInterfaceOrigin) {
    const auto base = parse_url("http://127.0.0.1:18787/splash/index.html?q#f");
    ASSERT_TRUE(base.has_value());
    const std::pair<const char*, const char*> cases[] = {
        {"overlay.html", "http://127.0.0.1:18787/splash/overlay.html"},
        {"../../../x", "http://127.0.0.1:18787/x"},
        {"/%2e%2E/y", "http://127.0.0.1:18787/y"},
        {"?z", "http://127.0.0.1:18787/splash/index.html?z"},
        {"#g", "http://127.0.0.1:18787/splash/index.html?q#g"},
        {"", "http://127.0.0.1:18787/splash/index.html?q"},
        {"\\\\evil.example\\p", "http://evil.example/p"},
        {"//[0:0:0:0:0:0:0:1]:18787", "http://[::1]:18787/"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto url = parse_url(reference, &*base);
        ASSERT_TRUE(url.has_value()) << reference;
        EXPECT_EQ(url->href(), expected) << reference;
    }
}

TEST(AppUrl, MalformedUtf8InTheInputBecomesReplacementCharacters) {
    const auto url = parse_url("http://h/a\xFF\xC3?b\x80#c\xED\xA0\x80");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->pathname(), "/a%EF%BF%BD%EF%BF%BD");
    EXPECT_EQ(url->search(), "?b%EF%BF%BD");
    EXPECT_EQ(url->hash(), "#c%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    EXPECT_FALSE(parse_url("http://h\xFF/").has_value());
}

TEST(DefaultPort, IsKnownOnlyForTheSchemesWithOne) {
    EXPECT_EQ(default_port("http"), 80);
    EXPECT_EQ(default_port("https"), 443);
    EXPECT_EQ(default_port("ws"), 80);
    EXPECT_EQ(default_port("wss"), 443);
    EXPECT_EQ(default_port("ftp"), 21);
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_EQ(default_port("HTTP"), std::nullopt);
}

TEST(AppUrl, RememberedParsingFollowsEveryChangeOfText) {
    // Alternating texts, a failure in between and a repeat: each answer is that of parse_url on its text.
    const std::vector<std::string> texts = {"http://127.0.0.1:18787/", "http://127.0.0.1:18787/", "not a url",
                                            "http://127.0.0.1:18787/overlay.html", "http://127.0.0.1:18787/"};
    for (const auto& text : texts) {
        const auto& remembered = parse_url_remembered(text);
        const auto fresh = parse_url(text);
        ASSERT_EQ(remembered.has_value(), fresh.has_value()) << text;
        if (fresh) {
            EXPECT_EQ(remembered->href(), fresh->href()) << text;
        }
    }
}

}  // namespace
}  // namespace orlavo::util

// The sign-in link rules and the form reading of queries they rest on.

#include <gtest/gtest.h>

#include "oauth/sign_in_link.hpp"
#include "oauth/url_query.hpp"
#include "util/url.hpp"

namespace orlavo::oauth {
namespace {

using nlohmann::json;

constexpr std::uint16_t kPort = 18788;
const std::string kNonce = "0123456789abcdef0123456789abcdef";
const std::string kRedirect = "http%3A%2F%2F127.0.0.1%3A18788%2Fauth%2Fcallback%3Fnonce%3D" + kNonce;

// With its defaults this gives the accepted Google link, so each case changes only the origin, the
// query or the path. The origin holds scheme, host and port together, so cases can vary the port
// inside it.
std::string link(const std::string& origin = "https://auth.example.com", const std::string& query =
                 "provider=google&redirect_to=" + kRedirect, const std::string& path = "/auth/v1/authorize") {
    return origin + path + "?" + query;
}

// Fixes the provider as apple and keeps the default origin and path, so only the redirect target
// varies. The target is inserted as given, so a caller chooses whether it is escaped.
std::string with_redirect(const std::string& target) { return link("https://auth.example.com", "provider=apple&redirect_to=" + target); }

// A link of exactly `bytes` bytes, padded in an ignored query key.
std::string link_of_size(std::size_t bytes) {
    // Callers must pass at least base.size() bytes. The 'p' filler makes up the rest, so 8192
    // gives a link of exactly 8192 bytes, which is accepted, and 8193 gives one byte more, which
    // is refused.
    std::string base = link() + "&pad=";
    return base + std::string(bytes - base.size(), 'p');
}

// link is json so that a number, an object or null goes through the same accept_sign_in_link call
// as a string. accepted defaults to false, so a refused case only needs a name and a link.
struct LinkCase {
    const char* name;
    json link;
    std::string base = "https://auth.example.com";
    bool accepted = false;
};

class SignInLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SignInLinks, FollowEveryRule) {
    const auto& c = GetParam();
    // A case passes when acceptance matches. An accepted link must also yield kNonce, the nonce
    // every accepted case's redirect carries, whether that redirect is escaped or plain.
    auto accepted = accept_sign_in_link(c.link, c.base, kPort);
    EXPECT_EQ(accepted.has_value(), c.accepted) << c.link.dump();
    if (accepted) {
        EXPECT_EQ(accepted->nonce, kNonce);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInLinks,
    ::testing::Values(
        LinkCase{"Google", link(), "https://auth.example.com", true},
        LinkCase{"AppleWithOtherKeys", link("https://auth.example.com", "scopes=email&provider=apple&redirect_to=" + kRedirect),
                 "https://auth.example.com", true},
        LinkCase{"BaseWithPathAndUpperCaseHost", link("https://AUTH.example.com:443"), "https://auth.Example.com/x/", true},
        LinkCase{"PlainRedirectTarget", with_redirect("http://127.0.0.1:18788/auth/callback?nonce=" + kNonce),
                 "https://auth.example.com", true},
        LinkCase{"RedirectEndsInEmptyFragment", with_redirect(kRedirect + "%23"), "https://auth.example.com", true},
        LinkCase{"LinkEndsInEmptyFragment", link() + "#", "https://auth.example.com", true},
        LinkCase{"LocalhostHttpBase", link("http://localhost:54321"), "http://localhost:54321", true},
        LinkCase{"LoopbackHttpBase", link("http://127.0.0.1:54321"), "http://127.0.0.1:54321", true},
        LinkCase{"Ipv6LoopbackHttpBase", link("http://[::1]:54321"), "http://[::1]:54321", true},
        LinkCase{"AtTheSizeLimit", link_of_size(8192), "https://auth.example.com", true},
        LinkCase{"OverTheSizeLimit", link_of_size(8193)},
        LinkCase{"HttpBaseElsewhere", link("http://auth.example.com"), "http://auth.example.com"},
        LinkCase{"HttpLinkForHttpsBase", link("http://auth.example.com")},
        LinkCase{"OtherHost", link("https://evil.example.com")},
        LinkCase{"OtherPort", link("https://auth.example.com:8443")},
        LinkCase{"BaseNotAUrl", link(), ""},
        LinkCase{"FtpBase", link("ftp://auth.example.com"), "ftp://auth.example.com"},
        LinkCase{"PathWithTrailingSlash", link("https://auth.example.com", "provider=google&redirect_to=" + kRedirect,
                                               "/auth/v1/authorize/")},
        LinkCase{"OtherPath", link("https://auth.example.com", "provider=google&redirect_to=" + kRedirect, "/auth/v1/token")},
        LinkCase{"UserName", link("https://user@auth.example.com")},
        LinkCase{"Password", link("https://:pw@auth.example.com")},
        LinkCase{"Fragment", link() + "#x"},
        LinkCase{"CapitalGoogle", link("https://auth.example.com", "provider=Google&redirect_to=" + kRedirect)},
        LinkCase{"TwoProviders", link("https://auth.example.com", "provider=google&provider=apple&redirect_to=" + kRedirect)},
        LinkCase{"OtherProvider", link("https://auth.example.com", "provider=github&redirect_to=" + kRedirect)},
        LinkCase{"NoProvider", link("https://auth.example.com", "redirect_to=" + kRedirect)},
        LinkCase{"NoRedirect", link("https://auth.example.com", "provider=google")},
        LinkCase{"TwoRedirects", link("https://auth.example.com", "provider=google&redirect_to=" + kRedirect + "&redirect_to=" + kRedirect)},
        LinkCase{"RedirectNotAUrl", with_redirect("%2Fauth%2Fcallback%3Fnonce%3D" + kNonce)},
        LinkCase{"RedirectToLocalhost", with_redirect("http://localhost:18788/auth/callback?nonce=" + kNonce)},
        LinkCase{"RedirectToOtherPort", with_redirect("http://127.0.0.1:18789/auth/callback?nonce=" + kNonce)},
        LinkCase{"RedirectOverHttps", with_redirect("https://127.0.0.1:18788/auth/callback?nonce=" + kNonce)},
        LinkCase{"RedirectToOtherPath", with_redirect("http://127.0.0.1:18788/auth/callback/?nonce=" + kNonce)},
        LinkCase{"RedirectWithFragment", with_redirect(kRedirect + "%23x")},
        LinkCase{"RedirectWithSecondKey", with_redirect(kRedirect + "%26code%3Dx")},
        LinkCase{"RedirectWithTwoNonces", with_redirect(kRedirect + "%26nonce%3D" + kNonce)},
        LinkCase{"ShortNonce", with_redirect("http://127.0.0.1:18788/auth/callback?nonce=" + kNonce.substr(1))},
        LinkCase{"LongNonce", with_redirect("http://127.0.0.1:18788/auth/callback?nonce=" + kNonce + "0")},
        LinkCase{"UpperCaseNonce", with_redirect("http://127.0.0.1:18788/auth/callback?nonce=0123456789ABCDEF0123456789abcdef")},
        LinkCase{"NoNonce", with_redirect("http://127.0.0.1:18788/auth/callback")},
        LinkCase{"Relative", "/auth/v1/authorize?provider=google&redirect_to=" + kRedirect},
        LinkCase{"Number", 7},
        LinkCase{"Object", json{{"url", link()}}},
        LinkCase{"Null", nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SignInLinks, TheBrowserGetsTheParsedLinkAndTheRedirectIsTheLoopbackCallback) {
    auto accepted = accept_sign_in_link(link("HTTPS://Auth.Example.COM:443") + "#", "https://auth.example.com", kPort);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->href, link() + "#");
    EXPECT_EQ(redirect_url(kPort), "http://127.0.0.1:18788/auth/callback");
    EXPECT_EQ(redirect_url(40001), "http://127.0.0.1:40001/auth/callback");
}

TEST(FormQuery, DecodesValuesInOrderAndKeepsOnlyNonceQueriesApart) {
    // Each '&' piece is read as a key and a value: "&&" yields nothing, a bare "a" gives "", '+'
    // becomes a space, and %41 decodes to "A" while the malformed %zz stays as written. Keys are
    // decoded too, so "b%3D" is found as "b=", and "=v" is found under the empty key. Values keep
    // query order: "1", "A%zz", "". The lone %FF byte comes out as the three bytes shown, not as
    // itself.
    auto url = util::parse_url("http://h/p?a=1&&b=x+y&a=%41%zz&a&=v&b%3D=%FF");
    ASSERT_TRUE(url);
    EXPECT_EQ(query_values(*url, "a"), (std::vector<std::string>{"1", "A%zz", ""}));
    EXPECT_EQ(query_values(*url, "b"), (std::vector<std::string>{"x y"}));
    EXPECT_EQ(query_values(*url, "b="), (std::vector<std::string>{"\xEF\xBF\xBD"}));
    EXPECT_EQ(query_values(*url, ""), (std::vector<std::string>{"v"}));
    EXPECT_TRUE(query_values(*util::parse_url("http://h/p"), "a").empty());

    // A missing query, an empty one, repeated nonce keys, empty pieces and a nonce key with no '='
    // all count as nonce only, and so does a key that decodes to "nonce" (%63).
    for (const char* only : {"http://h/p", "http://h/p?", "http://h/p?nonce=1&nonce=2", "http://h/p?&nonce&", "http://h/p?non%63e=1"}) {
        EXPECT_TRUE(query_is_only_nonce(*util::parse_url(only))) << only;
    }
    // Any other key fails, including the empty key, "Nonce" (case matters) and "nonce+", which
    // decodes to "nonce" with a trailing space.
    for (const char* other : {"http://h/p?nonce=1&x=2", "http://h/p?=1", "http://h/p?Nonce=1", "http://h/p?nonce+=1"}) {
        EXPECT_FALSE(query_is_only_nonce(*util::parse_url(other))) << other;
    }
}

}  // namespace
}  // namespace orlavo::oauth

// billing_open: the link rules, the normalised link handed to the opener, the answers in both languages and
// the telemetry records of every outcome.

#include <gtest/gtest.h>

#include "language/support/language_world.hpp"
#include "main/billing_open.hpp"
#include "main/external_links.hpp"

namespace orlavo::main {
namespace {

using framework::Json;
using framework::Result;
using orlavo::testing::LanguageWorld;

struct LinkCase {
    const char* name;
    Json link;
    std::optional<std::string> opened;  // none: rejected
};

class BillingLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(BillingLinks, OnlyHttpsLinksToTheProviderWithoutCredentialsAreAccepted) {
    const auto& c = GetParam();
    EXPECT_EQ(accepted_billing_link(c.link, "example.com"), c.opened) << c.link.dump();
}

std::string padded(std::size_t bytes) {
    std::string link = "https://pay.example.com/?p=";
    return link + std::string(bytes - link.size(), 'a');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BillingLinks,
    ::testing::Values(
        LinkCase{"TheDomainItself", "https://example.com/pay", "https://example.com/pay"},
        LinkCase{"ASubdomainWithQueryAndFragment", "https://checkout.example.com/c/1?x=2#top",
                 "https://checkout.example.com/c/1?x=2#top"},
        LinkCase{"NormalisedSchemeHostAndPath", "HTTPS://Checkout.EXAMPLE.com/a/../Pay",
                 "https://checkout.example.com/Pay"},
        LinkCase{"DefaultPortDroppedOtherKept", "https://a.b.example.com:443/x", "https://a.b.example.com/x"},
        LinkCase{"OtherPortKept", "https://pay.example.com:8443/x", "https://pay.example.com:8443/x"},
        LinkCase{"NoPathGetsSlash", "https://example.com", "https://example.com/"},
        LinkCase{"AtTheSizeLimit", padded(8192), padded(8192)},
        LinkCase{"OverTheSizeLimit", padded(8193), std::nullopt},
        LinkCase{"PlainHttp", "http://example.com/pay", std::nullopt},
        LinkCase{"OtherScheme", "wss://example.com/pay", std::nullopt},
        LinkCase{"UserName", "https://user@example.com/pay", std::nullopt},
        LinkCase{"PasswordOnly", "https://:secret@example.com/pay", std::nullopt},
        LinkCase{"UserAndPassword", "https://user:secret@pay.example.com/", std::nullopt},
        LinkCase{"EndsInTheDomainWithoutTheDot", "https://evilexample.com/pay", std::nullopt},
        LinkCase{"TheDomainAsALabel", "https://example.com.evil.net/pay", std::nullopt},
        LinkCase{"AnotherDomain", "https://example.co/pay", std::nullopt},
        LinkCase{"TrailingDotHost", "https://pay.example.com./", std::nullopt},
        LinkCase{"Relative", "/billing/pay", std::nullopt},
        LinkCase{"WithoutScheme", "example.com/pay", std::nullopt},
        LinkCase{"NoHost", "mailto:billing@example.com", std::nullopt},
        LinkCase{"Unparsable", "https://exa mple.com/", std::nullopt},
        LinkCase{"Empty", "", std::nullopt},
        LinkCase{"Number", 42, std::nullopt},
        LinkCase{"Null", nullptr, std::nullopt},
        LinkCase{"Object", Json{{"url", "https://example.com/"}}, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BillingLinks, NoConfiguredDomainAcceptsNothing) {
    EXPECT_EQ(accepted_billing_link("https://example.com./", ""), std::nullopt);
    EXPECT_EQ(accepted_billing_link("https://example.com/", ""), std::nullopt);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::multiset<std::string> reasons(const std::vector<Json>& events, const char* where) {
    std::multiset<std::string> out;
    for (const auto& event : events) out.insert(event.at(where).value("reason", ""));
    return out;
}

TEST(BillingOpen, OpensAcceptedLinksRefusesOthersAndRecordsEveryOutcome) {
    LanguageWorld world({.language = "en", .telemetry = true});
    const std::string accepted = "https://CHECKOUT." + upper(billing_domain()) + "/session/1";
    const std::string normalised = "https://checkout." + std::string(billing_domain()) + "/session/1";

    EXPECT_EQ(world.call("main", "billing_open", {{"url", accepted}}), Result<Json>(nullptr));
    EXPECT_EQ(world.opener().links(), std::vector<std::string>{normalised});

    EXPECT_EQ(world.call("main", "billing_open", {{"url", "http://" + std::string(billing_domain()) + "/"}}),
              Result<Json>(std::unexpected("Invalid payment link.")));
    world.app().set_language("es");
    EXPECT_EQ(world.call("main", "billing_open", Json::object()),
              Result<Json>(std::unexpected("Enlace de pago inválido.")));
    EXPECT_EQ(world.opener().links().size(), 1u);

    world.opener().fail_with("cannot open the link: no handler");
    EXPECT_EQ(world.call("main", "billing_open", {{"url", accepted}}),
              Result<Json>(std::unexpected("cannot open the link: no handler")));

    // A refused caller gets the refusal text, and nothing is recorded or opened for it.
    world.opener().fail_with(std::nullopt);
    EXPECT_EQ(world.call("overlay", "billing_open", {{"url", accepted}}),
              Result<Json>(std::unexpected("Origen no autorizado.")));
    EXPECT_EQ(world.opener().links().size(), 1u);

    auto events = world.events();
    auto opened = events.usage_named("billing_opened");
    EXPECT_EQ(events.usage.size(), opened.size());
    EXPECT_EQ(reasons(opened, "properties"), (std::multiset<std::string>{"opened", "rejected", "rejected", "failed"}));
    ASSERT_EQ(events.errors.size(), 3u);
    std::multiset<std::string> error_reasons;
    for (const auto& error : events.errors) {
        EXPECT_EQ(error["message"], "ov_billing_open_failed");
        EXPECT_EQ(error["tags"]["area"], "billing");
        error_reasons.insert(error["tags"].value("reason", ""));
    }
    EXPECT_EQ(error_reasons, (std::multiset<std::string>{"rejected", "rejected", "failed"}));
}

}  // namespace
}  // namespace orlavo::main

// legal_open: the four legal pages compared as whole texts, the answers in both languages, the opener's own
// failure text, and nothing recorded.

#include <gtest/gtest.h>

#include "language/support/language_world.hpp"
#include "main/external_links.hpp"
#include "main/legal_open.hpp"

namespace orlavo::main {
namespace {

using framework::Json;
using framework::Result;
using orlavo::testing::LanguageWorld;

std::string site(const std::string& path) { return "https://" + std::string(site_host()) + path; }

TEST(LegalPages, AreTheFourAddressesExactly) {
    EXPECT_EQ(legal_page_addresses(), (std::array<std::string, 4>{site("/terminos/"), site("/privacidad/"),
                                                                   site("/en/terms/"), site("/en/privacy/")}));
    for (const auto& address : legal_page_addresses()) EXPECT_TRUE(is_legal_page(address)) << address;

    std::string upper_host = std::string(site_host());
    for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Json refused[] = {
        site("/en/terms/#"),  site("/en/terms"),      site("/en/terms/?lang=en"), site("/en/Terms/"),
        site("/en/terms/ "),  site("/en/"),           site(":443/en/terms/"),     "https://" + upper_host + "/en/terms/",
        "HTTPS://" + std::string(site_host()) + "/en/terms/", "http://" + std::string(site_host()) + "/en/terms/",
        "/en/terms/",         Json(nullptr),          Json(1),                    Json::array({site("/en/terms/")}),
    };
    for (const auto& value : refused) EXPECT_FALSE(is_legal_page(value)) << value.dump();
}

TEST(LegalOpen, OpensTheLegalPagesOnlyAndRecordsNothing) {
    LanguageWorld world({.language = "en", .telemetry = true});
    EXPECT_EQ(world.call("main", "legal_open", {{"url", site("/privacidad/")}}), Result<Json>(nullptr));
    EXPECT_EQ(world.opener().links(), std::vector<std::string>{site("/privacidad/")});

    EXPECT_EQ(world.call("main", "legal_open", {{"url", site("/en/terms")}}),
              Result<Json>(std::unexpected("Page not available.")));
    world.app().set_language("es");
    EXPECT_EQ(world.call("main", "legal_open", Json::object()), Result<Json>(std::unexpected("Página no disponible.")));

    world.opener().fail_with("cannot open the link: no handler");
    EXPECT_EQ(world.call("main", "legal_open", {{"url", site("/en/privacy/")}}),
              Result<Json>(std::unexpected("cannot open the link: no handler")));
    world.opener().fail_with(std::nullopt);
    EXPECT_EQ(world.call("overlay", "legal_open", {{"url", site("/en/privacy/")}}),
              Result<Json>(std::unexpected("Origen no autorizado.")));

    EXPECT_EQ(world.opener().links().size(), 1u);
    auto events = world.events();
    EXPECT_TRUE(events.usage.empty());
    EXPECT_TRUE(events.errors.empty());
}

}  // namespace
}  // namespace orlavo::main

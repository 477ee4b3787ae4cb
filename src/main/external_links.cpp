#include "main/external_links.hpp"

#include "util/ascii.hpp"

// Set from the build's cache (ORLAVO_BILLING_DOMAIN, ORLAVO_SITE_HOST) for this file alone.
#if !defined(ORLAVO_BILLING_DOMAIN) || !defined(ORLAVO_SITE_HOST)
#error "the payment domain and the site host come from the build settings"
#endif

namespace orlavo::main {

std::string_view billing_domain() {
    // Hosts are compared after parsing, which lower-cases them; so is the configured domain.
    static const std::string domain = util::ascii_lowercase(ORLAVO_BILLING_DOMAIN);
    return domain;
}

std::string_view site_host() { return ORLAVO_SITE_HOST; }

const std::array<std::string, 4>& legal_page_addresses() {
    static const std::array<std::string, 4> addresses = [] {
        const std::string origin = "https://" + std::string(site_host());
        return std::array<std::string, 4>{origin + "/terminos/", origin + "/privacidad/", origin + "/en/terms/",
                                          origin + "/en/privacy/"};
    }();
    return addresses;
}

}  // namespace orlavo::main

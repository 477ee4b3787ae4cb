#pragma once
// The two outside sites that pages may send the user to, as this build is configured: the payment
// provider's domain and the product site's host with its four legal pages.

#include <array>
#include <string>
#include <string_view>

namespace orlavo::main {

// The payment provider's domain in lower case ("example.com"): payment links go to it or a subdomain.
std::string_view billing_domain();

// The product site's host.
std::string_view site_host();

// "https://" + site host + "/terminos/", "/privacidad/", "/en/terms/" and "/en/privacy/", in that order.
const std::array<std::string, 4>& legal_page_addresses();

}  // namespace orlavo::main

/*
 * Lets the main interface open a payment link in the browser. billing_open runs the origin guard
 * and reads Shell for the language. It then checks the argument with accepted_billing_link against
 * billing_domain() and hands an accepted link to open_link. It records exactly one outcome through
 * telemetry, but only when a Telemetry state is registered.
 */
#include "main/billing_open.hpp"

#include "main/external_links.hpp"
#include "main/open_link.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"
#include "telemetry/capture.hpp"
#include "telemetry/errors.hpp"
#include "util/url.hpp"

namespace orlavo::main {

namespace {

// A subdomain must end with "." followed by the domain. With the domain "shop.example",
// "a.shop.example" passes, while "ashop.example" fails because the byte before the suffix is "a".
// ".shop.example" also fails, since the size test needs at least one byte before the dot. An empty
// domain admits nothing.
bool on_domain(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Records nothing when no Telemetry state is registered; billing_open still goes on.
void track(const framework::AppHandle& app, std::string_view outcome) {
    if (auto service = app.try_state<telemetry::Telemetry>()) track_billing_open(*service, outcome);
}

}  // namespace

std::optional<std::string> accepted_billing_link(const framework::Json& value, std::string_view domain) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // The length limit is checked before parsing, so an oversized string never reaches the parser.
    if (text.size() > kMaxBillingLinkBytes) return std::nullopt;
    auto url = util::parse_url(text);
    if (!url || !url->host) return std::nullopt;
    if (url->scheme != "https") return std::nullopt;
    if (!url->username.empty() || !url->password.empty()) return std::nullopt;
    if (!on_domain(*url->host, domain)) return std::nullopt;
    // Returns the parsed URL's serialised form, not the input text, so the string that is opened
    // is the same one that was checked.
    return url->href();
}

void track_billing_open(telemetry::Telemetry& telemetry, std::string_view outcome) {
    telemetry::capture(telemetry, "billing_opened", {{"reason", std::string(outcome)}});
    if (outcome != "opened") {
        telemetry::capture_error(telemetry, "billing_open_failed", {{"area", "billing"}, {"reason", std::string(outcome)}});
    }
}

framework::Result<void> billing_open(const OriginGuard& check_origin, const framework::AppHandle& app,
                                     const std::optional<framework::Json>& url) {
    // A refused caller returns here, before any outcome is recorded.
    if (auto admitted = check_origin(OriginScope::main_window); !admitted) return std::unexpected(admitted.error());
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());

    // A missing argument takes the same path as a rejected link: it is recorded as "rejected" and
    // answered with the invalid-link text.
    auto link = url ? accepted_billing_link(*url, billing_domain()) : std::nullopt;
    if (!link) {
        track(app, "rejected");
        return std::unexpected(std::string(ui_is_english(**shell) ? "Invalid payment link." : "Enlace de pago inválido."));
    }
    if (auto opened = open_link(app, *link); !opened) {
        track(app, "failed");
        return std::unexpected(opened.error());
    }
    track(app, "opened");
    return {};
}

}  // namespace orlavo::main

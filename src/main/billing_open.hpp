#pragma once
// The main interface opens the payment provider's page in the user's browser.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::main {

inline constexpr std::size_t kMaxBillingLinkBytes = 8192;

// The link in the parsed URL's own text form when it may be opened: a JSON string of at most 8,192 bytes
// that parses as an absolute https URL with a host and without user name or password, whose host is the
// domain or ends with "." and the domain. Nothing otherwise.
std::optional<std::string> accepted_billing_link(const framework::Json& value, std::string_view domain);

// Records "billing_opened" {reason: outcome}, and unless the outcome is "opened" also the error event
// "billing_open_failed" {area: "billing", reason: outcome}.
void track_billing_open(telemetry::Telemetry& telemetry, std::string_view outcome);

// Main interface only (otherwise the refusal text, nothing recorded). A link that breaks a rule is refused
// with "Enlace de pago inválido." / "Invalid payment link." (outcome "rejected"); an accepted one goes to
// the opener: null when it opened ("opened"), else the opener's own error text ("failed").
framework::Result<void> billing_open(const OriginGuard& check_origin, const framework::AppHandle& app,
                                     const std::optional<framework::Json>& url);

}  // namespace orlavo::main

#pragma once
// The main interface opens one of the product site's four legal pages in the user's browser.

#include <optional>

#include "framework/app.hpp"
#include "main/origin_guard.hpp"

namespace orlavo::main {

// True when the value is a JSON string equal, byte for byte, to one of the four legal page addresses.
bool is_legal_page(const framework::Json& value);

// Main interface only (otherwise the refusal text). Any other link gets "Página no disponible." / "Page not
// available."; a legal page goes to the opener: null when it opened, else the opener's own error text.
// Nothing is recorded.
framework::Result<void> legal_open(const OriginGuard& check_origin, const framework::AppHandle& app,
                                   const std::optional<framework::Json>& url);

}  // namespace orlavo::main

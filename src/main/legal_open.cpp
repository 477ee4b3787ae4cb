/*
 * Checks and opens legal page links: is_legal_page compares a JSON value with the fixed address
 * list, and legal_open admits only the main window, then hands a matching address to open_link.
 */
#include "main/legal_open.hpp"

#include <algorithm>

#include "main/external_links.hpp"
#include "main/open_link.hpp"
#include "main/shell.hpp"
#include "main/ui_language.hpp"

namespace orlavo::main {

bool is_legal_page(const framework::Json& value) {
    if (!value.is_string()) return false;
    return std::ranges::find(legal_page_addresses(), value.get_ref<const std::string&>()) !=
           legal_page_addresses().end();
}

framework::Result<void> legal_open(const OriginGuard& check_origin, const framework::AppHandle& app,
                                   const std::optional<framework::Json>& url) {
    if (auto admitted = check_origin(OriginScope::main_window); !admitted) return std::unexpected(admitted.error());
    auto shell = app.state<Shell>();
    if (!shell) return std::unexpected(shell.error());
    // A missing url, a non-string value and an unknown address all get the same refusal, whose
    // language comes from the registered Shell.
    if (!url || !is_legal_page(*url)) {
        return std::unexpected(std::string(ui_is_english(**shell) ? "Page not available." : "Página no disponible."));
    }
    return open_link(app, url->get_ref<const std::string&>());
}

}  // namespace orlavo::main

/*
 * Looks up the opener plugin and forwards the link to it; an absent plugin becomes a fixed error
 * text.
 */
#include "main/open_link.hpp"

#include "framework/plugins/opener.hpp"

namespace orlavo::main {

framework::Result<void> open_link(const framework::AppHandle& app, const std::string& link) {
    auto opener = app.plugin<framework::OpenerPlugin>();
    if (!opener) return std::unexpected(std::string("no opener is registered"));
    return opener->open_url(link);
}

}  // namespace orlavo::main

/*
 * Builds the configuration for tests of the application's bridge and opens its main window.
 * bridge_configuration returns a closure that GtkApp applies to its builder. The closure gives the
 * builder a runtime holding the token and the application's invoke handler. It also adds a setup
 * step that manages a Shell on the test port and grants that port's pages a capability.
 * open_main_window then loads a page with the bridge script, using the running application's
 * handle.
 */
#ifdef ORLAVO_HAVE_GTK
#include "gtk/support/bridge_app.hpp"

#include "backend/runtime.hpp"
#include "framework/permissions.hpp"
#include "main/bridge/bridge_script.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell.hpp"

namespace orlavo::gtk_testing {

GtkApp::Configure bridge_configuration(std::uint16_t port, std::string token) {
    // The token is moved into the closure, and each build copies it into a fresh Runtime.
    return [port, token = std::move(token)](framework::Builder& builder) {
        auto runtime = std::make_shared<backend::Runtime>();
        runtime->token = token;
        builder.manage(runtime);
        builder.invoke_handler(main::invoke_handler);
        builder.setup([port](framework::AppHandle& app) -> framework::Result<void> {
            auto shell = std::make_shared<Shell>();
            shell->control_port = port;
            shell->language = "en";
            app.manage(shell);
            framework::Capability capability;
            capability.identifier = "backend-origin";
            capability.windows = {"main", "overlay"};
            capability.remote_urls = {"http://127.0.0.1:" + std::to_string(port) + "/*"};
            capability.permissions = {std::string(framework::kDefaultEventPermissionSet), "allow-local-credential"};
            return app.authority().add_capability(capability);
        });
    };
}

framework::Result<framework::Window> open_main_window(GtkApp& app, const std::string& url) {
    auto parsed = util::parse_url(url);
    if (!parsed) return std::unexpected("bad URL " + url);
    std::string origin = parsed->origin();
    return app.app()
        .window_builder("main", url)
        .title("main")
        .inner_size(640, 400)
        .initialization_script(main::bridge_script())
        .on_navigation([origin](const util::Url& target) { return target.origin() == origin; })
        .build();
}

}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK

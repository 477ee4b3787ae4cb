/*
 * Opens the hidden main window on the interface origin. It first parses the origin and builds the
 * menu in the current language, then builds the window with the bridge script and the
 * application's user agent.
 */
#include "backend/main_window.hpp"

#include "backend/interface_origin.hpp"
#include "main/app_menu.hpp"
#include "main/bridge/bridge_script.hpp"
#include "main/origin_equals.hpp"
#include "main/ui_language.hpp"
#include "oauth/origin_string.hpp"
#include "util/url.hpp"

namespace orlavo::backend {

std::string main_window_user_agent(std::string_view app_version) {
    std::string agent(kUserAgentBase);
    // For example, version "1.2.0" gives kUserAgentBase followed by " Orlavo/1.2.0".
    agent.append(" Orlavo/").append(app_version);
    return agent;
}

framework::Result<framework::Window> open_main_window(const framework::AppHandle& app, const Shell& shell) {
    const std::string origin = interface_origin(shell);
    auto url = util::parse_url(origin);
    // The origin is parsed before the menu or window is built, so an invalid origin leaves nothing
    // half created.
    if (!url) return std::unexpected("the interface origin is not a valid URL: " + origin);

    auto menu = main::build_app_menu(app, main::ui_is_english(shell));
    if (!menu) return std::unexpected(menu.error());

    // Navigation is allowed only to pages whose origin equals the parsed interface origin. The
    // window stays hidden until the interface reports it is ready.
    return app.window_builder(std::string(kMainWindowLabel), url->href())
        .title(std::string(kMainWindowTitle))
        .inner_size(kMainWindowWidth, kMainWindowHeight)
        .min_inner_size(kMainWindowMinWidth, kMainWindowMinHeight)
        .visible(false)
        .center()
        .background_color(kMainWindowBackground)
        .webview_background_color(kMainWindowBackground)
        .user_agent(main_window_user_agent(shell.app_version))
        .initialization_script(main::bridge_script(), framework::ScriptTrace{"bridge"})
        .on_navigation(main::origin_equals(oauth::origin_string(*url)))
        .menu(std::move(*menu))
        .build();
}

}  // namespace orlavo::backend

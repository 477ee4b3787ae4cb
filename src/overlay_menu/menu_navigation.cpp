/*
 * Decides what the menu window does with a navigation. The menu page itself loads, while an action
 * path on the embedded app origin either closes the menu or is sent to the overlay as kMenuEvent.
 * Anything else is refused. handle_menu_navigation returns true only for the menu page, so action
 * URLs are acted on but never loaded.
 */
#include "overlay_menu/menu_navigation.hpp"

#include <algorithm>
#include <array>

#include "framework/types.hpp"
#include "overlay_menu/overlay_menu.hpp"

namespace orlavo::overlay_menu {

namespace {

bool action_char(char c) {
    // Only ASCII letters, digits and '-'.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool on_embedded_origin(const util::Url& url) {
    // Any explicit port, credentials or opaque path takes the URL off the embedded origin.
    return url.scheme == framework::kAppScheme && url.host == framework::kAppHost && !url.port &&
           url.username.empty() && url.password.empty() && !url.opaque_path;
}

}  // namespace

bool is_valid_action_id(std::string_view id) {
    // Between 1 and 32 allowed characters.
    return !id.empty() && id.size() <= 32 && std::ranges::all_of(id, action_char);
}

bool action_keeps_menu_open(std::string_view id) {
    constexpr std::array<std::string_view, 3> kStayOpen{"text-bigger", "text-smaller", "theme"};
    return std::ranges::find(kStayOpen, id) != kStayOpen.end();
}

MenuNavigation decide_menu_navigation(const util::Url& url) {
    using Kind = MenuNavigation::Kind;
    if (!on_embedded_origin(url)) return {};
    if (url.path == kMenuPagePath) return {Kind::allow, {}};
    if (!url.path.starts_with(kActionPrefix)) return {};
    // The id is what follows the prefix; a path of kActionPrefix followed by "theme" forwards
    // "theme" and keeps the menu open.
    const std::string_view id = std::string_view(url.path).substr(kActionPrefix.size());
    // The close action is matched before validation, so it dismisses without being forwarded.
    if (id == kCloseAction) return {Kind::dismiss, {}};
    if (!is_valid_action_id(id)) return {};
    return {Kind::forward, std::string(id)};
}

bool handle_menu_navigation(const framework::AppHandle& app, const util::Url& url) {
    const MenuNavigation decision = decide_menu_navigation(url);
    switch (decision.kind) {
        case MenuNavigation::Kind::allow:
            return true;
        case MenuNavigation::Kind::dismiss:
            dismiss_menu(app);
            return false;
        case MenuNavigation::Kind::forward:
            (void)app.emit_to(kOverlayLabel, kMenuEvent, framework::Json(decision.action));
            // After forwarding, every action except the three stay-open ones closes the menu.
            if (!action_keeps_menu_open(decision.action)) dismiss_menu(app);
            return false;
        case MenuNavigation::Kind::refuse:
            return false;
    }
    // The switch covers every kind; any other value is refused.
    return false;
}

}  // namespace orlavo::overlay_menu

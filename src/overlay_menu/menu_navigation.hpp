#pragma once
// How the menu page reports a choice: it navigates to "/__action/<id>" on the embedded pages' origin. The
// native side decides every such navigation and lets only the menu page itself load.

#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "util/url.hpp"

namespace orlavo::overlay_menu {

inline constexpr std::string_view kMenuPagePath = "/menu.html";
inline constexpr std::string_view kActionPrefix = "/__action/";
inline constexpr std::string_view kCloseAction = "__close";
// The event the overlay page hears with the chosen action id.
inline constexpr std::string_view kMenuEvent = "overlay-menu";

// 1 to 32 characters, each an ASCII letter, an ASCII digit or '-'.
bool is_valid_action_id(std::string_view id);
// The stepper and the theme switch leave the menu open.
bool action_keeps_menu_open(std::string_view id);

struct MenuNavigation {
    enum class Kind { allow, dismiss, forward, refuse };
    Kind kind = Kind::refuse;
    std::string action;  // forward only: the id as it stands in the path
    bool operator==(const MenuNavigation&) const = default;
};

// What a navigation of the menu page means. Only the embedded pages' own origin counts (the custom scheme
// with its host and no port: the one form in which the framework serves them); the query is not looked at and
// the id is taken verbatim from the path, never percent-decoded.
MenuNavigation decide_menu_navigation(const util::Url& url);

// The menu window's navigation filter (event-loop thread): allows the menu page; forwards an action to the
// overlay page as "overlay-menu" and dismisses the menu unless the action keeps it open; refuses the rest.
bool handle_menu_navigation(const framework::AppHandle& app, const util::Url& url);

}  // namespace orlavo::overlay_menu

/*
 * Builds the main window's application menu: an Edit submenu and a Window submenu made from the
 * framework's predefined entries, and an Overlay submenu with one custom item. A flag picks
 * English or Spanish labels. Only the custom item can fail, and build_app_menu passes its error
 * back unchanged; the predefined entries and the separator go into their vectors directly.
 */
#include "main/app_menu.hpp"

#include <utility>
#include <vector>

#include "main/run_events.hpp"

namespace orlavo::main {

namespace {

using framework::MenuEntry;
using framework::PredefinedRole;

// The accelerator text is handed to menu_item exactly as written.
constexpr std::string_view kOverlayToggleAccelerator = "CmdOrCtrl+Shift+O";

// Makes one predefined entry per role, in the order given; an empty role list gives an empty
// vector.
std::vector<MenuEntry> standard_items(std::initializer_list<PredefinedRole> roles) {
    std::vector<MenuEntry> items;
    for (auto role : roles) items.push_back(MenuEntry::predefined(role));
    return items;
}

}  // namespace

framework::Result<framework::Menu> build_app_menu(const framework::AppHandle& app, bool english) {
    // Undo and redo come first and need a separator after them, so the edit items are built in two
    // runs and the second run is moved onto the end of the first.
    auto edit_items = standard_items({PredefinedRole::undo, PredefinedRole::redo});
    edit_items.push_back(MenuEntry::separator());
    for (auto& item : standard_items({PredefinedRole::cut, PredefinedRole::copy, PredefinedRole::paste,
                                      PredefinedRole::select_all})) {
        edit_items.push_back(std::move(item));
    }
    auto edit = MenuEntry::submenu(english ? "Edit" : "Editar", std::move(edit_items));

    // The custom item is made before the Window submenu, so a failure returns before anything else
    // is built. Its label is the only part of the Overlay submenu that changes with the language;
    // the submenu's own title is "Overlay" in both languages.
    auto toggle = overlay_toggle_item(app, english ? "Show or hide overlay" : "Mostrar u ocultar overlay");
    if (!toggle) return std::unexpected(std::move(toggle.error()));
    auto overlay = MenuEntry::submenu("Overlay", {std::move(*toggle)});

    auto window = MenuEntry::submenu(
        english ? "Window" : "Ventana",
        standard_items({PredefinedRole::minimize, PredefinedRole::maximize, PredefinedRole::close_window}));

    return framework::Menu{{std::move(edit), std::move(overlay), std::move(window)}};
}

// The item's id is kOverlayToggleItem, declared in run_events.hpp. The text, the value true and
// the accelerator are passed to menu_item as given.
framework::Result<framework::MenuEntry> overlay_toggle_item(const framework::AppHandle&, const std::string& text) {
    return framework::menu_item(std::string(kOverlayToggleItem), text, true, std::string(kOverlayToggleAccelerator));
}

}  // namespace orlavo::main

#pragma once
// GTK menu widgets built from the framework's menu model, shared by window menu bars and the tray's menu.
// Loop thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "framework/menu.hpp"

namespace orlavo::framework::gtk {

// What chosen entries do. The owner keeps it alive for as long as the widgets built with it exist.
struct MenuActions {
    std::function<void(const std::string& id)> on_item;  // items and check items
    // Standard items; when empty they are shown but insensitive (nothing to act on).
    std::function<void(PredefinedRole role)> on_standard;
    // When set, accelerators are bound in this group (a window's); otherwise they are not shown.
    GtkAccelGroup* accel_group = nullptr;
};

// The toolkit's label (with its mnemonic, translated by GTK's own catalogue) and shortcut of a standard item.
struct StandardItem {
    std::string label;
    std::optional<Accelerator> accelerator;
};
StandardItem standard_item(PredefinedRole role);

// GTK's key and modifiers for an accelerator of the model ("CmdOrCtrl" is Control); false when GTK has no
// key of that name.
bool gtk_accelerator(const Accelerator& accelerator, guint* key, GdkModifierType* modifiers);

// Appends the entries to a menu bar or a menu.
void append_menu_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const MenuActions* actions);

// The entries that the widgets of a menu show, read back from the widgets themselves: items, check items,
// separators and submenus with their ids, labels and states (standard items read as plain items).
std::vector<MenuEntry> read_menu_entries(GtkMenuShell* shell);

// Activates the item or check item with the id, as a click would; false when the menu has none.
bool activate_menu_entry(GtkMenuShell* shell, std::string_view id);

}  // namespace orlavo::framework::gtk

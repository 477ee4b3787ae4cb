/*
 * Turns the framework's menu model into GTK menu widgets and reads it back from them.
 * append_menu_entries walks the entries recursively. It tags each item or check item with its id
 * string, and each standard item with its role, as object data. The activation handlers read those
 * tags and forward them to the MenuActions passed in; only a pointer to it is stored, so it must
 * outlive the widgets. read_menu_entries and activate_menu_entry walk the same widget tree later
 * and rely on the same id tag. Accelerators become GDK keyvals and modifiers and are bound only
 * when the actions carry an accelerator group.
 */
#include "framework/gtk/menu_widgets.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orlavo::framework::gtk {

namespace {

// Object-data keys for a widget's model id and its role number. The id is a heap copy freed with
// the widget. The role is stored as role+1, so a missing tag, which reads as 0, differs from the
// first role.
constexpr const char* kIdKey = "orlavo-id";
constexpr const char* kRoleKey = "orlavo-role";

// GTK's stock labels live in its catalogue under the context "Stock label".
std::string stock_label(const char* label) { return g_dpgettext2("gtk30", "Stock label", label); }

// Only control and shift are set here; the other modifier flags are left as the Accelerator
// constructs them.
Accelerator control_with(std::string key, bool shift = false) {
    Accelerator accelerator;
    accelerator.control = true;
    accelerator.shift = shift;
    accelerator.key = std::move(key);
    return accelerator;
}

// Model key names that GDK spells differently.
std::string gdk_key_name(const std::string& key) {
    // Looked up linearly. Entries such as Escape map to themselves and so behave like unlisted
    // names. Any name not listed passes through unchanged: "F5" stays "F5", while "PageUp" becomes
    // "Page_Up".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kNames{{
        {"Enter", "Return"},
        {"Backspace", "BackSpace"},
        {"PageUp", "Page_Up"},
        {"PageDown", "Page_Down"},
        {"Space", "space"},
        {"Plus", "plus"},
        {"Escape", "Escape"},
        {"Up", "Up"},
        {"Down", "Down"},
        {"Left", "Left"},
        {"Right", "Right"},
    }};
    for (const auto& [model, gdk] : kNames) {
        if (key == model) return std::string(gdk);
    }
    return key;
}

// Handler for items and check items: forwards the item's stored id to on_item. It does nothing for
// an item without the tag or for actions without on_item.
void on_item_activate(GtkMenuItem* item, gpointer data) {
    const auto* actions = static_cast<const MenuActions*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
    if (id != nullptr && actions->on_item) actions->on_item(id);
}

void on_standard_activate(GtkMenuItem* item, gpointer data) {
    const auto* actions = static_cast<const MenuActions*>(data);
    // The role was stored as role+1, so 0 (no tag) is skipped, and a stored 3 yields the role
    // whose value is 2.
    auto stored = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kRoleKey));
    if (stored > 0 && actions->on_standard) actions->on_standard(static_cast<PredefinedRole>(stored - 1));
}

// Binds the shortcut as a visible accelerator on the item's activate signal. It returns silently
// when there is no group or GDK knows no such key, and the item then still works by click.
void bind_accelerator(GtkWidget* item, const Accelerator& accelerator, const MenuActions* actions) {
    if (actions->accel_group == nullptr) return;
    guint key = 0;
    GdkModifierType modifiers{};
    if (!gtk_accelerator(accelerator, &key, &modifiers)) return;
    gtk_widget_add_accelerator(item, "activate", actions->accel_group, key, modifiers, GTK_ACCEL_VISIBLE);

}

// Uses GTK's translated mnemonic label. Without on_standard the item is insensitive and gets
// neither a handler nor an accelerator.
GtkWidget* standard_widget(PredefinedRole role, const MenuActions* actions) {
    StandardItem standard = standard_item(role);
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(standard.label.c_str());
    g_object_set_data(G_OBJECT(item), kRoleKey, GINT_TO_POINTER(static_cast<int>(role) + 1));
    if (!actions->on_standard) {
        gtk_widget_set_sensitive(item, FALSE);
        return item;
    }
    // The const_cast only fits the gpointer parameter; the handler casts it back to const.
    g_signal_connect(item, "activate", G_CALLBACK(&on_standard_activate), const_cast<MenuActions*>(actions));
    if (standard.accelerator) bind_accelerator(item, *standard.accelerator, actions);
    return item;
}

}  // namespace

StandardItem standard_item(PredefinedRole role) {
    switch (role) {
        case PredefinedRole::undo: return {stock_label("_Undo"), control_with("Z")};
        case PredefinedRole::redo: return {stock_label("_Redo"), control_with("Z", true)};
        case PredefinedRole::cut: return {stock_label("Cu_t"), control_with("X")};
        case PredefinedRole::copy: return {stock_label("_Copy"), control_with("C")};
        case PredefinedRole::paste: return {stock_label("_Paste"), control_with("V")};
        case PredefinedRole::select_all: return {stock_label("Select _All"), control_with("A")};
        // The window controls' own names; GTK gives them no shortcut.
        case PredefinedRole::minimize: return {g_dgettext("gtk30", "Minimize"), std::nullopt};
        case PredefinedRole::maximize: return {g_dgettext("gtk30", "Maximize"), std::nullopt};
        case PredefinedRole::close_window: return {stock_label("_Close"), control_with("W")};
    }
    // Reached only for a role value outside the listed cases: its to_string name serves as the
    // label, with no shortcut.
    return {std::string(to_string(role)), std::nullopt};
}

// A one-character key such as "Z" is converted through its byte's code point. Longer names go
// through the GDK name table, so "PageDown" becomes "Page_Down" and then GDK_KEY_Page_Down.
bool gtk_accelerator(const Accelerator& accelerator, guint* key, GdkModifierType* modifiers) {
    guint value = 0;
    if (accelerator.key.size() == 1) {
        value = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(accelerator.key[0])));
    } else {
        value = gdk_keyval_from_name(gdk_key_name(accelerator.key).c_str());
    }
    // Both 0 and VoidSymbol mean GDK knows no such key; the outputs are then left untouched.
    if (value == 0 || value == GDK_KEY_VoidSymbol) return false;
    // Accelerators are matched on the lower-case key; Shift is a modifier of its own.
    *key = gdk_keyval_to_lower(value);
    // Each model flag adds one GDK mask; alt is MOD1. Control with shift, for example, gives
    // GDK_CONTROL_MASK | GDK_SHIFT_MASK.
    unsigned mods = 0;
    if (accelerator.control) mods |= GDK_CONTROL_MASK;
    if (accelerator.shift) mods |= GDK_SHIFT_MASK;
    if (accelerator.alt) mods |= GDK_MOD1_MASK;
    if (accelerator.super) mods |= GDK_SUPER_MASK;
    *modifiers = static_cast<GdkModifierType>(mods);
    return true;
}

// Builds one widget per entry, in order, and appends it to the shell; submenus recurse with the
// same actions pointer.
void append_menu_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const MenuActions* actions) {
    for (const auto& entry : entries) {
        GtkWidget* item = nullptr;
        switch (entry.kind) {
            case MenuEntry::Kind::separator:
                item = gtk_separator_menu_item_new();
                break;
            case MenuEntry::Kind::predefined:
                item = standard_widget(entry.role, actions);
                break;
            case MenuEntry::Kind::submenu: {
                item = gtk_menu_item_new_with_label(entry.text.c_str());
                GtkWidget* sub = gtk_menu_new();
                append_menu_entries(GTK_MENU_SHELL(sub), entry.children, actions);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
                break;
            }
            case MenuEntry::Kind::check:
                item = gtk_check_menu_item_new_with_label(entry.text.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
                break;
            case MenuEntry::Kind::item:
                item = gtk_menu_item_new_with_label(entry.text.c_str());
                break;
        }
        // Standard items take their sensitivity from on_standard, and separators have none, so
        // `enabled` applies only to submenus, check items and items.
        if (entry.kind != MenuEntry::Kind::predefined && entry.kind != MenuEntry::Kind::separator) {
            gtk_widget_set_sensitive(item, entry.enabled);
        }
        // Only items and check items get an id and call on_item; a submenu header is neither
        // tagged nor connected. An accelerator text that parse_accelerator rejects is dropped
        // without error.
        if (entry.kind == MenuEntry::Kind::item || entry.kind == MenuEntry::Kind::check) {
            g_object_set_data_full(G_OBJECT(item), kIdKey, g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(&on_item_activate), const_cast<MenuActions*>(actions));
            if (!entry.accelerator.empty()) {
                if (auto parsed = parse_accelerator(entry.accelerator)) bind_accelerator(item, *parsed, actions);
            }
        }
        gtk_menu_shell_append(shell, item);
    }
}

// Follows the container's child order. Standard items read back as plain items with an empty id,
// since they carry only the role tag. The child list is freed, while the widgets stay owned by the
// shell.
std::vector<MenuEntry> read_menu_entries(GtkMenuShell* shell) {
    std::vector<MenuEntry> entries;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* node = children; node != nullptr; node = node->next) {
        GtkWidget* widget = GTK_WIDGET(node->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
            entries.push_back(MenuEntry::separator());
            continue;
        }
        // Any child that is not a menu item is skipped.
        if (!GTK_IS_MENU_ITEM(widget)) continue;
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kIdKey));
        const bool enabled = gtk_widget_get_sensitive(widget) != FALSE;
        // An item that has a submenu is reported as a submenu even when it is also a check item.
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
            entries.push_back(MenuEntry::submenu(label ? label : "", read_menu_entries(GTK_MENU_SHELL(sub)), enabled));
        } else if (GTK_IS_CHECK_MENU_ITEM(widget)) {
            entries.push_back(MenuEntry::check(id ? id : "", label ? label : "",
                                               gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != FALSE,
                                               enabled));
        } else {
            entries.push_back(MenuEntry::item(id ? id : "", label ? label : "", enabled));
        }
    }
    g_list_free(children);
    return entries;
}

// Depth-first search by id that ends at the first match, including one found inside a submenu,
// because the loop condition checks `found`.
bool activate_menu_entry(GtkMenuShell* shell, std::string_view id) {
    bool found = false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* node = children; node != nullptr && !found; node = node->next) {
        GtkWidget* widget = GTK_WIDGET(node->data);
        if (!GTK_IS_MENU_ITEM(widget)) continue;
        // Items with a submenu are only descended into, never matched themselves.
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
            found = activate_menu_entry(GTK_MENU_SHELL(sub), id);
            continue;
        }
        const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kIdKey));
        // Comparing a string_view with a const char* compares contents, not pointers.
        if (own != nullptr && id == own) {
            gtk_menu_item_activate(GTK_MENU_ITEM(widget));
            found = true;
        }
    }
    g_list_free(children);
    return found;
}

}  // namespace orlavo::framework::gtk

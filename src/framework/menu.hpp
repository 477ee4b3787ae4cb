#pragma once
// Menus and tray icons as plain data, so that every backend renders the same model.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/types.hpp"

namespace orlavo::framework {

// The toolkit's standard items: each backend gives them its own label, shortcut and action.
enum class PredefinedRole : std::uint8_t {
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    minimize,
    maximize,
    close_window,
};

// "undo", "redo", "cut", "copy", "paste", "select_all", "minimize", "maximize", "close_window".
std::string_view to_string(PredefinedRole role);

struct MenuEntry {
    enum class Kind { item, check, separator, submenu, predefined };

    Kind kind = Kind::item;
    std::string id;           // reported by the menu event (items and check items)
    std::string text;
    bool enabled = true;
    bool checked = false;     // check items
    std::string accelerator;  // "CmdOrCtrl+Shift+O"; empty for none
    std::vector<MenuEntry> children;  // submenus
    PredefinedRole role = PredefinedRole::undo;  // predefined items

    static MenuEntry item(std::string id, std::string text, bool enabled = true, std::string accelerator = {});
    static MenuEntry check(std::string id, std::string text, bool checked, bool enabled = true);
    static MenuEntry separator();
    static MenuEntry submenu(std::string text, std::vector<MenuEntry> children, bool enabled = true);
    static MenuEntry predefined(PredefinedRole role);

    bool operator==(const MenuEntry&) const = default;
};

struct Menu {
    std::vector<MenuEntry> entries;
    bool operator==(const Menu&) const = default;
};

// A keyboard shortcut: modifiers and one key. "CmdOrCtrl" is Control here.
struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    // An upper-case letter or a digit ("O", "5"), a function key ("F5"), one printable character ("-",
    // "/") or a named key: Space, Tab, Enter, Escape, Backspace, Delete, Insert, Home, End, PageUp,
    // PageDown, Up, Down, Left, Right.
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// Parses "Modifier+...+Key"; modifier names and named keys in any letter case: CmdOrCtrl, CommandOrControl,
// Ctrl, Control, Shift, Alt, Option, Super, Meta, Cmd, Command. Errors name the text and what is wrong.
Result<Accelerator> parse_accelerator(std::string_view text);

// An item whose accelerator (when not empty) is checked first: the parse error otherwise.
Result<MenuEntry> menu_item(std::string id, std::string text, bool enabled, std::string accelerator);

// {"entries": [{"kind": "item", "id": ..., "text": ..., "enabled": ..., ...}, ...]}; a predefined item is
// {"kind": "predefined", "role": ...}.
Json to_json(const Menu& menu);

// Finds an entry with the id anywhere in the menu (submenus included).
const MenuEntry* find_menu_entry(const Menu& menu, std::string_view id);

struct MenuEvent {
    std::string id;
};

struct TrayIconOptions {
    std::string id;  // "tray"
    Image icon;
    std::string tooltip;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
};

}  // namespace orlavo::framework

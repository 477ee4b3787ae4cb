#pragma once
// Menus and tray icons as plain data, so that every backend renders the same model.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/types.hpp"

namespace orlavo::framework {

struct MenuEntry {
    enum class Kind { item, check, separator, submenu };

    Kind kind = Kind::item;
    std::string id;           // reported by the menu event (items and check items)
    std::string text;
    bool enabled = true;
    bool checked = false;     // check items
    std::string accelerator;  // "CmdOrCtrl+Shift+O"; empty for none
    std::vector<MenuEntry> children;  // submenus

    static MenuEntry item(std::string id, std::string text, bool enabled = true, std::string accelerator = {});
    static MenuEntry check(std::string id, std::string text, bool checked, bool enabled = true);
    static MenuEntry separator();
    static MenuEntry submenu(std::string text, std::vector<MenuEntry> children, bool enabled = true);

    bool operator==(const MenuEntry&) const = default;
};

struct Menu {
    std::vector<MenuEntry> entries;
    bool operator==(const Menu&) const = default;
};

// {"entries": [{"kind": "item", "id": ..., "text": ..., "enabled": ..., ...}, ...]}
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

#include "framework/menu.hpp"

namespace orlavo::framework {

MenuEntry MenuEntry::item(std::string id, std::string text, bool enabled, std::string accelerator) {
    MenuEntry entry;
    entry.kind = Kind::item;
    entry.id = std::move(id);
    entry.text = std::move(text);
    entry.enabled = enabled;
    entry.accelerator = std::move(accelerator);
    return entry;
}

MenuEntry MenuEntry::check(std::string id, std::string text, bool checked, bool enabled) {
    MenuEntry entry;
    entry.kind = Kind::check;
    entry.id = std::move(id);
    entry.text = std::move(text);
    entry.checked = checked;
    entry.enabled = enabled;
    return entry;
}

MenuEntry MenuEntry::separator() {
    MenuEntry entry;
    entry.kind = Kind::separator;
    return entry;
}

MenuEntry MenuEntry::submenu(std::string text, std::vector<MenuEntry> children, bool enabled) {
    MenuEntry entry;
    entry.kind = Kind::submenu;
    entry.text = std::move(text);
    entry.children = std::move(children);
    entry.enabled = enabled;
    return entry;
}

namespace {

Json entry_json(const MenuEntry& entry) {
    Json out = Json::object();
    switch (entry.kind) {
        case MenuEntry::Kind::separator:
            out["kind"] = "separator";
            return out;
        case MenuEntry::Kind::item:
            out["kind"] = "item";
            break;
        case MenuEntry::Kind::check:
            out["kind"] = "check";
            out["checked"] = entry.checked;
            break;
        case MenuEntry::Kind::submenu: {
            out["kind"] = "submenu";
            Json children = Json::array();
            for (const auto& child : entry.children) children.push_back(entry_json(child));
            out["children"] = std::move(children);
            break;
        }
    }
    if (entry.kind != MenuEntry::Kind::submenu) out["id"] = entry.id;
    out["text"] = entry.text;
    out["enabled"] = entry.enabled;
    if (!entry.accelerator.empty()) out["accelerator"] = entry.accelerator;
    return out;
}

const MenuEntry* find_in(const std::vector<MenuEntry>& entries, std::string_view id) {
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::submenu) {
            if (const auto* found = find_in(entry.children, id)) return found;
        } else if (entry.kind != MenuEntry::Kind::separator && entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

Json to_json(const Menu& menu) {
    Json entries = Json::array();
    for (const auto& entry : menu.entries) entries.push_back(entry_json(entry));
    return Json{{"entries", std::move(entries)}};
}

const MenuEntry* find_menu_entry(const Menu& menu, std::string_view id) { return find_in(menu.entries, id); }

}  // namespace orlavo::framework

/*
 * Builds menu entries, parses keyboard accelerator text, turns a menu tree into JSON and finds
 * entries by id. The MenuEntry factories fill only the fields their kind uses and leave the rest
 * at their defaults. parse_accelerator splits the text at each '+'. Every part before the last
 * must be a modifier, set through a table of member pointers, and the last part is normalised as
 * the key. menu_item parses the accelerator first but stores the text as written. entry_json and
 * find_in recurse into submenu children.
 */
#include "framework/menu.hpp"

#include <array>
#include <utility>

#include "util/ascii.hpp"

namespace orlavo::framework {

std::string_view to_string(PredefinedRole role) {
    switch (role) {
        case PredefinedRole::undo: return "undo";
        case PredefinedRole::redo: return "redo";
        case PredefinedRole::cut: return "cut";
        case PredefinedRole::copy: return "copy";
        case PredefinedRole::paste: return "paste";
        case PredefinedRole::select_all: return "select_all";
        case PredefinedRole::minimize: return "minimize";
        case PredefinedRole::maximize: return "maximize";
        case PredefinedRole::close_window: return "close_window";
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return "unknown";
}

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

MenuEntry MenuEntry::predefined(PredefinedRole role) {
    MenuEntry entry;
    entry.kind = Kind::predefined;
    entry.role = role;
    return entry;
}

// ---- accelerators -------------------------------------------------------------------------------------

namespace {


// The modifier flag a name sets, or null when the name is not a modifier.
bool Accelerator::* modifier_of(std::string_view name) {
    // Several names set the same flag: CmdOrCtrl, CommandOrControl, Ctrl and Control all set
    // control, and Meta, Cmd and Command set super. Matching ignores case, so "ctrl" works too.
    static constexpr std::array<std::pair<std::string_view, bool Accelerator::*>, 11> kModifiers{{
        {"CmdOrCtrl", &Accelerator::control},
        {"CommandOrControl", &Accelerator::control},
        {"Ctrl", &Accelerator::control},
        {"Control", &Accelerator::control},
        {"Shift", &Accelerator::shift},
        {"Alt", &Accelerator::alt},
        {"Option", &Accelerator::alt},
        {"Super", &Accelerator::super},
        {"Meta", &Accelerator::super},
        {"Cmd", &Accelerator::super},
        {"Command", &Accelerator::super},
    }};
    for (const auto& [text, flag] : kModifiers) {
        if (util::equals_ignoring_ascii_case(name, text)) return flag;
    }
    return nullptr;
}

// The key's normalised name, or nothing when it names no key.
std::optional<std::string> key_name(std::string_view key) {
    static constexpr std::array<std::string_view, 15> kNamed{"Space", "Tab",  "Enter", "Escape", "Backspace",
                                                              "Delete", "Insert", "Home", "End", "PageUp",
                                                              "PageDown", "Up", "Down", "Left", "Right"};
    // One printable ASCII character other than space is its own key, upper-cased: "o" becomes "O"
    // and "+" stays "+". A space or a control character is refused, since space must be written
    // "Space".
    if (key.size() == 1) {
        char c = key[0];
        if (c > ' ' && c < 0x7f) return std::string(1, util::ascii_upper(c));
        return std::nullopt;
    }
    // A named key comes back in the table's spelling, so "pageup" becomes "PageUp".
    for (auto named : kNamed) {
        if (util::equals_ignoring_ascii_case(key, named)) return std::string(named);
    }
    if (util::equals_ignoring_ascii_case(key, "Return")) return std::string("Enter");
    if (util::equals_ignoring_ascii_case(key, "Esc")) return std::string("Escape");
    // Length is 2 or 3 here, because one-character keys returned above, so this accepts "F" plus
    // one or two digits; any other character ends the check with no key.
    if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3) {
        int number = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // Rejects a leading zero and anything out of range: "f12" becomes "F12", while "F05", "F0"
        // and "F25" name no key.
        if (key[1] != '0' && number >= 1 && number <= 24) {
            std::string name = "F";
            name += std::to_string(number);
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace

// Trace "Ctrl+Shift+o": "Ctrl" sets control, "Shift" sets shift, then "o" has no '+' left and
// becomes key "O". "Ctrl++" stops when the rest is the lone "+", which becomes the key. "Ctrl+"
// leaves nothing and fails with "no key", and "++" fails with "empty part".
Result<Accelerator> parse_accelerator(std::string_view text) {
    auto fail = [text](std::string_view why) {
        return std::unexpected("invalid accelerator \"" + std::string(text) + "\": " + std::string(why));
    };
    Accelerator out;
    std::string_view rest = text;
    while (true) {
        auto plus = rest.find('+');
        // A trailing "+" is the key "+" itself ("Ctrl++"), never an empty part.
        if (plus == std::string_view::npos || (plus == 0 && rest.size() == 1)) break;
        std::string_view part = rest.substr(0, plus);
        if (part.empty()) return fail("empty part");
        auto flag = modifier_of(part);
        if (flag == nullptr) return fail("unknown modifier \"" + std::string(part) + "\"");
        // Aliases count as the same modifier, so "Ctrl+Control+A" fails here.
        if (out.*flag) return fail("modifier given twice");
        out.*flag = true;
        rest.remove_prefix(plus + 1);
    }
    if (rest.empty()) return fail("no key");
    // Gives a clearer error for text that ends in a modifier, such as "Ctrl+Shift", than "unknown
    // key" would.
    if (modifier_of(rest) != nullptr) return fail("no key after the modifiers");
    auto key = key_name(rest);
    if (!key) return fail("unknown key \"" + std::string(rest) + "\"");
    out.key = std::move(*key);
    return out;
}

// The accelerator is only validated; the item keeps the original text, such as "ctrl+o", not the
// normalised form.
Result<MenuEntry> menu_item(std::string id, std::string text, bool enabled, std::string accelerator) {
    if (!accelerator.empty()) {
        if (auto parsed = parse_accelerator(accelerator); !parsed) return std::unexpected(std::move(parsed.error()));
    }
    return MenuEntry::item(std::move(id), std::move(text), enabled, std::move(accelerator));
}

// ---- records ----------------------------------------------------------------------------------------

namespace {

// Separators and predefined entries return early with only their kind (and role). Other kinds fall
// through to the shared fields below, and a submenu gets no id.
Json entry_json(const MenuEntry& entry) {
    Json out = Json::object();
    switch (entry.kind) {
        case MenuEntry::Kind::separator:
            out["kind"] = "separator";
            return out;
        case MenuEntry::Kind::predefined:
            out["kind"] = "predefined";
            out["role"] = to_string(entry.role);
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

// Depth-first in entry order, so the first match wins. Only items and check items can match:
// submenus are searched but never matched themselves, and separators and predefined entries are
// skipped.
const MenuEntry* find_in(const std::vector<MenuEntry>& entries, std::string_view id) {
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::submenu) {
            if (const auto* found = find_in(entry.children, id)) return found;
        } else if ((entry.kind == MenuEntry::Kind::item || entry.kind == MenuEntry::Kind::check) && entry.id == id) {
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

/*
 * Turns a MenuKey into the tray menu. With no meeting, it shows a start item, which is disabled
 * and reads "Starting…" while a start is under way. In a meeting, it shows a disabled status line,
 * finish and the overlay toggle. Then come open, the login check item and quit, split by
 * separators. Every label is taken from Texts in the key's language, and nothing else is read, so
 * equal keys always give the same entries.
 */
#include "tray/menu.hpp"

#include "tray/texts.hpp"

namespace orlavo::tray {

using framework::MenuEntry;

MenuEntry menu_item(std::string_view id, std::string_view label, bool enabled) {
    return MenuEntry::item(std::string(id), std::string(label), enabled);
}

std::string status_label(const MenuKey& key) {
    std::string label(kInMeetingText.in(key.english));
    // With minutes 12 in English this gives "In a meeting · 12 min"; an Active status, which has
    // no start time, keeps the bare "In a meeting".
    if (key.minutes) label += " · " + std::to_string(*key.minutes) + " min";
    return label;
}

framework::Menu menu_for(const MenuKey& key) {
    const bool en = key.english;
    std::vector<MenuEntry> entries;
    if (!key.in_meeting) {
        entries.push_back(key.starting ? menu_item(kStartId, kStartingText.in(en), false)
                                       : menu_item(kStartId, kStartText.in(en), true));
    } else {
        entries.push_back(menu_item(kStatusId, status_label(key), false));
        entries.push_back(menu_item(kStopId, kStopText.in(en), true));
        entries.push_back(menu_item(kOverlayId, (key.overlay_visible ? kHideOverlayText : kShowOverlayText).in(en), true));
    }
    entries.push_back(MenuEntry::separator());
    entries.push_back(menu_item(kOpenId, kOpenText.in(en), true));
    entries.push_back(MenuEntry::separator());
    entries.push_back(MenuEntry::check(std::string(kAutostartId), std::string(kAutostartText.in(en)), key.open_at_login));
    entries.push_back(MenuEntry::separator());
    entries.push_back(menu_item(kQuitId, kQuitText.in(en), true));
    return framework::Menu{std::move(entries)};
}

}  // namespace orlavo::tray

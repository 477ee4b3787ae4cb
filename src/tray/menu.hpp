#pragma once
// The tray menu as entries, computed from its key alone.

#include <string>
#include <string_view>
#include <vector>

#include "framework/menu.hpp"
#include "tray/tray.hpp"

namespace orlavo::tray {

// One plain item; the label is copied.
framework::MenuEntry menu_item(std::string_view id, std::string_view label, bool enabled);

// "In a meeting", or "In a meeting · 12 min" when the minutes are known (Spanish when not english).
std::string status_label(const MenuKey& key);

// The whole menu, top to bottom.
framework::Menu menu_for(const MenuKey& key);

}  // namespace orlavo::tray

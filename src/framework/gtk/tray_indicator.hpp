#pragma once
// The tray icon as an AppIndicator (StatusNotifierItem): its icon, its title and its menu. Linux trays send
// no clicks on the icon itself, so the menu is the only way in.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/backend.hpp"

namespace orlavo::framework::gtk {

Result<std::shared_ptr<NativeTray>> make_tray_indicator(const TrayIconOptions& options,
                                                        std::function<void(const MenuEvent&)> on_menu);

// What a live indicator carries, read back from the indicator itself (its menu object and icon file).
struct TrayIndicatorState {
    Menu menu;
    std::string icon_path;
    std::string title;
};
// Loop thread only. An error when no indicator with the id is alive.
Result<TrayIndicatorState> read_tray_indicator(std::string_view id);
// Loop thread only. Activates the indicator's menu item with the id, as a click in the tray host would.
Result<void> activate_tray_indicator_item(std::string_view id, std::string_view item_id);

}  // namespace orlavo::framework::gtk
